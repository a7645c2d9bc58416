#pragma once
// The start the import benchmarks share: offscreen Qt, private folders in a temporary one,
// the program folder of the build, and (NewProject) the editor services over a new project
// of the real project server library.
#include "tests/libs/content/library/LibraryWorld.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"

#include "libs/common/MlrUtils.h"
#include "libs/editor/MlrRVItems.h"
#include "libs/editor/TMlrEditor.h"
#include "libs/editor/TMlrEditorHelper.h"

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

class ImportBenchWorld {
public:
    ImportBenchWorld(int& argc, char** argv) : start(tmp), app(argc, argv)
    {
        mlr::InitializeUtils();
        RegisterMlrRVItems();
    }
    // The world with the editor services and a new project of that name in the temporary
    // folder; false (with a line on stderr) when it can't be made.
    bool NewProject(const QString& aName)
    {
        world = std::make_unique<libtest::LibraryWorld>(nullptr, nullptr);
        world->objects.Make<TMlrEditor>(&MlrEditor);
        world->objects.Make<TMlrEditorHelper>(&MlrEditorHelper);
        if (!world->projects->NewProject(tmp.filePath(aName)).isEmpty())
            return true;
        std::fprintf(stderr, "the project can't be made\n");
        return false;
    }

    QTemporaryDir tmp;

private:
    struct Start {
        explicit Start(QTemporaryDir& aTmp)
        {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            mlrtest::UsePrivateFolders(aTmp.path());
            qputenv("MLR_PROGRAM_FOLDER", mlrtest::BinDir().toUtf8());
        }
    } start;

public:
    QApplication app;
    std::unique_ptr<libtest::LibraryWorld> world;
};
