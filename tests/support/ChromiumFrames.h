#pragma once
// Several pages in one headless Chromium run: each page shown in a frame of its own size
// (its viewport, so media queries follow the frame) on a page the run opens, the frames
// side by side without borders. A Chromium start costs seconds; a run for each picture or
// measurement made the tests that use it the slowest of the suite. GUI test programs only.
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

namespace mlrtest {

struct Frame {
    QString url;
    int width = 0;
    int height = 0;
};

// The flags every headless run of the tests starts with.
QStringList ChromiumFlags();

struct FramedRun {
    ProcessResult run;
    QSize window;         // the run's window, all frames inside it
    QList<QRect> places;  // each frame's rectangle in the window
    QImage shot;          // the whole window (screenshot runs)
    QList<QImage> pages;  // each frame cut out of it (screenshot runs)
    QList<QByteArray> posted; // what each frame's page posted to its parent, empty when nothing (probe runs)
};

// A picture of every frame, from one run; aFlags after the common ones (a colour scheme).
FramedRun ScreenshotFrames(const QList<Frame>& frames, const QStringList& aFlags = {}, int budgetMs = 3000);

// The text each frame's page posts to its parent (postMessage) once, from one run: the
// frames' page keeps them in its DOM, which --dump-dom returns when the budget has run out.
FramedRun ProbeFrames(const QList<Frame>& frames, const QStringList& aFlags = {}, int budgetMs = 10000);

} // namespace mlrtest
