#pragma once
// What the content editor (TwinEditorPopup) decides, without its widgets: where its
// document comes from and goes to, how a typed font size reads, how many spelling
// suggestions the pop-up menu shows, and what a close does.
//
// The document is a file in the native format or a stream (a byte array the caller
// owns), one or the other. A file is written through a temporary file that replaces it
// only once it is whole, so a failed write leaves the old file as it was.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class TwinEditorPopupModel {
public:
    // One or the other: setting one clears the other.
    void SetDocumentFile(const QString& aFile);
    void SetDocumentStream(QByteArray* aStream);
    const QString& DocumentFile() const { return FDocumentFile; }
    QByteArray* DocumentStream() const { return FDocumentStream; }

    // What to load: the file when it is given and exists, else the stream (empty for
    // none). False, with the reason, when the file exists but can't be read.
    bool ReadDocument(QByteArray& aBytes, QString& anError) const;
    // OK: the whole document to the file, else into the stream (emptied first). False,
    // with the reason, when the file could not be written.
    bool WriteDocument(const QByteArray& aBytes, QString& anError) const;

    // The font size box's text in half points: a decimal number ("10.5"), doubled and
    // rounded; a text that is no number counts as -1. Below 1 the size is refused.
    static int HalfPointsOf(const QString& aText);
    // The suggestions the spelling menu shows: more than ten are cut to the first nine.
    static QStringList ShownSuggestions(const QStringList& aSuggestions);

    enum class CloseStep { Close, SaveAndClose, Stay };
    // OK saves and closes; another close of a modified document asks (aAsk answers
    // mrYes, mrNo or mrCancel): Yes saves and closes, No closes, Cancel stays.
    static CloseStep OnClose(bool isOk, bool isModified, const std::function<int()>& aAsk);
    // The question of a close of a modified document.
    static QString SaveQuestion();

private:
    QString FDocumentFile;
    QByteArray* FDocumentStream = nullptr;
};
