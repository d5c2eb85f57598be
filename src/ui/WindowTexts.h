// The fixed texts of the main window: its title (also the caption of every message box),
// its buttons, its tabs, its template's texts and the caption it shows while the metainfo
// is fetched. Front ends show them as they are; none compares a text to learn a state.
#pragma once

namespace mendwell::ui {

inline constexpr const char* kWindowTitle = "Quillon游戏客户端文件修复工具(V1.00)";
// The state caption during the start-up, while the metainfo is fetched.
inline constexpr const char* kFetchingMetainfoCaption = "下载种子文件...";
// The window template's own texts: the state caption until its model is first written,
// and the frame around the progress and the buttons.
inline constexpr const char* kTemplateCaption = "下载进度";
inline constexpr const char* kInfoGroupText = "信息区域";
inline constexpr const char* kPauseText = "暂停修复";
inline constexpr const char* kResumeText = "恢复修复";
inline constexpr const char* kCancelText = "取消修复";
inline constexpr const char* kDetailsText = " 详细信息";
inline constexpr const char* kTabTexts[4] = {"种子信息", "下载信息", "文件信息", "日志信息"};

}  // namespace mendwell::ui
