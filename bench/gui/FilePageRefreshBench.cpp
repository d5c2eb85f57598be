// One refresh of the file page on the GUI thread with 50,000 files: reading the list
// view model, telling the table what changed and painting the visible rows. The rows
// are written by the repair threads in a real run, so writing is not timed.
//
//   QT_QPA_PLATFORM=offscreen build/bench/gui/bench_gui_refresh
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>

#include "DialogUnits.h"
#include "InfoPageView.h"
#include "ui/InfoPages.h"

namespace {

using mendwell::gui::DialogFont;
using mendwell::gui::DialogUnits;
using mendwell::gui::InfoPageView;

constexpr int kFiles = 50000;

void WriteFileRows(mendwell::ui::ListView& list, int pass) {
  list.Update([pass](std::vector<mendwell::ui::ListRow>& rows) {
    if (rows.empty()) {
      rows.reserve(kFiles);
      for (int i = 0; i < kFiles; ++i) {
        rows.push_back({{"/opt/quillon/data/folder" + std::to_string(i / 100) + "/file" +
                             std::to_string(i) + ".pak",
                         "1.5", "0", "0"},
                        i});
      }
    }
    // As a refresh pass does: every cell written, the completion moving on.
    for (int i = 0; i < kFiles; ++i) {
      auto& cells = rows[i].cells;
      cells[3] = std::to_string((i + pass) % 1000 / 10.0).substr(0, 4);
    }
  });
}

struct Page {
  mendwell::ui::CDialogFileInfo model;
  std::unique_ptr<InfoPageView> view;
  Page() {
    model.OnInitDialog();
    const DialogUnits units(DialogFont());
    view = std::make_unique<InfoPageView>(model, units);
    view->resize(units.X(405), units.Y(196));
    view->setFont(DialogFont());
    view->show();
    QCoreApplication::processEvents();
  }
  void Render() {
    model.listCtrl.TakeChanged();
    view->RefreshList();
    view->Table()->viewport()->repaint();
  }
};

// Cells of all 50,000 rows rewritten, the completion column changed.
void BM_FilePageRefreshChangedRows(benchmark::State& state) {
  Page page;
  WriteFileRows(page.model.listCtrl, 0);
  page.Render();
  int pass = 1;
  for (auto _ : state) {
    state.PauseTiming();
    WriteFileRows(page.model.listCtrl, pass++);
    state.ResumeTiming();
    page.Render();
  }
}
BENCHMARK(BM_FilePageRefreshChangedRows)->Unit(benchmark::kMillisecond);

// Cells rewritten with the same texts: nothing to show anew.
void BM_FilePageRefreshSameRows(benchmark::State& state) {
  Page page;
  WriteFileRows(page.model.listCtrl, 0);
  page.Render();
  for (auto _ : state) {
    state.PauseTiming();
    WriteFileRows(page.model.listCtrl, 0);
    state.ResumeTiming();
    page.Render();
  }
}
BENCHMARK(BM_FilePageRefreshSameRows)->Unit(benchmark::kMillisecond);

// The first pass: 50,000 rows appear in an empty page.
void BM_FilePageFirstFill(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto page = std::make_unique<Page>();
    WriteFileRows(page->model.listCtrl, 0);
    state.ResumeTiming();
    page->Render();
    state.PauseTiming();
    page.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FilePageFirstFill)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
