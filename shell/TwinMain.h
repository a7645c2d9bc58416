#pragma once
// The main window of the GUI run.
#include <QMainWindow>

class TwinMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TwinMain(QWidget* parent = nullptr);
    // Finishes the window's set-up once the global objects exist.
    void _DoFinishLoading();
};

extern TwinMain* winMain;
