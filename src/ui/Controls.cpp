/*
 * Thread-safe models of window controls, holding state but drawing nothing. A setter changes its
 * fields under the control's mutex, releases it, then calls Changed, which raises the version and
 * may call the listener. Getters return copies taken under the same mutex, so a caller can use
 * them without holding a lock. The row edits of the list view go through Update, given a function
 * that works on the rows.
 */
#include "ui/Controls.h"

#include <utility>

namespace mendwell::ui {

// Shares listenerMutex with the call in Changed, so once this returns the old listener is neither
// running nor called again.
void Control::SetListener(Listener newListener) {
  std::lock_guard lock(listenerMutex);
  listener = std::move(newListener);
}

// Repeated changes fold into one call: with the flag clear, three SetText calls raise version by
// three but call the listener once. The flag is set even when there is no listener, so one
// installed later hears nothing until the flag has been cleared.
void Control::Changed() {
  version.fetch_add(1);
  if (changed.exchange(true)) return;  // the front end has not taken the last change yet
  std::lock_guard lock(listenerMutex);
  // Runs on the thread that made the change and with listenerMutex held, so a listener must not
  // call SetListener on the same control: the mutex is not recursive.
  if (listener) listener();
}

std::string StaticText::Text() const {
  std::lock_guard lock(mutex);
  return text;
}

void StaticText::SetText(std::string newText) {
  {
    std::lock_guard lock(mutex);
    text = std::move(newText);
  }
  // Called after the block has released the mutex, so a listener may read this control's text
  // without deadlock.
  Changed();
}

PushButton::PushButton(std::string text, bool enabled) : text(std::move(text)), enabled(enabled) {}

std::string PushButton::Text() const {
  std::lock_guard lock(mutex);
  return text;
}

void PushButton::SetText(std::string newText) {
  {
    std::lock_guard lock(mutex);
    text = std::move(newText);
  }
  Changed();
}

bool PushButton::IsEnabled() const {
  std::lock_guard lock(mutex);
  return enabled;
}

void PushButton::Enable(bool on) {
  {
    std::lock_guard lock(mutex);
    enabled = on;
  }
  Changed();
}

// Both bounds change under one lock and count as one change; pos is left as it was.
void ProgressBar::SetRange(int newLow, int newHigh) {
  {
    std::lock_guard lock(mutex);
    low = newLow;
    high = newHigh;
  }
  Changed();
}

int ProgressBar::Low() const {
  std::lock_guard lock(mutex);
  return low;
}

int ProgressBar::High() const {
  std::lock_guard lock(mutex);
  return high;
}

void ProgressBar::SetPos(int newPos) {
  {
    std::lock_guard lock(mutex);
    pos = newPos;
  }
  Changed();
}

int ProgressBar::Pos() const {
  std::lock_guard lock(mutex);
  return pos;
}

void TabControl::InsertItem(int position, std::string text) {
  {
    std::lock_guard lock(mutex);
    // A position outside the list appends: with four items, -1 and 9 both become 4.
    if (position < 0 || position > static_cast<int>(items.size())) position = items.size();
    items.insert(items.begin() + position, std::move(text));
  }
  Changed();
}

std::vector<std::string> TabControl::Items() const {
  std::lock_guard lock(mutex);
  return items;
}

int TabControl::CurSel() const {
  std::lock_guard lock(mutex);
  return selection;
}

void TabControl::SetCurSel(int index) {
  {
    std::lock_guard lock(mutex);
    selection = index;
  }
  Changed();
}

bool ShowState::IsVisible() const {
  std::lock_guard lock(mutex);
  return visible;
}

void ShowState::Show(bool on) {
  {
    std::lock_guard lock(mutex);
    visible = on;
  }
  Changed();
}

std::string WindowModel::Title() const {
  std::lock_guard lock(mutex);
  return title;
}

void WindowModel::SetTitle(std::string newTitle) {
  {
    std::lock_guard lock(mutex);
    title = std::move(newTitle);
  }
  Changed();
}

int WindowModel::Width() const {
  std::lock_guard lock(mutex);
  return width;
}

int WindowModel::Height() const {
  std::lock_guard lock(mutex);
  return height;
}

// One Changed call covers both dimensions, so a resize raises the version once.
void WindowModel::Resize(int newWidth, int newHeight) {
  {
    std::lock_guard lock(mutex);
    width = newWidth;
    height = newHeight;
  }
  Changed();
}

void ListView::SetColumns(std::vector<ListColumn> newColumns) {
  {
    std::lock_guard lock(mutex);
    columns = std::move(newColumns);
  }
  Changed();
}

std::vector<ListColumn> ListView::Columns() const {
  std::lock_guard lock(mutex);
  return columns;
}

int ListView::RowCount() const {
  std::lock_guard lock(mutex);
  return static_cast<int>(rows.size());
}

std::string ListView::CellText(int row, int column) const {
  std::lock_guard lock(mutex);
  // A row or column out of range reads as empty text, which also covers rows that have fewer cells
  // than there are columns.
  if (row < 0 || row >= static_cast<int>(rows.size())) return {};
  const auto& cells = rows[row].cells;
  if (column < 0 || column >= static_cast<int>(cells.size())) return {};
  return cells[column];
}

int64_t ListView::ItemData(int row) const {
  std::lock_guard lock(mutex);
  // A row out of range gives 0, the same as a row whose data is 0.
  if (row < 0 || row >= static_cast<int>(rows.size())) return 0;
  return rows[row].itemData;
}

void ListView::InsertRow(int position, std::string text, int64_t itemData) {
  Update([&](std::vector<ListRow>& all) {
    if (position < 0 || position > static_cast<int>(all.size())) position = all.size();
    // The new row starts with one cell, column 0; SetCell adds the others.
    all.insert(all.begin() + position, ListRow{{std::move(text)}, itemData});
  });
}

void ListView::SetCell(int row, int column, std::string text) {
  Update([&](std::vector<ListRow>& all) {
    if (row < 0 || row >= static_cast<int>(all.size()) || column < 0) return;
    auto& cells = all[row].cells;
    // Grows a short row with empty cells: setting column 3 of a one-cell row makes four cells,
    // with 1 and 2 empty. The column count from SetColumns is not consulted.
    if (column >= static_cast<int>(cells.size())) cells.resize(column + 1);
    cells[column] = std::move(text);
  });
}

void ListView::SetItemData(int row, int64_t itemData) {
  Update([&](std::vector<ListRow>& all) {
    if (row >= 0 && row < static_cast<int>(all.size())) all[row].itemData = itemData;
  });
}

// Copies the whole table under one lock, so its rows belong together, unlike cells fetched by
// separate CellText calls.
std::vector<ListRow> ListView::Rows() const {
  std::lock_guard lock(mutex);
  return rows;
}

}  // namespace mendwell::ui
