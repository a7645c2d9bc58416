#pragma once
// The library item merge's project over the in-memory project server: pictures (one hot in
// a table cell), a variable linked to a site, the system variable and a second image map in
// one topic, another topic that none of the merged items touch, and a build whose picture
// setting names one of them.
#include "tests/libs/import/AnalyzerWorld.h"

#include "libs/editor/MlrRVUtils.h"

namespace analyzertest {

class Merge : public AnalyzerWorld {
protected:
    Merge()
    {
        SetWorldTopicsKind(tkEmpty);
        a = AddPicture(likPicture, QStringLiteral("A"), editortest::MapPicture());
        b = AddPicture(likPicture, QStringLiteral("B"), editortest::MapPicture());
        c = AddPicture(likPicture, QStringLiteral("C"), editortest::MapPicture());
        twin = w.AddItem(likVariable, QStringLiteral("ProductName copy"));
        system = w.items->GetItemList({likSystemVariable}).front().Id;
        map2 = AddPicture(likImageMap, QStringLiteral("Other map"), editortest::MapPicture());
        w.cache->InvalidateItems({});

        // Pictures: A, B, a hot C in a table cell; the twin variable linked to a site; the
        // system variable; the second image map.
        first = AddTopic(QStringLiteral("First"));
        MlrRichEdit& v = NewEditor();
        Add(v, Run(QStringLiteral("Pictures ")), true);
        Add(v, Picture(a));
        Add(v, Picture(b));
        QTextTable* table = AddTable(v, 1, 1);
        RichItem hot = Picture(c);
        hot.linkTarget = QStringLiteral("navigation,next,,");
        AddToCell(v, table, 0, 0, hot);
        RichItem linked = Made<TMlrRVItemLibVariable>(twin, QStringLiteral("ProductName copy"));
        linked.tag = twin + QStringLiteral("#/urltopic,http://example.com/,,blank,\\#");
        Add(v, linked, true);
        Add(v, Made<TMlrRVItemLibVariable>(system, QStringLiteral("System")));
        Add(v, TMlrRVItemImageMap(map2).item);
        Store(v, first);
        // Only B and the variable that stays.
        untouched = AddTopic(QStringLiteral("Untouched"));
        MlrRichEdit& u = NewEditor();
        Add(u, Picture(b), true);
        Add(u, Made<TMlrRVItemLibVariable>(variable, QStringLiteral("ProductName")));
        Store(u, untouched);

        AddTemplate(QStringLiteral("html"), QStringLiteral("default"), QStringLiteral("Default"));
        build = builds->CreateBuild();
        builds->SetBuildKind(build, QStringLiteral("html"));
        buildsMeta->SetItemMetaStringValue(build, QStringLiteral("logo"), a);
        buildsMeta->SetItemMetaStringValue(build, QStringLiteral("title"), a); // not a picture setting
        w.topicsContent->_ApplyUpdates();
        w.server->calls.clear();
    }
    // The items of the topic as the store has it now.
    std::vector<RichItem> ItemsOf(const QString& aTopic)
    {
        MlrRichEdit& v = NewEditor();
        EXPECT_TRUE(editor->SetContent(&v, w.topics->GetTopicContent(aTopic).Content));
        std::vector<RichItem> out;
        IterateRVItems(v.Style(), RichData::Of(v.Document()), [&](RichItems& items, int i) {
            out.insert(out.begin(), items.Item(i));
            return true;
        });
        return out;
    }
    QStringList PicturesOf(const QString& aTopic)
    {
        QStringList out;
        for (const RichItem& item : ItemsOf(aTopic))
            if (item.kind == RichItemKind::Picture)
                out << item.name;
        return out;
    }
    QStringList CustomTagsOf(const QString& aTopic)
    {
        QStringList out;
        for (const RichItem& item : ItemsOf(aTopic))
            if (item.kind == RichItemKind::Custom)
                out << item.tag + QLatin1Char('|') + item.name;
        return out;
    }
    bool Exists(const QString& anId) { return w.items->GetItemKind(anId) != likUnset; }

    QString a, b, c, twin, system, map2, first, untouched, build;
};

} // namespace analyzertest
