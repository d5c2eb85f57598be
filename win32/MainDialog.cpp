#include "MainDialog.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "StatusLine.h"
#include "Wide.h"
#include "resource.h"
#include "ui/WindowTexts.h"

namespace mendwell::win32 {
namespace {

// The message that renders the models' changes (RenderQueue).
constexpr UINT kRenderMessage = WM_APP + 1;
// The least height of the tab control, in dialog units, when the pages give up height to
// fit the monitor.
constexpr int kLeastTabsHeight = 80;
// Where the pages lie in the tab control's client area: its edges moved in by these pixels
// of 96 DPI (left and right, top, bottom); never over the row of tabs.
constexpr int kPageSide = 10;
constexpr int kPageTop = 25;
constexpr int kPageBottom = 10;

struct Placed {
  int id;
  UnitRect place;
};
// Template 102's controls but the tab control, which gives up height to fit.
constexpr Placed kPlaces[] = {
    {IDC_PAUSE, {PLACE_PAUSE}},
    {IDCANCEL, {PLACE_CANCEL}},
    {IDC_STATE_CAPTION, {PLACE_STATE_CAPTION}},
    {IDC_PROGRESS, {PLACE_PROGRESS}},
    {IDC_STATUS, {PLACE_STATUS}},
    {IDC_DETAILS, {PLACE_DETAILS}},
    {IDC_INFO_GROUP, {PLACE_INFO_GROUP}},
};
constexpr UnitRect kTabsPlace{PLACE_TABS};

int SystemMetric(int index, int dpi) {
  using Fn = int(WINAPI*)(int, UINT);
  static const auto forDpi = reinterpret_cast<Fn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
  return forDpi ? forDpi(index, static_cast<UINT>(dpi)) : GetSystemMetrics(index);
}

HICON LoadIconSized(int size) {
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_MAIN),
                                       IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

}  // namespace

MainDialog::MainDialog(WindowSource source, Win32Frontend& frontend)
    : source(std::move(source)), frontend(frontend) {}

MainDialog::~MainDialog() {
  renders.reset();  // no render is posted once the listeners are gone
  for (auto& page : pages) page.reset();
  if (window) DestroyWindow(window);
  if (font) DeleteObject(font);
  if (bigIcon) DestroyIcon(bigIcon);
  if (smallIcon) DestroyIcon(smallIcon);
}

HWND MainDialog::Create() {
  CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_MAIN), nullptr,
                     &MainDialog::Proc, reinterpret_cast<LPARAM>(this));
  return window;
}

int MainDialog::Run() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (window && IsDialogMessageW(window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

INT_PTR CALLBACK MainDialog::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<MainDialog*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
    self->window = window;
    self->OnInitDialog();
    return TRUE;  // the dialog manager puts the focus on the first control that takes it
  }
  auto* self = reinterpret_cast<MainDialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  return self ? self->Handle(message, wParam, lParam) : FALSE;
}

INT_PTR MainDialog::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kRenderMessage:
      if (renders) renders->RenderChanged();
      return TRUE;
    case kShowBoxMessage: {
      auto* request = reinterpret_cast<BoxRequest*>(lParam);
      request->answer = frontend.ShowBox(*request->box, window);
      return TRUE;
    }
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) OnCommand(LOWORD(wParam));
      return TRUE;
    case WM_CLOSE:  // the close box: the cancel command, as Esc and 取消修复
      RunCancel();
      return TRUE;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->idFrom == IDC_TABS && header->code == TCN_SELCHANGE) {
        const int selection = TabCtrl_GetCurSel(header->hwndFrom);
        source.controls.infoTabs.SetCurSel(selection);  // the control's own selection
        source.tabSelChange(selection);
        SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);
        return TRUE;
      }
      return FALSE;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->CtlID != IDC_STATUS) return FALSE;
      DrawStatusLine(*item, units);
      return TRUE;
    }
    case WM_SIZE: {
      const bool nowMinimized = wParam == SIZE_MINIMIZED;
      if (nowMinimized != minimizedShown && (nowMinimized || wParam == SIZE_RESTORED)) {
        minimizedShown = nowMinimized;
        source.minimize(nowMinimized);
      }
      return FALSE;
    }
    case WM_LBUTTONDOWN:
      SetFocus(window);
      return FALSE;
    case WM_QUERYDRAGICON:
      SetWindowLongPtrW(window, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(bigIcon));
      return TRUE;
    case WM_DPICHANGED: {
      // Moved to a monitor of another DPI: the place the system suggests, the layout anew.
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, 0, 0,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
      ApplyWindowSize();
      return TRUE;
    }
    case WM_DISPLAYCHANGE:
      ApplyWindowSize();
      return FALSE;
    case WM_SETTINGCHANGE:
      if (wParam == SPI_SETWORKAREA) ApplyWindowSize();
      return FALSE;
    default:
      return FALSE;
  }
}

