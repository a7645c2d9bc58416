#pragma once
// What the hyperlink dialog edits, without its widgets: the page, the values of each
// page's controls, the displayed text and the rules between them, and the target string
// made on OK. TwinHyperlink shows it; tests drive it directly.
#include "libs/editor/TMlrEditorHelper.h"

#include <QString>
#include <QStringList>

class TMlrHyperlinkModel {
public:
    enum Page { pgTopic, pgNavigation, pgInternet, pgFile };
    // The navigation words, in the order of the radio buttons.
    static const QStringList& NavigationWords();

    // --- given by the caller
    bool HasAction = true; // false: only the target is edited (image map areas)
    bool InsertNew = true;
    QString Text;
    QString Target;

    // --- the controls
    Page page = pgTopic;
    QString caption;
    bool displayedTextEnabled = true;
    QString displayedText;
    bool userEditedText = false;
    bool clearLinkEnabled = false;
    // Topic page.
    QString topicId;    // the focused topic, empty for none
    QStringList anchors; // the anchor combo's entries
    int anchorIndex = -1;
    bool anchorsEnabled = false;
    QString nodeToFocus, anchorToFocus;
    // Navigation page.
    QString navigation = QStringLiteral("default");
    bool previousSibling = false, nextSibling = false;
    bool previousSiblingEnabled = false, nextSiblingEnabled = false;
    // Internet page.
    bool internetLink = true;
    QString url;
    bool newWindow = false;
    QString email, subject;
    // File page.
    QString filePath;
    bool relative = false;

    bool clearLink = false;

    // Caption, enabling and the target parsed onto its page.
    void Prepare();
    // A topic focused in the tree: the automatic text and its anchors, read through a
    // temporary editor.
    void FocusTopic(const QString& aTopicId, const QString& aCaption);
    // The automatic displayed text of the boxes and radio buttons.
    void SetUrl(const QString& aText);
    void SetEmail(const QString& aText);
    void SetFilePath(const QString& aText);
    void SetNavigation(const QString& aWord, const QString& aButtonCaption);
    void SetInternetLink(bool isInternet) { internetLink = isInternet; }
    // The author typed into the displayed-text box.
    void TypeDisplayedText(const QString& aText);
    // "Clear link": true when confirmed (the dialog then closes with OK).
    bool ClearLink();
    // OK: empty when the dialog may close (Text and Target then hold the result), else the
    // error shown.
    QString CloseOk();

    static QString NoAnchorsText();
    static QString NoAnchorText();

private:
    void AutoText(const QString& aText);
};
