#pragma once
// The content objects the analyzer's benchmarks run on, made in a library world: the
// editor and its helper, builds, keywords and the templates (system ones from the build,
// the user's in aUserFolder).
#include "tests/libs/content/library/LibraryWorld.h"
#include "tests/support/TestPaths.h"

#include "libs/content/TMlrBuilds.h"
#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrTemplates.h"
#include "libs/editor/MlrRVItems.h"
#include "libs/editor/TMlrEditor.h"
#include "libs/editor/TMlrEditorHelper.h"

namespace analyzertest {

inline void MakeAnalyzerObjects(libtest::LibraryWorld& w, const QString& aUserFolder)
{
    RegisterMlrRVItems();
    auto t = [&](const char* name) { return &w.Clone(QString::fromLatin1(name)); };
    w.objects.Make<TMlrEditor>(&MlrEditor);
    w.objects.Make<TMlrEditorHelper>(&MlrEditorHelper);
    w.objects.Make<TMlrBuilds>(&MlrBuilds, t("tbl_builds"));
    w.objects.Make<TMlrBuildsEx>(&MlrBuildsEx, t("tbl_builds"));
    w.objects.Make<TMlrBuildsMeta>(&MlrBuildsMeta, t("tbl_buildsmeta"));
    w.objects.Make<TMlrKeywords>(&MlrKeywords, t("tbl_keywords"));
    w.objects.Make<TMlrTopicsKeywords>(&MlrTopicsKeywords, t("tbl_topics_keywords"));
    w.objects.Make<TMlrTemplates>(&MlrTemplates, mlrtest::BinDir() + QStringLiteral("/Templates"), aUserFolder);
}

} // namespace analyzertest
