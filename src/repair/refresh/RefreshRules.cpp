/*
 * Turns a pass's figures into the status line, the window title and the rows of the list pages.
 * Progress goes through one conversion to a bar position, from which the percentages in both texts
 * are taken. For the file page, a file list first becomes a catalog, a row order and progress
 * values, where the order's numbers index both the catalog's files and the progress. Writing the
 * rows then compares a tag per row, so a row whose file and shown progress are unchanged costs one
 * comparison and no text.
 */
#include "repair/refresh/RefreshRules.h"

#include <cmath>
#include <cstring>

#include "engine/NumberText.h"
#include "engine/PageBuilders.h"

namespace mendwell {

namespace {

constexpr double kKiB = 1.0 / 1024;
constexpr double kMiB = 1.0 / 1048576;

// A rate in bytes per second as "KB/S" figure: truncated to whole bytes first.
float KiBPerSecond(float bytesPerSecond) {
  // Converting NaN or an infinity to an integer is undefined, so such a rate shows as 0. Otherwise
  // 1536.7 becomes 1536 and then 1.5.
  if (!std::isfinite(bytesPerSecond)) return 0;
  const auto whole = static_cast<int64_t>(bytesPerSecond);
  return static_cast<float>(static_cast<float>(whole) * kKiB);
}

int32_t WholeMiB(int64_t bytes) {
  // The value is rounded to float before it is truncated: 1,572,864 bytes give 1.5 and so 1, but
  // one byte less than 100 MiB already rounds to 100.
  return static_cast<int32_t>(static_cast<float>(static_cast<double>(bytes) * kMiB));
}

void SetCell(ui::ListRow& row, size_t column, std::string text) {
  if (row.cells.size() <= column) row.cells.resize(column + 1);
  row.cells[column] = std::move(text);
}

std::string SizeText(int64_t size) {
  return size > 0 ? FloatText(static_cast<float>(static_cast<double>(size) * kMiB)) : "0.0";
}

// The tag of a file row: which file of which catalog, and the progress its last column shows.
ui::RowTag FileRowTag(uint64_t catalogSerial, uint32_t file, float shown) {
  uint32_t bits = 0;
  std::memcpy(&bits, &shown, sizeof bits);
  // The upper half holds the catalog's serial and the lower half the file's index plus one, so
  // serial 2 and file 0 give 2 << 32 | 1. The plus one keeps the source nonzero even for file 0 of
  // serial 0. Progress is kept as its exact bits, so the smallest change in the shown value makes
  // a different tag.
  return {catalogSerial << 32 | (static_cast<uint64_t>(file) + 1), bits};
}

// Writes one row; false when it showed this already.
bool WriteFileColumns(ui::ListRow& row, const ui::RowTag& tag, const CatalogFile& entry,
                      int64_t pieceLength, bool complete, float shown) {
  // The tag stands for the row's texts, so whoever changes these cells elsewhere must also change
  // the tag, or the row is passed over here.
  if (row.tag == tag) return false;
  // A row that already shows this file keeps its name, size and piece texts.
  if (row.tag.source != tag.source || row.cells.size() <= 3) {
    SetCell(row, 0, entry.fullPath);
    SetCell(row, 1, SizeText(entry.size));
    SetCell(row, 2,
            IntText(static_cast<int32_t>(PiecesSpanned(entry.offset, entry.size, pieceLength))));
  }
  // With the same file but new progress this is the only cell rewritten.
  SetCell(row, 3, complete ? "100" : FloatText(shown));
  row.tag = tag;
  return true;
}

}  // namespace

int ProgressPosition(float progress) {
  if (!(progress > 0)) return 0;  // also a progress that is not a number
  if (progress >= 1) return ui::kProgressScale;
  // Truncation keeps unfinished work below the full scale: 0.999 gives 9990, and even the largest
  // float below 1 gives 9999.
  return static_cast<int>(static_cast<double>(progress) * ui::kProgressScale);
}

// Integer division truncates again, so 9990 gives 99, and 100 appears only once progress reaches
// 1.
int Percentage(float progress) { return ProgressPosition(progress) / 100; }

std::string DownloadLine(const ui::TransferFigures& transfer, float progress) {
  std::string line = "下载：" + FloatText(KiBPerSecond(transfer.downloadRate)) + "KB/S";
  line += "\t上传：" + FloatText(KiBPerSecond(transfer.uploadRate)) + "KB/S";
  line += "\t" + IntText(WholeMiB(transfer.bytesDone)) + "/";
  line += IntText(WholeMiB(transfer.bytesTotal)) + "MB [";
  // The percent comes from progress, not from the two byte figures before it, so they need not
  // agree exactly.
  line += IntText(Percentage(progress)) + "%]";
  line += "\t剩余时间：" + TimeLeftText(transfer.minutesLeft);
  return line;
}

std::string MinimizedTitle(const std::string& caption, float progress) {
  return caption + " " + IntText(Percentage(progress)) + "%";
}

int64_t PiecesSpanned(int64_t offset, int64_t size, int64_t pieceLength) {
  if (size <= 0 || pieceLength <= 0) return 0;
  // Counts from the piece of the first byte to the piece of the last, both included. Offset 100,
  // size 100 and pieces of 64 give 199 / 64 - 100 / 64 + 1 = 3 - 1 + 1 = 3. The guard above also
  // prevents a division by zero.
  return (offset + size - 1) / pieceLength - offset / pieceLength + 1;
}

uint32_t FileSortWord(int sortColumn, uint8_t direction) {
  static constexpr uint32_t kByColumn[4] = {sortByPath, sortBySize, sortByTorrentOrder,
                                            sortByProgress};
  // A column outside 0 to 3 sorts by progress, as column 3 does.
  const uint32_t by = sortColumn >= 0 && sortColumn < 4 ? kByColumn[sortColumn] : sortByProgress;
  return by | (direction == 1 ? sortDescending : sortAscending);
}

void WriteKeyedRows(ui::ListView& list, const KeyedRows& rows) {
  list.Update([&](std::vector<ui::ListRow>& all) {
    // A missing label is inserted and pushes the later rows down: with rows A, C and labels A, B,
    // C, B goes in at 1 and C then matches at 2. Rows are never removed, so those beyond the last
    // label stay.
    for (size_t i = 0; i < rows.size(); ++i) {
      const auto& [label, value] = rows[i];
      const bool sameLabel = i < all.size() && !all[i].cells.empty() && all[i].cells[0] == label;
      if (!sameLabel) {
        const size_t position = std::min(i, all.size());
        all.insert(all.begin() + position, ui::ListRow{{label}, 0});
      }
      // Each earlier turn left a row at its own index, so row i exists by now. Its number is
      // written again because an insertion may have shifted it.
      all[i].itemData = static_cast<int64_t>(i);
      SetCell(all[i], 1, value);
    }
  });
}

FilePageFigures FilePageFiguresOf(const FileList& files, int32_t pieceLength) {
  FilePageFigures figures;
  figures.catalog = CatalogOfList(files, pieceLength);
  uint32_t file = 0;
  for (const auto& [index, entry] : files) {
    if (index < 0) continue;
    // Gaps in the indexes become rows without a file: indexes 0 and 2 give the order 0, kNoFile,
    // 1.
    if (figures.order.size() <= static_cast<size_t>(index))
      figures.order.resize(static_cast<size_t>(index) + 1, FilePageFigures::kNoFile);
    // The counter moves together with the progress list, and skipped entries advance neither. The
    // catalog's files must follow the same order, since the row writer looks both up by this
    // number.
    figures.order[static_cast<size_t>(index)] = file++;
    figures.progress.push_back(entry.progress);
  }
  return figures;
}

void WriteFileRows(ui::ListView& list, const FilePageFigures& files, const std::string& state) {
  if (!files.catalog) return;
  const bool seeding = state == "seeding";
  const auto& catalogFiles = files.catalog->files;
  const uint64_t serial = files.catalog->serial;
  list.UpdateIfChanged([&](std::vector<ui::ListRow>& all) {
    if (all.empty()) {
      // Rows only go into an empty page: one per entry, up to the last entry's row.
      size_t rows = files.order.size();
      while (rows > 0 && files.order[rows - 1] == FilePageFigures::kNoFile) --rows;
      all.resize(rows);
      for (size_t row = 0; row < rows; ++row) all[row].itemData = static_cast<int64_t>(row);
    }
    bool changed = false;
    // A page filled earlier may have more or fewer rows than this pass; only the rows both have
    // are touched.
    const size_t rows = std::min(all.size(), files.order.size());
    for (size_t row = 0; row < rows; ++row) {
      const uint32_t file = files.order[row];
      if (file == FilePageFigures::kNoFile) continue;
      const CatalogFile& entry = catalogFiles[file];
      const float progress = std::isnan(files.progress[file]) ? 0.0f : files.progress[file];
      // An empty file has nothing to download and counts as complete, as does every file while
      // seeding, whatever its progress says.
      const bool complete = entry.size <= 0 || seeding;
      const float shown = complete ? 100.0f : progress * 100;
      // The compound assignment calls the writer for each row; a short-circuiting "or" would stop
      // writing after the first changed row.
      changed |= WriteFileColumns(all[row], FileRowTag(serial, file, shown), entry,
                                  files.catalog->pieceLength, complete, shown);
    }
    return changed;
  });
}

void WriteFileRows(ui::ListView& list, const FileList& files, const std::string& state) {
  WriteFileRows(list, FilePageFiguresOf(files), state);
}

}  // namespace mendwell
