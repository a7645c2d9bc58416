#pragma once
// What the keyword association dialog edits, without its widgets: the topics chosen for
// one keyword. Nothing is written until Apply, which then links the keyword with every
// chosen topic and unlinks it from every other one.
#include <QSet>
#include <QString>

class TwinKeywordAssociationModel {
public:
    // The keyword, its caption and the topics it is linked with now.
    void Load(const QString& aKeywordId);
    bool IsAssociated(const QString& aTopicId) const { return Associated.contains(aTopicId); }
    // Adds the topic to the choice, or takes it out. The project topic has no keywords: it
    // never joins the choice.
    void Toggle(const QString& aTopicId);
    int Count() const { return static_cast<int>(Associated.size()); }
    // "Keyword "%s" is associated with %d topics."
    QString StatsText() const;
    // Every topic of the project linked or unlinked as chosen, inside one data-controls
    // bracket. A link that is already as chosen is left alone, so an unchanged choice
    // changes nothing.
    void Apply();

    QString KeywordId;
    QString KeywordCaption;
    QSet<QString> Associated;
};