void MainDialog::OnCommand(int id) {
  switch (id) {
    case IDCANCEL:  // 取消修复, Esc
      RunCancel();
      return;
    case IDC_PAUSE:  // 暂停修复 / 恢复修复, Enter while it is enabled
      if (source.controls.pauseButton.IsEnabled()) source.pauseResume();
      return;
    case IDC_DETAILS:
      source.details();
      return;
    default:
      return;
  }
}

void MainDialog::RunCancel() {
  // On a thread of its own: the window paints and answers while the command asks, waits for
  // a start-up under way and ends the process.
  cancelCommand.Run([this] { source.cancelRepair(); });
}

void MainDialog::OnInitDialog() {
  SetDlgItemTextW(window, IDC_INFO_GROUP, Wide(ui::kInfoGroupText).c_str());

  dpi = DpiOf(window);
  bigIcon = LoadIconSized(SystemMetric(SM_CXICON, dpi));
  smallIcon = LoadIconSized(SystemMetric(SM_CXSMICON, dpi));
  SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
  SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));

  // The pages lie over the tab control's display area as the dialog's own children, just
  // before the tab control in the keyboard's order, as property sheets have them: Tab reaches
  // the list of the page shown and then the row of tabs, whose arrows choose a page. (Inside
  // the tab control, Tab would reach the list but never the tabs.)
  HWND tabs = GetDlgItem(window, IDC_TABS);
  const auto& models = source.controls.pages;
  for (size_t i = 0; i < pages.size(); ++i) {
    std::function<void(int)> click;
    if (models[i] == &source.controls.fileInfoPage) click = source.columnClick;
    pages[i] = std::make_unique<ListPage>(*models[i], window, std::move(click));
    SetWindowPos(pages[i]->Window(), GetWindow(tabs, GW_HWNDPREV), 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }

  renders = std::make_unique<RenderQueue>(window, kRenderMessage);
  Bind();
  ApplyWindowSize();
  // Centred on its monitor's work area.
  RECT outer{}, area = WorkAreaOf(window);
  GetWindowRect(window, &outer);
  const int width = outer.right - outer.left, height = outer.bottom - outer.top;
  SetWindowPos(window, nullptr, area.left + std::max(0L, (area.right - area.left - width) / 2),
               area.top + std::max(0L, (area.bottom - area.top - height) / 2), 0, 0,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
}

void MainDialog::Bind() {
  ui::WindowControls& controls = source.controls;
  renders->Bind(controls.window, [this] { RenderWindow(); });
  renders->Bind(controls.stateCaption, [this] { RenderCaption(); });
  renders->Bind(controls.statusText, [this] {
    if (source.controls.statusText.Version() == 0) return;
    HWND status = GetDlgItem(window, IDC_STATUS);
    const std::wstring text = ShownText(source.controls.statusText.Text());
    SetWindowTextW(status, text.c_str());
    InvalidateRect(status, nullptr, FALSE);
    if (keepStatusTexts && (statusTexts.empty() || statusTexts.back() != text))
      statusTexts.push_back(text);
  });
  renders->Bind(controls.progressBar, [this] { RenderProgressBar(); });
  renders->Bind(source.progress, [this] {
    RenderCaption();
    RenderProgressBar();
  });
  renders->Bind(controls.pauseButton,
                [this] { RenderButton(source.controls.pauseButton, IDC_PAUSE); });
  renders->Bind(controls.cancelButton,
                [this] { RenderButton(source.controls.cancelButton, IDCANCEL); });
  renders->Bind(controls.detailsButton,
                [this] { RenderButton(source.controls.detailsButton, IDC_DETAILS); });
  renders->Bind(controls.infoTabs, [this] { RenderTabs(); });
  for (size_t i = 0; i < pages.size(); ++i) {
    ui::CInfoPage* model = controls.pages[i];
    ListPage* page = pages[i].get();
    renders->Bind(model->shown, [this, model, page] { ShowPage(*model, *page); });
    renders->Bind(model->listCtrl, [page] { page->Refresh(); });
  }
}

void MainDialog::RenderWindow() {
  const std::string title = source.controls.window.Title();
  SetWindowTextW(window, Wide(title.empty() ? ui::kWindowTitle : title).c_str());
  ApplyWindowSize();
}

void MainDialog::RenderCaption() {
  std::wstring text;
  if (source.progress.CurrentPhase() == ui::Phase::StartUp)
    text = Wide(ui::kFetchingMetainfoCaption);
  else if (source.controls.stateCaption.Version() > 0)
    text = ShownText(source.controls.stateCaption.Text());
  else
    text = Wide(ui::kTemplateCaption);  // a static text keeps its template text until written
  SetDlgItemTextW(window, IDC_STATE_CAPTION, text.c_str());
}

void MainDialog::RenderProgressBar() {
  HWND bar = GetDlgItem(window, IDC_PROGRESS);
  const LONG_PTR style = GetWindowLongPtrW(bar, GWL_STYLE);
  if (source.progress.CurrentPhase() == ui::Phase::StartUp) {
    // Busy: how long the metainfo's fetch takes is unknown.
    if (!(style & PBS_MARQUEE)) {
      SetWindowLongPtrW(bar, GWL_STYLE, style | PBS_MARQUEE);
      SendMessageW(bar, PBM_SETMARQUEE, TRUE, 30);
    }
    return;
  }
  if (style & PBS_MARQUEE) {
    SendMessageW(bar, PBM_SETMARQUEE, FALSE, 0);
    SetWindowLongPtrW(bar, GWL_STYLE, style & ~static_cast<LONG_PTR>(PBS_MARQUEE));
  }
  const int low = source.controls.progressBar.Low();
  const int high = source.controls.progressBar.High();
  SendMessageW(bar, PBM_SETRANGE32, static_cast<WPARAM>(low), high > low ? high : low + 1);
  SendMessageW(
      bar, PBM_SETPOS,
      static_cast<WPARAM>(std::clamp(source.controls.progressBar.Pos(), low, std::max(low, high))),
      0);
}

void MainDialog::RenderButton(const ui::PushButton& model, int id) {
  HWND button = GetDlgItem(window, id);
  SetWindowTextW(button, Wide(model.Text()).c_str());
  const bool enabled = model.IsEnabled();
  // A focused button that goes grey hands the focus on, or the keyboard would reach nothing.
  if (!enabled && GetFocus() == button) SendMessageW(window, WM_NEXTDLGCTL, 0, FALSE);
  EnableWindow(button, enabled);
}

void MainDialog::RenderTabs() {
  HWND tabs = GetDlgItem(window, IDC_TABS);
  const std::vector<std::string> items = source.controls.infoTabs.Items();
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    std::wstring text = Wide(items[static_cast<size_t>(i)]);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    const UINT message = i < TabCtrl_GetItemCount(tabs) ? TCM_SETITEMW : TCM_INSERTITEMW;
    SendMessageW(tabs, message, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
  while (TabCtrl_GetItemCount(tabs) > static_cast<int>(items.size()))
    TabCtrl_DeleteItem(tabs, TabCtrl_GetItemCount(tabs) - 1);
  const int selection = source.controls.infoTabs.CurSel();
  if (selection >= 0 && selection < TabCtrl_GetItemCount(tabs) &&
      TabCtrl_GetCurSel(tabs) != selection)
    TabCtrl_SetCurSel(tabs, selection);
  // The row of tabs may have grown: the pages go below it.
  const RECT pageRect = PageRect();
  for (auto& page : pages) page->Place(pageRect, units, font);
}

void MainDialog::ApplyWindowSize() {
  dpi = DpiOf(window);
  if (dpi != placedDpi) {
    HFONT unscaled = CreateDialogFont(dpi, 1);
    baseUnits = DialogUnits::OfFont(unscaled);
    DeleteObject(unscaled);
  }
  const bool expanded = !source.controls.detailsCollapsed.load();
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  const SIZE frame = FrameSize(style, exStyle, dpi);
  // The model's size is the outer size in pixels of 96 DPI; before its first resize the
  // window has its template's size.
  const int modelWidth = source.controls.window.Width();
  const int modelHeight = source.controls.window.Height();
  SIZE wanted{baseUnits.X(MAIN_WIDTH), baseUnits.Y(MAIN_HEIGHT)};
  if (modelWidth > 0 && modelHeight > 0)
    wanted = SIZE{Pixels(modelWidth, dpi) - frame.cx, Pixels(modelHeight, dpi) - frame.cy};
  const RECT area = WorkAreaOf(window);
  const SIZE available{area.right - area.left - frame.cx, area.bottom - area.top - frame.cy};
  const int pagesSlack = expanded ? baseUnits.Y(kTabsPlace.height - kLeastTabsHeight) : 0;
  const WindowFit fit = FitWindow(wanted, available, pagesSlack);
  if (dpi != placedDpi || fit.scale != placedFit.scale || fit.pagesCut != placedFit.pagesCut)
    Layout(fit);
  placedFit.client = fit.client;

  // Collapsed, the pages are hidden: no focus, no clipped sliver.
  HWND tabs = GetDlgItem(window, IDC_TABS);
  if (!expanded && (GetFocus() == tabs || IsChild(tabs, GetFocus())))
    SendMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(window, IDC_DETAILS)),
                 TRUE);
  ShowWindow(tabs, expanded ? SW_SHOWNA : SW_HIDE);
  for (size_t i = 0; i < pages.size(); ++i)
    if (pages[i]) ShowPage(*source.controls.pages[i], *pages[i]);

  // A window that grows stays on its monitor: it moves up or left.
  const SIZE outer{fit.client.cx + frame.cx, fit.client.cy + frame.cy};
  RECT now{};
  GetWindowRect(window, &now);
  const LONG x = std::max(area.left, std::min(now.left, area.right - outer.cx));
  const LONG y = std::max(area.top, std::min(now.top, area.bottom - outer.cy));
  SetWindowPos(window, nullptr, x, y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainDialog::Layout(const WindowFit& fit) {
  placedFit = fit;
  placedDpi = dpi;
  units = baseUnits.Scaled(fit.scale);
  HFONT oldFont = font;
  font = CreateDialogFont(dpi, fit.scale);
  for (const Placed& placed : kPlaces) {
    HWND control = GetDlgItem(window, placed.id);
    const RECT rect = units.Rect(placed.place);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SetWindowPos(control, nullptr, rect.left, rect.top, rect.right - rect.left,
                 rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  HWND tabs = GetDlgItem(window, IDC_TABS);
  SendMessageW(tabs, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  RECT tabsRect = units.Rect(kTabsPlace);
  tabsRect.bottom = std::max(tabsRect.top, tabsRect.bottom - fit.pagesCut);
  SetWindowPos(tabs, nullptr, tabsRect.left, tabsRect.top, tabsRect.right - tabsRect.left,
               tabsRect.bottom - tabsRect.top, SWP_NOZORDER | SWP_NOACTIVATE);
  const RECT pageRect = PageRect();
  for (auto& page : pages) page->Place(pageRect, units, font);
  InvalidateRect(window, nullptr, TRUE);
  if (oldFont) DeleteObject(oldFont);
}

void MainDialog::ShowPage(const ui::CInfoPage& model, ListPage& page) {
  // Shown while its tab is chosen and the details are.
  const bool shown = model.shown.IsVisible() && !source.controls.detailsCollapsed.load();
  if (!shown && IsChild(page.Window(), GetFocus())) {
    // The focus goes to the tabs, or with the details hidden to their button.
    const int next = source.controls.detailsCollapsed.load() ? IDC_DETAILS : IDC_TABS;
    SendMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(window, next)), TRUE);
  }
  ShowWindow(page.Window(), shown ? SW_SHOWNA : SW_HIDE);
}

RECT MainDialog::PageRect() const {
  HWND tabs = GetDlgItem(window, IDC_TABS);
  RECT client{};
  GetClientRect(tabs, &client);
  RECT display = client;
  TabCtrl_AdjustRect(tabs, FALSE, &display);
  const double scale = placedFit.scale;
  RECT rect{client.left + Pixels(kPageSide, dpi, scale),
            std::max(client.top + Pixels(kPageTop, dpi, scale), display.top),
            client.right - Pixels(kPageSide, dpi, scale),
            client.bottom - Pixels(kPageBottom, dpi, scale)};
  rect.right = std::max(rect.left, rect.right);
  rect.bottom = std::max(rect.top, rect.bottom);
  // In the dialog's coordinates: the pages are its children.
  MapWindowPoints(tabs, window, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

}  // namespace mendwell::win32
