/*
 * Turns a hyperlink target string into editable values for four pages, and back into a string when
 * the dialog is accepted. The caller fills the input fields, Prepare spreads them over the pages,
 * the setters follow the user, and CloseOk checks the current page and writes Text and Target.
 * Prepare selects no topic itself: it leaves nodeToFocus and anchorToFocus for the view, while
 * CloseOk works from topicId, which FocusTopic sets. Suggested displayed texts pass through
 * AutoText, so they stop once the user has typed one.
 */
#include "gui/editor/dialogs/TMlrHyperlinkModel.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/common/MlrUtils.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/editor/TMlrEditor.h"
#include "gui/editor/dialogs/MlrDialogNotify.h"

#include <QCoreApplication>

namespace {
// The model is no QObject and has no tr() of its own, so the translation context is named by hand.
QString Tr(const char* aText) { return QCoreApplication::translate("TwinHyperlink", aText); }
} // namespace

const QStringList& TMlrHyperlinkModel::NavigationWords()
{
    // Kept in lower case, because Prepare lowers a parsed word before looking it up here.
    static const QStringList words{QStringLiteral("default"), QStringLiteral("first"),    QStringLiteral("last"),
                                   QStringLiteral("parent"),  QStringLiteral("previous"), QStringLiteral("next")};
    return words;
}

QString TMlrHyperlinkModel::NoAnchorsText() { return Tr("No anchors in this topic"); }
QString TMlrHyperlinkModel::NoAnchorText() { return Tr("Do not link to any anchor"); }

void TMlrHyperlinkModel::Prepare()
{
    // The text of an existing link counts as the user's own, so choosing another target does not
    // overwrite it.
    userEditedText = !InsertNew;
    if (InsertNew) {
        caption = Tr("Insert hyperlink");
        displayedTextEnabled = true;
        displayedText.clear();
        clearLinkEnabled = false;
        page = pgTopic;
    } else {
        caption = Tr("Edit hyperlink");
        displayedTextEnabled = false;
        displayedText = Text;
        clearLinkEnabled = true;
    }
    if (!HasAction)
        displayedTextEnabled = false;
    if (Target.isEmpty() || !MlrEditorHelper)
        return;
    // A new link that already comes with a target can be cleared as well.
    clearLinkEnabled = true;
    const TMlrHyperlinkInfo info = MlrEditorHelper->GetHyperlinkInfoFromString(Target);
    switch (info.Kind) {
    case mlkTopic:
        page = pgTopic;
        nodeToFocus = info.Param1;
        anchorToFocus = info.Param2;
        break;
    case mlkNavigation: {
        page = pgNavigation;
        const QString word = info.Param1.toLower();
        // An unknown word leaves navigation as it was, "default" on a fresh model. The sibling
        // flags below are worked out from the result, so this has to come first.
        if (NavigationWords().contains(word))
            navigation = word;
        const bool sibling = info.Param2.toLower() == QLatin1String("sibling");
        previousSibling = navigation == QLatin1String("previous") && sibling;
        nextSibling = navigation == QLatin1String("next") && sibling;
        previousSiblingEnabled = navigation == QLatin1String("previous");
        nextSiblingEnabled = navigation == QLatin1String("next");
        break;
    }
    case mlkInternetMail:
        page = pgInternet;
        if (mlr::IsMailtoUrl(info.Param1)) {
            internetLink = false;
            // Drops the seven characters of "mailto:", which CloseOk puts back in front.
            email = info.Param1.mid(7);
            subject = info.Param2;
        } else {
            internetLink = true;
            url = info.Param1;
            newWindow = info.Param2.toLower() == QLatin1String("blank");
        }
        break;
    case mlkFile:
        page = pgFile;
        filePath = info.Param1;
        relative = info.Param2.toLower() == QLatin1String("relative");
        break;
    }
}

void TMlrHyperlinkModel::AutoText(const QString& aText)
{
    if (!userEditedText && displayedTextEnabled)
        displayedText = aText;
}

