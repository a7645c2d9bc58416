#pragma once
// The editor services over the editor tests' library and topics: MlrEditor with its helper,
// the shared components (a style set of its own, the HTML importer, LibreOffice when it is
// installed), builds and tags for the conditional sections, and temporary editors that the
// fixture frees.
#include "HelperWorld.h"

#include "libs/content/TMlrBuilds.h"
#include "libs/content/TMlrTags.h"
#include "libs/editor/MlrEditorComponents.h"
#include "libs/editor/TMlrEditor.h"
#include "tests/support/EditControls.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

namespace editortest {

class ServicesWorld : public HelperWorld {
protected:
    ServicesWorld()
    {
        editor = w.objects.Make<TMlrEditor>(&MlrEditor);
        w.objects.Publish(&MlrEditorComponents, &components);
        tags = w.objects.Make<TMlrTags>(&MlrTags, &w.Clone(QStringLiteral("tbl_tags")));
        builds = w.objects.Make<TMlrBuilds>(&MlrBuilds, &w.Clone(QStringLiteral("tbl_builds")));
        buildsTags = w.objects.Make<TMlrBuildsTags>(&MlrBuildsTags, &w.Clone(QStringLiteral("tbl_builds_tags")));
        w.objects.Make<TMlrBuildsTagsEx>(&MlrBuildsTagsEx);
    }
    ~ServicesWorld() override
    {
        for (QWidget* e : FEditors)
            delete e;
    }

    mlr::richtext::MlrRichEdit& NewEditor()
    {
        mlr::richtext::MlrRichEdit* e = mlrtest::NewEditControl();
        FEditors.push_back(e);
        return *e;
    }

    // Appends an item at the end of a document, opening a paragraph for it when asked.
    static void Add(mlr::richtext::MlrRichView& aView, mlr::richtext::RichItem anItem, bool aNewParagraph = false)
    {
        QTextCursor c(&aView.Document());
        c.movePosition(QTextCursor::End);
        anItem.newParagraph = aNewParagraph;
        mlr::richtext::InsertItem(aView.Style(), c, anItem, aNewParagraph && !aView.Document().isEmpty());
    }
    static mlr::richtext::RichItem Run(const QString& aText)
    {
        mlr::richtext::RichItem r;
        r.text = aText;
        return r;
    }
    static mlr::richtext::RichItem Marker(const QString& anOperation, const QString& aCondition = QString())
    {
        TMlrRVItemConditional m(anOperation, 0);
        m.SetOperation(anOperation);
        m.SetCondition(aCondition);
        return m.item;
    }
    static mlr::richtext::RichItem Picture(const QString& anId)
    {
        mlr::richtext::RichItem p;
        p.kind = mlr::richtext::RichItemKind::Picture;
        p.styleNo = mlr::richtext::kPictureStyleNo;
        p.name = anId;
        return p;
    }
    static QTextTable* AddTable(mlr::richtext::MlrRichView& aView, int rows, int columns)
    {
        mlr::richtext::RichItem table;
        table.kind = mlr::richtext::RichItemKind::Table;
        table.styleNo = mlr::richtext::kTableStyleNo;
        table.newParagraph = true;
        QTextCursor c(&aView.Document());
        c.movePosition(QTextCursor::End);
        return mlr::richtext::InsertItem(aView.Style(), c, table, true, rows, columns);
    }
    static void AddToCell(mlr::richtext::MlrRichView& aView, QTextTable* aTable, int r, int c, const mlr::richtext::RichItem& anItem)
    {
        QTextCursor cell = aTable->cellAt(r, c).lastCursorPosition();
        mlr::richtext::InsertItem(aView.Style(), cell, anItem, false);
    }
    // The texts of the document's runs and the operations of its markers, in order.
    static QStringList Texts(mlr::richtext::MlrRichView& aView)
    {
        QStringList out;
        mlr::richtext::RichItems items = aView.Items();
        for (int i = 0; i < items.Count(); ++i) {
            const mlr::richtext::RichItem item = items.Item(i);
            if (!item.text.isEmpty())
                out << item.text;
        }
        return out;
    }

    TMlrEditor* editor = nullptr;
    TMlrTags* tags = nullptr;
    TMlrBuilds* builds = nullptr;
    TMlrBuildsTags* buildsTags = nullptr;
    mlr::richtext::RichStyle styleTemplates;
    TMlrHtmlViewImporter importer;
    TMlrOfficeConverter converter;
    TMlrEditorComponents components{&styleTemplates, &importer, &converter};

private:
    std::vector<QWidget*> FEditors;
};

} // namespace editortest
