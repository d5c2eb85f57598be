// Thread-safe models of the window's controls. The repair threads write them; a
// front end observes them and renders. A change notifies the listener at most once
// until the front end takes the change (TakeChanged), so bursts of writes coalesce.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace mendwell::ui {

class Control {
 public:
  using Listener = std::function<void()>;

  virtual ~Control() = default;
  // The listener runs on the writing thread, outside the control's lock.
  void SetListener(Listener listener);
  // True when something changed since the last call; rearms the listener.
  bool TakeChanged() { return changed.exchange(false); }
  // Bumped by every change.
  uint64_t Version() const { return version.load(); }

 protected:
  void Changed();
  mutable std::mutex mutex;

 private:
  std::mutex listenerMutex;
  Listener listener;
  std::atomic<bool> changed{false};
  std::atomic<uint64_t> version{0};
};

class StaticText : public Control {
 public:
  std::string Text() const;
  void SetText(std::string text);

 private:
  std::string text;
};

class PushButton : public Control {
 public:
  explicit PushButton(std::string text = {}, bool enabled = true);
  std::string Text() const;
  void SetText(std::string text);
  bool IsEnabled() const;
  void Enable(bool enabled);

 private:
  std::string text;
  bool enabled;
};

// Range of the repair's progress bar: 0 .. kProgressScale.
inline constexpr int kProgressScale = 10000;

class ProgressBar : public Control {
 public:
  void SetRange(int low, int high);
  int Low() const;
  int High() const;
  void SetPos(int pos);
  int Pos() const;

 private:
  int low = 0, high = 100, pos = 0;
};

class TabControl : public Control {
 public:
  void InsertItem(int position, std::string text);
  std::vector<std::string> Items() const;
  int CurSel() const;
  void SetCurSel(int index);

 private:
  std::vector<std::string> items;
  int selection = 0;
};

// Whether a child window (an information page) is shown.
class ShowState : public Control {
 public:
  bool IsVisible() const;
  void Show(bool visible);

 private:
  bool visible = false;
};

// The main window: title and size in pixels.
class WindowModel : public Control {
 public:
  std::string Title() const;
  void SetTitle(std::string title);
  int Width() const;
  int Height() const;
  void Resize(int width, int height);

 private:
  std::string title;
  int width = 0, height = 0;
};

struct ListColumn {
  std::string title;
  int widthTenths;  // share of the list view's width, in tenths
};

// What a writer last put into a row, so that a writer that rewrites rows in place can
// pass over the rows that show the same thing already: which item (source) and which
// version of it (content). All zero: unknown.
struct RowTag {
  uint64_t source = 0;
  uint64_t content = 0;
  bool operator==(const RowTag&) const = default;
};

struct ListRow {
  std::vector<std::string> cells;
  int64_t itemData = 0;
  RowTag tag;
};

// A report-mode list view: columns, and rows of cells with item data.
class ListView : public Control {
 public:
  void SetColumns(std::vector<ListColumn> columns);
  std::vector<ListColumn> Columns() const;

  int RowCount() const;
  // Empty text for a row or column that does not exist.
  std::string CellText(int row, int column) const;
  int64_t ItemData(int row) const;
  void InsertRow(int position, std::string text, int64_t itemData);
  void SetCell(int row, int column, std::string text);
  void SetItemData(int row, int64_t itemData);
  std::vector<ListRow> Rows() const;

  // Runs read on the rows under the lock and returns its result: for readers that
  // must not copy every row (a front end comparing its last picture).
  template <class Read>
  auto ReadRows(Read&& read) const {
    std::lock_guard lock(mutex);
    return read(static_cast<const std::vector<ListRow>&>(rows));
  }

  // Runs edit on the rows under the lock, then notifies once: for bulk writes.
  template <class Edit>
  void Update(Edit&& edit) {
    {
      std::lock_guard lock(mutex);
      edit(rows);
    }
    Changed();
  }
  // The same for an edit that tells whether it changed anything: no notice otherwise.
  template <class Edit>
  void UpdateIfChanged(Edit&& edit) {
    bool changed;
    {
      std::lock_guard lock(mutex);
      changed = edit(rows);
    }
    if (changed) Changed();
  }

 private:
  std::vector<ListColumn> columns;
  std::vector<ListRow> rows;
};

}  // namespace mendwell::ui
