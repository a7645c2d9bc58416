#pragma once
// The application-range messages of the main window that the shell's parts send and post.
#include "libs/core/MlrWindowMessages.h"

inline constexpr int CM_TocFocusedNodeChanged = mlr::WM_APP + 0x32;
// wParam 0: the welcome page is about to show (the side panes hide); 1: it is about to
// hide (they come back).
inline constexpr int CM_PanelsHideRestore = mlr::WM_APP + 0x33;
// Posted by the welcome page when it is about to show (the news feed is shown anew) and by
// the program options window when it closes.
inline constexpr int CM_RefreshRssFeedDisplay = mlr::WM_APP + 0x34;
// Posted after the history was cleared: the welcome page rebuilds its recent lists.
inline constexpr int CM_RefreshHistory = mlr::WM_APP + 0x35;
// Posted to the main window when the user accepts a project's migration; the payload is
// the file name (a QString).
inline constexpr int CM_MigrateProject = mlr::WM_APP + 0x36;
// wParam: connected (1) or not (0); the main window shows the commands that fit.
inline constexpr int CM_ServerConnectionChanged = mlr::WM_APP + 0x37;
inline constexpr int CM_SaveDockingLayout = mlr::WM_APP + 0x39;
inline constexpr int CM_CancelTocEdit = mlr::WM_APP + 0x43;
inline constexpr int CM_CancelKeywordsEdit = mlr::WM_APP + 0x44;
inline constexpr int CM_CancelLibraryEdit = mlr::WM_APP + 0x45;
// The topic ribbon is evaluated again (a topic's state changed).
inline constexpr int CM_UpdateTopicState = mlr::WM_APP + 0x46;
inline constexpr int CM_SaveBarsLayout = mlr::WM_APP + 0x47;
inline constexpr int CM_LibraryFilesDropped = mlr::WM_APP + 0x48;
