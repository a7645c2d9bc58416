#pragma once
// Loading a source file into a temporary editor for the document importers: through the
// editor's own InsertFile, except that a Word document is converted to RTF by LibreOffice
// here, so that a missing, failing or hanging LibreOffice is an error with its reason and
// never a document of the Word file's bytes read as text.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

class QObject;
namespace mlr::richtext {
class MlrRichDocument;
struct RichItem;
}

// Extensions, lower-cased and with their dot, that only LibreOffice can read.
bool MlrImportIsWordExtension(const QString& anExtension);

// The Word documents among the files.
QStringList MlrImportWordFiles(const QStringList& aFiles);
// Converts the Word documents ahead, in one LibreOffice run for all of them (see
// TMlrOfficeConverter::ConvertAhead; aStop ends it): the import run calls it before its
// files, on a worker.
void MlrImportConvertAhead(const QStringList& aFiles, const std::atomic<bool>* aStop = nullptr);

// Makes a temporary editor read the links of a document as an import keeps them
// (MlrImportDocumentLinks, against the document's folder).
void MlrImportPrepareEditor(QObject* anEditor, const QString& aFileName);

// Inserts the file at the editor's caret; false with aReason (for the user) when it
// couldn't be read.
bool MlrImportLoadFile(QObject* anEditor, const QString& aFileName, QString& aReason);

// A heading as a topic's caption: blanks simplified, without the permalink mark that
// documentation tools end headings with ("¶", or "#" after a blank).
QString MlrImportCaption(const QString& aHeading);
// The caption of a topic made of a whole file: a page's title, else its first heading,
// else (and for every other kind of file) the file's name.
QString MlrImportCaptionOf(const QString& aFileName);

// One topic of the whole file: a topic under the project topic captioned as above, made current before loading (so that links to anchors of the same page point at
// it), its content the loaded document. The temporary editor goes on every path; a file
// that can't be read leaves no topic and gives false with the message for the user.
bool MlrImportAsOneTopic(const QString& aFileName, QString& anError);

// The document positions aStart to aEnd (end excluded) alone, as a native stream with the
// view's styles: the content of one topic cut out of a loaded file.
QByteArray MlrImportStreamOf(mlr::richtext::MlrRichDocument& aView, int aStart, int aEnd);

// Stores the positions aStart to aEnd of the view (aEnd -1: the whole document) as the
// topic's content, every importer's only way of storing one. The stream is read back
// first: content the stream can't hold or its reader refuses is stored as its plain text
// instead, never as a stream the editor and the builds can't open, and a warning naming
// the topic is kept for the end of the run (MlrImportTakeWarnings).
void MlrImportStoreContent(const QString& aTopicId, mlr::richtext::MlrRichDocument& aView, int aStart = 0, int aEnd = -1);
void MlrImportStoreContent(const QString& aTopicId, QObject* anEditor);
// Edits the items of a stored topic content in a temporary editor: aChange edits an item
// and says whether it did; when any did, the content is stored again as above.
void MlrImportRewriteItems(const QString& aTopicId, const QByteArray& aStream,
                           const std::function<bool(mlr::richtext::RichItem& anItem)>& aChange);

// The keyword at the end of a path of captions (each below the one before, under the
// project keyword), made where missing, associated with the topics; empty captions end the
// path. Its id; empty when none could be made.
QString MlrImportKeyword(const QStringList& aPath, const QStringList& aTopicIds);

// The warnings since the last call, emptied.
QStringList MlrImportTakeWarnings();
