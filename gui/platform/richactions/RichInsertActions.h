#pragma once
// Inserting outside files: a document (the native type, RTF, HTML, text, and what
// LibreOffice can turn into RTF) and a picture. Such a file is outside input: a file the
// readers can't parse is reported through the panel's ReportError and the document stays
// as it was; what they can is inserted as one undo step (and what they left out of it is
// reported the same way).
#include "gui/platform/richactions/RichActions.h"

#include <QByteArray>
#include <QDialog>
#include <QStringList>

class QLineEdit;

namespace mlr::richactions {

// The file as a native stream of its own document; empty with `error` set when it can't be
// read. Word-processor files other than RTF go through LibreOffice headless (the program's
// kept profile of libs/common/MlrOffice.h, a time limit of `timeoutMs`). What was read but left out (an RTF picture of a
// format that can't be decoded) goes to `leftOut`, one sentence each, when it is given.
QByteArray ReadDocumentFile(const QString& path, const QString& nativeExt, QString& error, int timeoutMs = 120000,
                            QStringList* leftOut = nullptr);

class TrvActionInsertFile : public TrvAction {
    Q_OBJECT MLR_RV_ACTION(TrvActionInsertFile, TrvAction)
public:
    // Inserts the file at the caret; false (reported) when it can't be read.
    bool InsertFile(richtext::MlrRichView& control, const QString& path);
protected:
    void Run(richtext::MlrRichView& control) override;
};

// A picture file as a picture item at the caret, on the base line; it keeps the file's
// name, from which the topic editor makes a library item.
class TrvActionInsertPicture : public TrvAction {
    Q_OBJECT MLR_RV_ACTION(TrvActionInsertPicture, TrvAction)
public:
    QString DefaultExt = QStringLiteral("bmp");
    bool InsertPicture(richtext::MlrRichView& control, const QString& path);
protected:
    void Run(richtext::MlrRichView& control) override;
};

// The link's text and target.
class TrvHyperlinkForm : public QDialog {
    Q_OBJECT
public:
    explicit TrvHyperlinkForm(QWidget* parent = nullptr);
    QLineEdit* txtText;
    QLineEdit* txtTarget;
};

// Inserts a link, or changes the one at the caret: the selection's text (a space when
// there is none) becomes a run of the link style targeting what the form gives. The
// program's own hyperlink window comes in through OnHyperlinkForm; unset, the standard
// form asks. Items that carry their link themselves (not a text run) come in through the
// two item hooks: when OnGetHyperlinkTargetFromItem takes the item at the caret, the form
// edits its target and OnApplyHyperlinkToItem gives the item the answer.
class TrvActionInsertHyperlink : public TrvAction {
    Q_OBJECT MLR_RV_ACTION(TrvActionInsertHyperlink, TrvAction)
public:
    // insertNew: no link at the caret yet; true to go ahead with text and target.
    std::function<bool(bool insertNew, QString& text, QString& target)> OnHyperlinkForm;
    // True when the item is one of the hook's: target is then its link (empty: none).
    std::function<bool(richtext::MlrRichView& control, const richtext::RichItemRef& item, QString& target)> OnGetHyperlinkTargetFromItem;
    // Gives the item (one OnGetHyperlinkTargetFromItem took) the target; empty removes it.
    std::function<void(richtext::MlrRichView& control, const richtext::RichItemRef& item, const QString& target)> OnApplyHyperlinkToItem;
    // The character style template a new or changed link's text gets (empty, or a name the
    // control's templates lack: the pack's own blue underlined link style).
    QString StyleTemplateName;
    bool ApplyLink(richtext::MlrRichView& control, const QString& text, const QString& target);
protected:
    void Run(richtext::MlrRichView& control) override;
private:
    // The standard form on text and target; true when the user went ahead.
    bool RunStandardForm(QString& text, QString& target, richtext::MlrRichView& control);
};

} // namespace mlr::richactions
