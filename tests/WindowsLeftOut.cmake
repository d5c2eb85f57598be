# The tests the Windows build (run under wine) leaves out, each file with its reason. Every
# left-out file becomes a test of its layer that is skipped with that reason (GTEST_SKIP), so
# ctest lists it as skipped, never silently gone. Inside the files that are built, a test that
# needs what Windows has not skips itself the same way.

# Reasons, one home each.
set(reason_processes "starts and signals child processes with fork/posix_spawn/waitpid (tests/support/CliProcess, RepairChild, ChildProcess): the test's process control has no Windows side, scripts/windows/e2e runs mendwell-cli.exe end to end under wine instead")
set(reason_tracker "needs opentracker, a Linux program that a Windows process under wine cannot start (CreateProcessW reports it ended at once), scripts/windows/e2e runs the swarm from the Linux side")
set(reason_posix_files "builds its installations with POSIX file modes, owners, links, FIFOs and a small mounted disk (tests/repair/JournalFixture.h, SmallDisk.h): none of them exists on Windows, the undo journal's Windows side is covered end to end by scripts/windows/e2e")
set(reason_nginx "runs Debian's nginx as a web seed, a Linux program")
set(reason_linux "tests Linux facts: /proc, uname, the page cache (sync_file_range, posix_fadvise) or POSIX sockets of the test itself")
set(reason_publisher "runs mendwell-publish as a child process with POSIX signals, or its sample client from those fixtures (tests/publish/PublishFixtures)")

# Support files built on POSIX only.
set(WINDOWS_SUPPORT_LEFT_OUT "/(CliProcess|Nginx|Opentracker|ProcessUsage|Unprivileged|TestSwarm)\\.cpp$")

# layer/file.cpp = reason
set(WINDOWS_LEFT_OUT
  "app/BadDataEndTest.cpp=${reason_tracker}"
  "app/BadPeerRepairTest.cpp=${reason_processes}"
  "app/CancelRepairTest.cpp=${reason_posix_files}"
  "app/DiskFullTest.cpp=${reason_posix_files}"
  "app/LifecycleTableTest.cpp=${reason_posix_files}"
  "app/StartUpTest.cpp=${reason_processes}"
  "app/WholeRepairTest.cpp=${reason_processes}"
  "crash/CliKillTest.cpp=${reason_processes}"
  "crash/IntegrationKillTest.cpp=${reason_processes}"
  "e2e/CheckOnlyE2eTest.cpp=${reason_processes}"
  "e2e/DamagedJournalE2eTest.cpp=${reason_processes}"
  "e2e/E2eClient.cpp=${reason_processes}"
  "e2e/EndlessMetainfoE2eTest.cpp=${reason_processes}"
  "e2e/HostileInstallE2eTest.cpp=${reason_processes}"
  "e2e/ProgramHelpE2eTest.cpp=${reason_processes}"
  "e2e/PublishingE2eTest.cpp=${reason_nginx}"
  "e2e/RateCapE2eTest.cpp=${reason_processes}"
  "e2e/RepairE2eTest.cpp=${reason_processes}"
  "e2e/RepairJsonE2eTest.cpp=${reason_processes}"
  "e2e/RepairSwarm.cpp=${reason_processes}"
  "e2e/SameAddressE2eTest.cpp=${reason_processes}"
  "e2e/SeveralSourcesE2eTest.cpp=${reason_processes}"
  "e2e/SourceLostE2eTest.cpp=${reason_processes}"
  "e2e/StartUpSignalTest.cpp=${reason_processes}"
  "e2e/TransferFiguresE2eTest.cpp=${reason_processes}"
  "engine/AlertLogTest.cpp=${reason_tracker}"
  "engine/DownloadEndTest.cpp=${reason_tracker}"
  "engine/DownloadedPiecesTest.cpp=${reason_tracker}"
  "engine/EmptyEngineTest.cpp=${reason_tracker}"
  "engine/FastResumeTest.cpp=${reason_tracker}"
  "engine/FileListTest.cpp=${reason_tracker}"
  "engine/PauseResumeTest.cpp=${reason_tracker}"
  "engine/PausedWritesNothingTest.cpp=${reason_tracker}"
  "engine/RateLimitTest.cpp=${reason_tracker}"
  "engine/StateSequenceTest.cpp=${reason_tracker}"
  "engine/SwarmFixture.cpp=${reason_tracker}"
  "engine/UserAgentTest.cpp=${reason_tracker}"
  "engine/EngineSetupTest.cpp=${reason_linux}"
  "engine/PieceCheckTest.cpp=${reason_processes}"
  "fs/SystemInfoTest.cpp=${reason_linux}"
  "publish/ClientFileServerTest.cpp=${reason_linux}"
  "publish/MetainfoBuilderTest.cpp=${reason_publisher}"
  "publish/PublishCliTest.cpp=${reason_publisher}"
  "publish/PublishFixtures.cpp=${reason_publisher}"
  "publish/ServeLoadTest.cpp=${reason_publisher}"
  "publish/SwarmTest.cpp=${reason_tracker}"
  "repair/BackupStoreTest.cpp=${reason_posix_files}"
  "repair/EarlyJournalTest.cpp=${reason_posix_files}"
  "repair/EndPathsTest.cpp=${reason_posix_files}"
  "repair/IntegrationTest.cpp=${reason_processes}"
  "repair/JournalHandOverTest.cpp=${reason_posix_files}"
  "repair/JournalMergeTest.cpp=${reason_posix_files}"
  "repair/JournalRoundTripTest.cpp=${reason_posix_files}"
  "repair/JournalSafetyTest.cpp=${reason_posix_files}"
  "repair/JournalWritebackTest.cpp=${reason_linux}"
  "repair/RefreshRulesTest.cpp=${reason_posix_files}"
  "repair/RepairLogFileTest.cpp=${reason_processes}"
  "repair/VerifiedIntegrationTest.cpp=${reason_tracker}"
)

# windows_left_out(LAYER SOURCES_VAR): takes the layer's left-out files out of the sources and
# adds one generated file whose tests skip with their reasons.
function(windows_left_out layer sources_var)
  set(sources ${${sources_var}})
  set(generated "")
  foreach(entry ${WINDOWS_LEFT_OUT})
    string(FIND "${entry}" "=" cut)
    string(SUBSTRING "${entry}" 0 ${cut} file)
    math(EXPR after "${cut} + 1")
    string(SUBSTRING "${entry}" ${after} -1 reason)
    if(NOT file MATCHES "^${layer}/")
      continue()
    endif()
    list(FILTER sources EXCLUDE REGEX "/${file}$")
    get_filename_component(name "${file}" NAME_WE)
    string(REPLACE "\"" "\\\"" reason "${reason}")
    string(APPEND generated
      "TEST(LeftOutOnWindows, ${name}) {\n  GTEST_SKIP() << \"tests/${file}: \" << \"${reason}\";\n}\n")
  endforeach()
  if(generated)
    set(path ${CMAKE_CURRENT_BINARY_DIR}/left-out/${layer}LeftOutTest.cpp)
    file(CONFIGURE OUTPUT ${path} CONTENT "#include <gtest/gtest.h>\n\n${generated}")
    list(APPEND sources ${path})
  endif()
  set(${sources_var} ${sources} PARENT_SCOPE)
endfunction()
