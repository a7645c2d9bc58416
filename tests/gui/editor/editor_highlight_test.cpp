// Syntax highlighting of the selection through the editor services: the highlighter's
// HTML replaces the selected code, whose text stays while its runs take colours.
#include "libs/core/TMlrCliServiceSyntaxHighlighter.h"
#include "libs/editor/TMlrEditor.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/platform/richtext/RichControls.h"
#include "libs/platform/richtext/RichText.h"

#include <QTemporaryDir>
#include <QTextCursor>
#include <gtest/gtest.h>
#include <set>

using namespace mlr::richtext;

TEST(EditorHighlight, TheSelectionIsReplacedByItsHighlightedCode)
{
    // The folder is declared first, so it is removed last, after the singleton given its path has
    // been dropped by the final Reset.
    QTemporaryDir folders;
    auto& c = mlr::di::GlobalContainer();
    c.Reset();
    const QString path = folders.path();
    // The path is captured by value here and again in both callbacks, so the factory does not
    // depend on this function's local.
    c.RegisterType<IMlrCliServiceSyntaxHighlighter>(mlr::di::Lifetime::Singleton, [path](mlr::di::Container&) {
        return std::make_shared<TMlrCliServiceSyntaxHighlighter>([path] { return path; }, [path] { return path; });
    });
    c.Build();
    {
        // The inner scope destroys the editor and the controls before the container is reset
        // below.
        TMlrEditor editor;
        MlrRichEdit edit;
        QTextCursor cursor(&edit.Document());
        InsertText(cursor, QStringLiteral("int answer = 42;\r\nreturn answer;"));
        cursor.select(QTextCursor::Document);
        edit.setTextCursor(cursor);
        editor.SyntaxHighlightSelection(&edit, QStringLiteral("C++"));
        EXPECT_EQ(editor.GetContentAsText(&edit).trimmed(), QStringLiteral("int answer = 42;\r\nreturn answer;"));
        // A set keeps one entry per distinct colour, so two or more entries mean that the runs no
        // longer share a single colour.
        std::set<RichColor> colours;
        RichItems items = edit.Items();
        for (int i = 0; i < items.Count(); ++i)
            colours.insert(edit.Style().Text(items.Item(i).styleNo).textColor);
        EXPECT_GE(colours.size(), 2u) << "keywords and numbers take colours of their own";

        // A viewer can't change: nothing happens.
        MlrRichView view;
        editor.SyntaxHighlightSelection(&view, QStringLiteral("C++"));
    }
    c.Reset();
}
