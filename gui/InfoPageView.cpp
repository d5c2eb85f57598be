#include "InfoPageView.h"

#include <QHeaderView>

namespace mendwell::gui {
namespace {

constexpr int kFilePageTemplate = 130;

}  // namespace

QRect ListRectOfTemplate(int templateId) {
  switch (templateId) {
    case 129:  // torrent information
      return QRect(7, 7, 390, 181);
    case 131:  // download information
      return QRect(7, 7, 390, 180);
    case 130:  // file information
      return QRect(7, 7, 391, 182);
    case 132:  // log
    default:
      return QRect(7, 7, 391, 181);
  }
}

InfoPageView::InfoPageView(const ui::CInfoPage& page, const DialogUnits& units, QWidget* parent)
    : QWidget(parent),
      templateId(page.templateId),
      table(new QTableView(this)),
      model(new ListViewModel(page.listCtrl, this)) {
  setObjectName(QStringLiteral("page%1").arg(page.templateId));
  table->setObjectName(QStringLiteral("list%1").arg(page.listId));
  table->setGeometry(units.Rect(ListRectOfTemplate(templateId)));

  table->setModel(model);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setShowGrid(true);
  table->setWordWrap(false);
  // File paths lose their middle, not their file name, when the column is too narrow.
  table->setTextElideMode(page.templateId == kFilePageTemplate ? Qt::ElideMiddle : Qt::ElideRight);
  table->setSortingEnabled(false);
  table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The list is one stop of the keyboard: Tab leaves it instead of walking its cells
  // (the arrow keys move within it).
  table->setTabKeyNavigation(false);

  // Fixed row heights keep scrolling through tens of thousands of rows cheap.
  QHeaderView* rowHeader = table->verticalHeader();
  rowHeader->hide();
  rowHeader->setSectionResizeMode(QHeaderView::Fixed);
  rowHeader->setDefaultSectionSize(table->fontMetrics().height() + 4);

  QHeaderView* header = table->horizontalHeader();
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setSectionsClickable(true);
  header->setHighlightSections(false);
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::Interactive);
  connect(header, &QHeaderView::sectionClicked, this, &InfoPageView::columnClicked);

  connect(model, &ListViewModel::columnsChanged, this, &InfoPageView::ApplyColumnWidths);
  RefreshList();
  ApplyColumnWidths();
}

void InfoPageView::Place(const DialogUnits& units) {
  table->setGeometry(units.Rect(ListRectOfTemplate(templateId)).intersected(rect()));
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
  ApplyColumnWidths();
}

void InfoPageView::RefreshList() { model->Refresh(); }

void InfoPageView::ApplyColumnWidths() {
  const int unit = table->width() / 10;
  const auto& columns = model->Columns();
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
    table->setColumnWidth(i, columns[i].widthTenths * unit);
  }
}

}  // namespace mendwell::gui
