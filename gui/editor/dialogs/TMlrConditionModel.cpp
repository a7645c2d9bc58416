/*
 * Holds the state behind the condition and build tag forms and converts it to and from the
 * operation and condition texts of a marker. In the condition model the tags and their check flags
 * run in parallel by index, so FillTagList rebuilds both together. Load fills the state, CloseOk
 * judges it, and Operation and Condition then read it out. The build tag model works on its own
 * list, and the project's tags stay as they are until Commit.
 */
#include "gui/editor/dialogs/TMlrConditionModel.h"

#include "libs/content/TMlrTags.h"

#include <QCoreApplication>

namespace {

QString tr(const char* aContext, const char* aText) { return QCoreApplication::translate(aContext, aText); }

bool ContainsTag(const QStringList& aList, const QString& aTag)
{
    for (const QString& t : aList)
        if (t.compare(aTag, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

void TMlrConditionModel::FillTagList(const QString& aTagsToCheck)
{
    tags = TMlrTags::GetTagListSystem();
    if (MlrTags)
        tags += MlrTags->GetTagListCustom();
    // The pieces are compared untrimmed: "WEB,PRINT" checks Web and Print, but in "WEB, PRINT" the
    // second piece keeps its space and doesn't match Print. A name without a tag in the list
    // checks nothing.
    const QStringList toCheck = aTagsToCheck.split(QLatin1Char(','));
    checked.fill(false, tags.size());
    for (int i = 0; i < tags.size(); ++i)
        checked[i] = ContainsTag(toCheck, tags[i]);
}

void TMlrConditionModel::SetChecked(const QString& aTag, bool isChecked)
{
    for (int i = 0; i < tags.size(); ++i)
        if (tags[i].compare(aTag, Qt::CaseInsensitive) == 0)
            checked[i] = isChecked;
}

QString TMlrConditionModel::Operation() const
{
    switch (page) {
    case pgIf:
        return ifNot ? QStringLiteral("IF NOT") : QStringLiteral("IF");
    case pgElse:
        return QStringLiteral("ELSE");
    // Leaves the switch for the return below it, which also gives every path of the function a
    // value.
    case pgEnd:
        break;
    }
    return QStringLiteral("END");
}

QString TMlrConditionModel::CheckedTags() const
{
    QStringList out;
    for (int i = 0; i < tags.size(); ++i)
        if (checked[i])
            out << tags[i];
    return out.join(QLatin1Char(','));
}

// Upper-casing doesn't break the way back, since FillTagList ignores case: Web and Draft checked
// give "WEB,DRAFT", which Load checks again.
QString TMlrConditionModel::Condition() const { return page == pgIf ? CheckedTags().toUpper() : QString(); }

void TMlrConditionModel::Load(const QString& anOperation, const QString& aCondition)
{
    FillTagList(aCondition);
    if (anOperation == QLatin1String("ELSE")) {
        page = pgElse;
    } else if (anOperation == QLatin1String("END")) {
        page = pgEnd;
    } else {
        // Any text other than ELSE and END lands here, an empty one included, and counts as plain
        // IF unless it is exactly "IF NOT".
        page = pgIf;
        ifNot = anOperation == QLatin1String("IF NOT");
    }
}

QString TMlrConditionModel::CloseOk() const
{
    // Only the If page needs a tag, as Condition is empty on the others.
    if (page == pgIf && !checked.contains(true))
        return tr("TwinCondition", "At least one build tag must be checked.");
    return {};
}

QString TMlrBuildTagsModel::InvalidNameText()
{
    return tr("TwinManageBuildTags", "Invalid tag name. A tag name can have at most 32 characters and no comma or double quote.");
}

bool TMlrBuildTagsModel::IsValidName(const QString& aName)
{
    // An empty name passes this test; Add sorts blanks out before asking.
    return aName.size() <= MlrTagNameMaxLength && !aName.contains(QLatin1Char(',')) && !aName.contains(QLatin1Char('"'));
}

void TMlrBuildTagsModel::Load() { list = MlrTags ? MlrTags->GetTagListCustom() : QStringList(); }

QString TMlrBuildTagsModel::Add(const QString& aText)
{
    const QString name = aText.trimmed();
    if (name.isEmpty())
        return {};
    if (!IsValidName(name))
        return InvalidNameText();
    list << name;
    return {};
}

QString TMlrBuildTagsModel::Delete(int anIndex)
{
    // An index of -1, as for no selection, gets the error too.
    if (anIndex < 0 || anIndex >= list.size())
        return tr("TwinManageBuildTags", "No tag selected. Select a tag to be deleted.");
    list.removeAt(anIndex);
    return {};
}

void TMlrBuildTagsModel::Commit()
{
    if (!MlrTags)
        return;
    // Creating comes first; the custom list read afterwards is compared without case, so a tag
    // listed as "web" keeps an existing "Web" from deletion.
    for (const QString& name : list)
        MlrTags->CreateTag(name);
    for (const QString& existing : MlrTags->GetTagListCustom()) {
        if (ContainsTag(list, existing))
            continue;
        // The links to topics and builds go while the tag still exists, and the tag itself last.
        if (MlrTopicsTags)
            MlrTopicsTags->DissociateAllForTag(existing);
        if (MlrBuildsTags)
            MlrBuildsTags->DissociateAllForTag(existing);
        MlrTags->DeleteCustomTag(existing);
    }
}
