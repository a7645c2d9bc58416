#pragma once
// The image map text of a library item (its meta value "imagemap") and the shapes it
// stands for: "|"-separated fields with strict quoting (a field holding "|" or a double
// quote is written in double quotes, inner quotes doubled), one letter and its fields per
// shape:
//   R|left|top|right|bottom|title|target
//   C|centre x|centre y|radius|title|target      (a circle of width w: radius w div 2)
//   P|n|x1|y1|...|xn|yn|title|target
// Titles and targets are kept whole, in Unicode.
#include "gui/platform/vectorview/TMlrImageMapView.h"

#include <QString>
#include <QStringList>
#include <vector>

struct TMlrImageMapReading {
    std::vector<mlr::vectorview::TMlrVectorShape> shapes;
    // An unknown field, or a negative point count, stopped the reading: the shapes before
    // it were kept and the user is to be told.
    bool damaged = false;
};

class TMlrImageMapModel {
public:
    static QString Write(const std::vector<mlr::vectorview::TMlrVectorShape>& aShapes);
    // An empty text is no shape and no damage. A shape whose fields run past the end of
    // the text is incomplete: it and what follows it make nothing, without damage. Numbers
    // that are no integers read as 0.
    static TMlrImageMapReading Read(const QString& aText);
    // "Rectangle #1", "Circle #1", "Rectangle #2"...: one entry per shape, a counter per kind.
    static QStringList ShapeNames(const std::vector<mlr::vectorview::TMlrVectorShape>& aShapes);
    // The shapes of the text on the view (replacing its own); true when the text was whole.
    static bool Load(mlr::vectorview::TMlrImageMapView& aView, const QString& aText);
    // "A problem occurred while loading the image map data. Some shapes might be missing."
    static QString DamagedMessage();
};
