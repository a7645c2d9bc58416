#pragma once
// What the condition and build tag dialogs edit, without their widgets.
//
// TMlrConditionModel: the operation page, IF or IF NOT, and the check list of every tag
// (system tags first, then the custom ones, each group sorted without regard to case).
// TMlrBuildTagsModel: the custom tag list of the build tag window and its commit: a name
// longer than 32 characters or holding a comma or a double quote is refused when added (a
// comma would split a marker's condition); OK creates every listed tag and deletes the
// custom tags no longer listed together with their links to topics and builds, so that no
// topic is left tagged with a tag that no build can have.
#include <QString>
#include <QStringList>
#include <QVector>

class TMlrConditionModel {
public:
    enum Page { pgIf, pgElse, pgEnd };
    Page page = pgIf;
    bool ifNot = false;
    QStringList tags;      // in list order
    QVector<bool> checked; // one per tag

    // Refills the list, checking the tags named in the comma-separated text (case ignored).
    void FillTagList(const QString& aTagsToCheck);
    void SetChecked(const QString& aTag, bool isChecked);
    // "IF", "IF NOT", "ELSE" or "END" by the page.
    QString Operation() const;
    // On the If page the checked tags in list order, upper-cased, joined by ","; else empty.
    QString Condition() const;
    // The checked tags as the list has them, joined by ",".
    QString CheckedTags() const;
    // Shows the operation and condition of a marker.
    void Load(const QString& anOperation, const QString& aCondition);
    // OK: empty when the dialog may close, else the error.
    QString CloseOk() const;
};

class TMlrBuildTagsModel {
public:
    QStringList list;
    // The project's custom tags.
    void Load();
    // Empty when the trimmed name was appended (or was blank), else the error.
    QString Add(const QString& aText);
    // Empty when the entry was removed, else the error.
    QString Delete(int anIndex);
    // Creates the listed tags and deletes the custom tags no longer listed.
    void Commit();

    static QString InvalidNameText();
    static bool IsValidName(const QString& aName);
};
