# Sourced by scripts/demo, scripts/screenshot and scripts/package-test: a deterministic sample client published on
# loopback (opentracker, mendwell-publish serving the metainfo and seeding), and a copy of it
# installed and damaged in every way the repair knows.
#
# The caller sets root (the checkout), work (a folder of its own), size_mb (10 or more), publish (the
# mendwell-publish binary) and note_prefix (put before every line printed), then calls in
# this order:
#   write_sample_client       client=$work/client, data_bytes, file_count
#   start_tracker             opentracker on a free port; info_hash
#   start_publisher [OPTION]  mendwell-publish serve (OPTIONs added); torrent_url
#   damage_installation       install (default $work/install), the damage list in damage[]
#   write_repair_config       qn_mw_cfg.xml that names torrent_url
# and compares with installation_matches, diff_installation and file_listing.
# Every process started here (or added to pids[] by the caller) is stopped on every way out.
# The repair engine is sent to loopback too: MENDWELL_TEST_LISTEN_PORT is exported.

# --- Processes started here, stopped on every way out -----------------------------------
pids=()
stop_started() {
  local pid
  for pid in "${pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
trap stop_started EXIT
trap 'exit 130' INT TERM

note() { echo "${note_prefix:-}$*"; }
warn() { echo "${note_prefix:-}$*" >&2; }

wait_for() { # wait_for SECONDS CONDITION...: polls the condition with a deadline
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# --- Free loopback ports ------------------------------------------------------------------
port_is_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
free_port_range() { # free_port_range COUNT: the first of COUNT free ports in a row
  local first port ok
  for _ in $(seq 200); do
    first=$((20000 + RANDOM % 30000))
    ok=1
    for ((port = first; port < first + $1; port++)); do
      port_is_free "$port" || { ok=0; break; }
    done
    if ((ok)); then echo "$first"; return 0; fi
  done
  warn "no free port"
  return 1
}
# The engine listens on eleven loopback ports from here on instead of all interfaces.
MENDWELL_TEST_LISTEN_PORT=$(free_port_range 11)
export MENDWELL_TEST_LISTEN_PORT

# --- The correct client: nested folders, deterministic bytes ---------------------------
# path and share of the total in thousandths; every file's bytes come from a keyed
# AES-CTR stream of its path, so two runs make the same client.
layout=(
  "bin/game.bin 80"
  "bin/engine.dll 27"
  "bin/config.ini 0.01"
  "data/maps/world.pak 320"
  "data/maps/dungeon.pak 160"
  "data/sound/music.pak 133"
  "data/sound/effects.pak 67"
  "data/textures/ui.pak 53"
  "data/common/config.ini 0.02"
  "patch/patch001.pak 100"
  "patch/readme.txt 0.003"
  "docs/license.txt 0.005"
  "docs/empty.dat 0"
)
stream() { # stream KEY: endless deterministic bytes (ends by SIGPIPE when the reader is done)
  openssl enc -aes-128-ctr -pass "pass:mendwell-demo:$1" -nosalt -pbkdf2 -iter 1 </dev/zero 2>/dev/null || true
}
file_size() { # file_size SHARE: bytes for a share of the total, not on a piece boundary
  awk -v mb="$size_mb" -v share="$1" 'BEGIN { n = int(mb * 1048576 * share / 1000); if (n > 0) n += 1234; print n }'
}

write_sample_client() {
  client=$work/client
  mkdir -p "$work"
  local stamp="size=$size_mb layout=${layout[*]}" entry path share
  if [[ ! -f $work/client.stamp || $(cat "$work/client.stamp") != "$stamp" ]]; then
    note "writing the sample client ($size_mb MB) to $client"
    rm -rf "$client" "$work/client.stamp"
    for entry in "${layout[@]}"; do
      read -r path share <<<"$entry"
      mkdir -p "$(dirname "$client/$path")"
      stream "$path" | head -c "$(file_size "$share")" >"$client/$path"
    done
    echo "$stamp" >"$work/client.stamp"
  fi
  data_bytes=$(find "$client" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
  file_count=$(find "$client" -type f | wc -l)
}

# --- Metainfo and tracker ---------------------------------------------------------------
start_tracker() {
  local tracker_dir=$work/tracker tracker_up=0 as_user
  rm -rf "$tracker_dir"
  mkdir -p "$tracker_dir"
  # Ready when it accepts connections; a tracker that ended (its port was taken) ends the wait.
  tracker_ready() { ! kill -0 "$tracker_pid" 2>/dev/null || ! port_is_free "$tracker_port"; }
  for _ in 1 2 3 4 5; do
    tracker_port=$(free_port_range 1)
    "$publish" create "$client" -o "$work/client.torrent" \
      --tracker "http://127.0.0.1:$tracker_port/announce" --comment "mendwell demo client" >"$work/create.log"
    info_hash=$(grep -o 'info-hash [0-9a-f]*' "$work/create.log" | awk '{ print $2 }')
    [[ -n $info_hash ]] || { cat "$work/create.log" >&2; return 1; }
    echo "$info_hash" >"$tracker_dir/whitelist.txt"
    chmod 755 "$tracker_dir"
    chmod 644 "$tracker_dir/whitelist.txt"
    # Debian's opentracker tracks only whitelisted hashes and refuses to run as root.
    as_user=()
    [[ $(id -u) -eq 0 ]] && as_user=(-u nobody)
    (cd "$tracker_dir" && exec opentracker -i 127.0.0.1 -p "$tracker_port" -P "$tracker_port" \
      -d "$tracker_dir" "${as_user[@]}" -w whitelist.txt >"$work/tracker.log" 2>&1) &
    tracker_pid=$!
    pids+=("$tracker_pid")
    if wait_for 20 tracker_ready && kill -0 "$tracker_pid" 2>/dev/null; then
      tracker_up=1
      break
    fi
  done
  ((tracker_up)) || { warn "opentracker did not start"; return 1; }
  note "opentracker on 127.0.0.1:$tracker_port (info-hash $info_hash)"
}

# --- Publisher: serves the metainfo and seeds the correct client ------------------------
start_publisher() { # start_publisher [SERVE OPTION...]
  rm -f "$work/ready.txt"
  "$publish" serve "$client" --torrent "$work/client.torrent" --bind 127.0.0.1 \
    --http-port 0 --seed-port 0 --seed-mode --ready-file "$work/ready.txt" "$@" >"$work/publish.log" 2>&1 &
  publish_pid=$!
  pids+=("$publish_pid")
  if ! wait_for 120 test -s "$work/ready.txt"; then
    warn "the publisher did not come up"
    cat "$work/publish.log" >&2
    return 1
  fi
  torrent_url=$(sed -n 's/^torrent_url=//p' "$work/ready.txt")
  note "publisher serving $torrent_url"
}

# --- The damaged installation -----------------------------------------------------------
garbage() { stream "garbage:$1" | head -c "$2"; }
corrupt() { # corrupt FILE OFFSET COUNT: overwrite bytes in place
  garbage "$1:$2" "$3" | dd of="$install/$1" bs=1 seek="$2" conv=notrunc status=none
}
size_of() { stat -c %s "$install/$1"; }

damage_installation() {
  install=${install:-$work/install}
  chmod -R u+w "$install" 2>/dev/null || true
  rm -rf "$install"
  cp -a "$client" "$install"
  damage=()
  local world dungeon
  world=$(size_of data/maps/world.pak)
  corrupt data/maps/world.pak 1000 4096
  corrupt data/maps/world.pak $((world / 2)) 65536
  corrupt data/maps/world.pak $((world - 5000)) 100
  damage+=("corrupted pieces: data/maps/world.pak (3 places, 69732 bytes)")
  rm "$install/data/sound/effects.pak"
  damage+=("missing: data/sound/effects.pak ($(stat -c %s "$client/data/sound/effects.pak") bytes)")
  dungeon=$(size_of data/maps/dungeon.pak)
  truncate -s $((dungeon / 3)) "$install/data/maps/dungeon.pak"
  damage+=("truncated: data/maps/dungeon.pak ($dungeon -> $((dungeon / 3)) bytes)")
  garbage extra 1048576 >>"$install/patch/patch001.pak"
  damage+=("extra bytes: patch/patch001.pak (+1048576 bytes)")
  corrupt bin/engine.dll 4096 512
  chmod a-w "$install/bin/engine.dll"
  damage+=("read-only and corrupted: bin/engine.dll")
  corrupt bin/config.ini 10 20
  corrupt data/common/config.ini 10 20
  damage+=("one name in two folders, both corrupted: bin/config.ini, data/common/config.ini")
}

write_repair_config() {
  cat >"$install/$config_file" <<CONFIG
<?xml version="1.0" encoding="UTF-8"?>
<root>
  <infoRefreshInt>200</infoRefreshInt>
  <torrentURL>$torrent_url</torrentURL>
  <torrentSavename>tmpTorrent.torrent</torrentSavename>
</root>
CONFIG
}

# --- Comparing the installation with the correct client --------------------------------
# What a repair may leave beside the client's files (the configuration, the support log, the
# backup folder), read from their one home in the sources.
entry_name() { # entry_name CONSTANT: the name a constant of src/fs/InstallFolder.h holds
  sed -n "s/^inline constexpr const char\\* $1 = \"\\([^\"]*\\)\";\$/\\1/p" "$root/src/fs/InstallFolder.h"
}
mapfile -t entries_beside_client < <(entry_name 'k[A-Za-z]*')
config_file=$(entry_name kConfigFileName)
backup_folder=$(entry_name kBackupFolderName)
((${#entries_beside_client[@]} >= 3)) && [[ -n $config_file && -n $backup_folder ]] ||
  { warn "no entry names in src/fs/InstallFolder.h"; exit 1; }

# diff -r of the correct client and the installation, those entries aside.
diff_installation() { # diff_installation [DIFF OPTION...]
  local excludes=() name
  for name in "${entries_beside_client[@]}"; do excludes+=(--exclude="$name"); done
  diff -r "${excludes[@]}" "$@" "$client" "$install"
}
# "path size" of every file, those entries aside, sorted.
file_listing() { # file_listing DIR
  local prune=() name
  for name in "${entries_beside_client[@]}"; do prune+=(-path "./$name" -prune -o); done
  (cd "$1" && find . "${prune[@]}" -type f -printf '%P %s\n' | sort)
}
# The installation holds exactly the correct client's files: sizes first, then every byte.
installation_matches() {
  [[ $(file_listing "$install") == "$(file_listing "$client")" ]] && diff_installation -q >/dev/null 2>&1
}
