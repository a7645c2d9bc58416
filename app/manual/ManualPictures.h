#pragma once
// The pictures of the program's windows that the manual shows, drawn at build time: the
// program's own windows made as the program makes them, on the given project, laid out
// offscreen and grabbed. Names are those the topics use ("![name]").
#include <QImage>
#include <QString>
#include <QStringList>
#include <map>

namespace mlr::manual {

// The names this can draw.
QStringList WindowPictureNames();

// Draws the named windows on the project (opened for the purpose and closed again).
// anError names what failed: a name this can't draw, a project that didn't open.
std::map<QString, QImage> DrawWindowPictures(const QString& aProject, const QStringList& aNames, QString& anError);

} // namespace mlr::manual
