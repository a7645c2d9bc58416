#pragma once
// The pictures of the action module's image lists and of the ribbon's commands. One table,
// resources/pictures.txt, names a picture for every index the windows use and for every
// command: a freedesktop icon of the Breeze theme, packed into the resources when the
// program is built, or one of the program's own SVGs (topic, library item and build kinds,
// the project). An index or command the table does not name has no picture (a null pixmap),
// so a gap shows as an empty spot and the pictures test names it, never as a stand-in.
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>

enum class TMlrPictureList {
    Image,   // ilSmallImages and ilLargeImages (and ilChmIcons), by index
    Topic,   // ilTopicIcons, by icon index; the last is the project
    Library, // ilLibraryIcons, by item kind
    Action,  // a command, by its action's name
};

// The resource the picture is drawn from, empty when the table names none.
QString MlrPictureSource(TMlrPictureList aList, const QString& aKey);
// The picture at that size (square); null when the table names none.
QPixmap MlrPicture(TMlrPictureList aList, const QString& aKey, int aSize);
// The indexes the table names for a list, ascending, and how many pictures the image list
// holds (one past the highest index).
QList<int> MlrPictureIndexes(TMlrPictureList aList);
int MlrPictureCount(TMlrPictureList aList);

inline QPixmap MlrShellPicture(int anIndex, int aSize) { return MlrPicture(TMlrPictureList::Image, QString::number(anIndex), aSize); }
inline QPixmap MlrTopicPicture(int anIndex, int aSize) { return MlrPicture(TMlrPictureList::Topic, QString::number(anIndex), aSize); }
inline QPixmap MlrLibraryPicture(int anIndex, int aSize) { return MlrPicture(TMlrPictureList::Library, QString::number(anIndex), aSize); }
// A command's picture at 16 and 32 pixels (a ribbon's small and large buttons).
QIcon MlrActionPicture(const QString& anAction);
