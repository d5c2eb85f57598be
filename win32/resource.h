// The resources of the Windows window: template, control and icon ids, and the places of the
// controls in dialog units. The resource script (mendwell.rc) and the window's code both read
// them here, so a place is written once.
#pragma once

#define IDI_MAIN 128
#define IDD_MAIN 102
#define IDD_TORRENT_PAGE 129
#define IDD_FILE_PAGE 130
#define IDD_DOWN_PAGE 131
#define IDD_MSG_PAGE 132

#define IDC_PROGRESS 1002
#define IDC_STATE_CAPTION 1003
#define IDC_PAUSE 1005
#define IDC_STATUS 1006
#define IDC_DETAILS 1007
#define IDC_TABS 1008
#define IDC_TORRENT_LIST 1009
#define IDC_FILE_LIST 1011
#define IDC_DOWN_LIST 1012
#define IDC_MSG_LIST 1013
// The group box has no id of its own.
#define IDC_INFO_GROUP -1

// Template 102: its client size, then each control as x, y, width, height.
#define MAIN_WIDTH 437
#define MAIN_HEIGHT 314
#define PLACE_PAUSE 99, 59, 50, 16
#define PLACE_CANCEL 181, 59, 50, 16
#define PLACE_STATE_CAPTION 18, 21, 67, 11
#define PLACE_PROGRESS 18, 36, 403, 14
#define PLACE_STATUS 93, 21, 325, 8
#define PLACE_DETAILS 266, 60, 50, 15
#define PLACE_INFO_GROUP 7, 3, 423, 76
#define PLACE_TABS 7, 94, 423, 211

// The page templates and their list views.
#define SIZE_TORRENT_PAGE 404, 195
#define PLACE_TORRENT_LIST 7, 7, 390, 181
#define SIZE_FILE_PAGE 405, 196
#define PLACE_FILE_LIST 7, 7, 391, 182
#define SIZE_DOWN_PAGE 404, 194
#define PLACE_DOWN_LIST 7, 7, 390, 180
#define SIZE_MSG_PAGE 405, 195
#define PLACE_MSG_LIST 7, 7, 391, 181
