// The status line (static text 1006). A line of tab-separated fields (the download line:
// rates, amounts, time left) is drawn in fixed columns, each field at the left of its
// own column, so that no field moves sideways as the digits before it change. A field
// longer than its column is cut with an ellipsis rather than running into the next one.
// Any other line is drawn whole, as a plain static text.
#pragma once

#include <QLabel>
#include <QList>
#include <QRect>

namespace mendwell::gui {

class StatusLineView : public QLabel {
  Q_OBJECT

 public:
  explicit StatusLineView(QWidget* parent = nullptr);

  // Where each column starts, in pixels from the left of the line.
  void SetColumnStarts(QList<int> starts);
  // The fields of the current text, one per column: fields beyond the last column join
  // it, separated by blanks. A text without tabs is one field.
  QStringList Fields() const;
  // Where each of Fields() is drawn, in the widget's coordinates: its column, the last
  // field up to the end of the line.
  QList<QRect> FieldRects() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<int> columnStarts{0};
};

}  // namespace mendwell::gui
