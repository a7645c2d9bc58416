#pragma once
// The application-range messages of the main window that the shell's parts send and post.
#include "core/MlrWindowMessages.h"

inline constexpr int CM_TocFocusedNodeChanged = mlr::WM_APP + 0x32;
inline constexpr int CM_CancelTocEdit = mlr::WM_APP + 0x43;
inline constexpr int CM_CancelKeywordsEdit = mlr::WM_APP + 0x44;
inline constexpr int CM_CancelLibraryEdit = mlr::WM_APP + 0x45;
inline constexpr int CM_LibraryFilesDropped = mlr::WM_APP + 0x48;
