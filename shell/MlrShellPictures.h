#pragma once
// The pictures of the action module's image lists, drawn here: a few that carry meaning
// where the program shows them (the wait window's hourglass, the keyword and topic
// pictures of the keyword tree) and a neutral tinted tile for every other index.
#include <QPixmap>

// The picture of that index at that size (square).
QPixmap MlrShellPicture(int anIndex, int aSize);
// How many pictures each image list holds.
inline constexpr int MlrShellPictureCount = 240;