void TMlrHyperlinkModel::FocusTopic(const QString& aTopicId, const QString& aCaption)
{
    topicId = aTopicId;
    AutoText(aCaption);
    anchors.clear();
    // Entry 0 is one of the two placeholder texts, so index 0 stands for no anchor and CloseOk
    // skips it.
    anchorIndex = 0;
    anchorsEnabled = false;
    QStringList found;
    if (!aTopicId.isEmpty() && aTopicId != ProjectTopicId && aTopicId != NoParentId && MlrEditor) {
        const TMlrDataControlsDetached detached;
        mlr::richtext::MlrRichDocument* doc = MlrEditor->CreateTemporaryDocument();
        // A topic whose content fails to load is shown as one without anchors. Catching everything
        // here also lets the temporary document be destroyed below in either case.
        try {
            MlrEditor->Clear(doc);
            MlrEditor->InsertTopicContent(doc, aTopicId);
            found = MlrEditor->GetAnchorList(doc);
        } catch (...) {
            found.clear();
        }
        MlrEditor->DestroyTemporaryDocument(doc);
    }
    if (found.isEmpty()) {
        anchors << NoAnchorsText();
        return;
    }
    anchors << NoAnchorText() << found;
    anchorsEnabled = true;
}

void TMlrHyperlinkModel::SetUrl(const QString& aText)
{
    url = aText;
    AutoText(aText);
}

void TMlrHyperlinkModel::SetEmail(const QString& aText)
{
    email = aText;
    AutoText(aText);
}

void TMlrHyperlinkModel::SetFilePath(const QString& aText)
{
    filePath = aText;
    AutoText(aText);
}

void TMlrHyperlinkModel::SetNavigation(const QString& aWord, const QString& aButtonCaption)
{
    // The sibling flags keep their values when the word changes. CloseOk pairs each flag with its
    // word, so previousSibling left on while "next" is chosen writes no "sibling".
    navigation = aWord;
    previousSiblingEnabled = aWord == QLatin1String("previous");
    nextSiblingEnabled = aWord == QLatin1String("next");
    AutoText(aButtonCaption);
}

void TMlrHyperlinkModel::TypeDisplayedText(const QString& aText)
{
    userEditedText = true;
    displayedText = aText;
}

bool TMlrHyperlinkModel::ClearLink()
{
    const int answer = MlrDialogNotify(Tr("Are you sure you want to clear the link associated with the selected text ?"), mtConfirmation,
                                       MlrButton(mbYes) | MlrButton(mbNo));
    // Target is not touched yet: CloseOk empties it when this flag is set. Answering No resets the
    // flag.
    clearLink = answer == mrYes;
    return clearLink;
}

QString TMlrHyperlinkModel::CloseOk()
{
    // Clearing comes before the checks, so an incomplete page cannot block it. Text stays as the
    // caller gave it.
    if (clearLink) {
        Target.clear();
        return {};
    }
    const QString text = displayedText.trimmed();
    if (displayedTextEnabled && text.isEmpty())
        return Tr("The displayed text field is empty. Please enter a text to be displayed for the new link.");
    TMlrHyperlinkInfo info;
    switch (page) {
    case pgTopic:
        if (topicId.isEmpty() || topicId == ProjectTopicId)
            return Tr("No topic or invalid topic selection. Please select a topic to link to.");
        info.Kind = mlkTopic;
        info.Param1 = topicId;
        // With the entries placeholder, "a" and "b", index 2 links to "b", while 0 or -1 links to
        // the topic without an anchor.
        if (anchorsEnabled && anchorIndex > 0 && anchorIndex < anchors.size())
            info.Param2 = anchors[anchorIndex];
        break;
    case pgNavigation:
        info.Kind = mlkNavigation;
        info.Param1 = navigation;
        if ((navigation == QLatin1String("previous") && previousSibling) || (navigation == QLatin1String("next") && nextSibling))
            info.Param2 = QStringLiteral("sibling");
        break;
    case pgInternet:
        info.Kind = mlkInternetMail;
        if (internetLink) {
            if (url.isEmpty())
                return Tr("The Internet link provided is empty. Please specify an Internet link.");
            info.Param1 = url.trimmed();
            if (newWindow)
                info.Param2 = QStringLiteral("blank");
        } else {
            if (email.isEmpty())
                return Tr("The e-mail address provided is empty. Please specify an e-mail address.");
            info.Param1 = (QStringLiteral("mailto:") + email).trimmed();
            info.Param2 = subject;
        }
        break;
    case pgFile:
        if (filePath.isEmpty())
            return Tr("The file path specified is empty. Please specify a file path.");
        info.Kind = mlkFile;
        info.Param1 = filePath.trimmed();
        if (relative)
            info.Param2 = QStringLiteral("relative");
        break;
    }
    // Reached after the checks have passed, so an error return leaves the caller's Text and Target
    // as they were. Without the editor helper the target comes out empty.
    Text = text;
    Target = MlrEditorHelper ? MlrEditorHelper->SetHyperlinkInfoToString(info) : QString();
    return {};
}
