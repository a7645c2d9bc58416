#pragma once
// Topic contents written through the rich-text model and the editor's own items, as the
// topic editor would store them: paragraphs in the built-in "Normal" and "heading n"
// templates, bold and code runs, topic links, lists, tables, library pictures, variables,
// HTML code, image maps and conditional markers. The sample project and the program's own
// manual are both written with it.
#include "libs/platform/richtext/RichDocument.h"
#include "libs/platform/richtext/RichStyle.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>
#include <functional>
#include <map>
#include <vector>

namespace mlr::sample {

// The library items of a project being written, by caption.
struct SampleLibrary {
    std::map<QString, QString> ids;
    // Raises mlr::Exception for a caption the library doesn't have.
    QString Id(const QString& aCaption) const;

    // A new item of the kind and source (TMlrLibraryItemKind, TMlrLibraryItemSource) under
    // the folder (none: the library's top), kept under its caption.
    QString CreateItem(int aKind, int aSource, const QString& aCaption, const QString& aFolder);
    QString CreateFolder(const QString& aCaption);
    // A picture (or image map) embedded as PNG.
    QString WritePicture(const QString& aCaption, const QImage& anImage, const QString& aFolder, int aKind);
};

// A topic link: "topiclink", the topic id, the anchor ('' for the top) and an empty field.
QString TopicLink(const QString& aTopicId, const QString& anAnchor = QString());

// The keyword at the end of a "/"-separated path, made (with its ancestors) when missing.
QString KeywordAtPath(const QString& aPath);

// One topic's document.
class ContentWriter {
public:
    explicit ContentWriter(const SampleLibrary& aLibrary);

    // A paragraph of the bulleted or the numbered list, at a level from 0.
    void ListItem(bool aNumbered, int aLevel, const QString& aText);
    // Levels 1 to 3; an anchor makes a checkpoint other topics can link to.
    void Heading(int aLevel, const QString& aText, const QString& anAnchor = QString());
    void Paragraph(const QString& aText = QString());
    void Text(const QString& aText, bool bold = false);
    // A run in a fixed-pitch font: commands, file names, keys.
    void Code(const QString& aText);
    void Link(const QString& aText, const QString& aTarget);
    // A variable shows its caption; a target makes it a hyperlink.
    void Variable(const QString& aCaption, const QString& aTarget = QString());
    void HtmlCode(const QString& aCaption);
    void ImageMap(const QString& aCaption);
    void Picture(const QString& aCaption, const QString& anAltText);
    void Condition(const QString& anOperation, const QString& aCondition = QString());
    // A table with a bold first row; the cursor goes on after it.
    void Table(const std::vector<QStringList>& aRows);
    // A table whose cells aCell writes (row, column) with the calls above that write runs
    // (Text, Code, Link, Variable ...): they go into that cell.
    void Table(int aRows, int aColumns, const std::function<void(int aRow, int aColumn)>& aCell);

    QByteArray Stream();

private:
    int Template(const QString& aName) const;
    void Put(const mlr::richtext::RichItem& anItem, bool aNewParagraph);

    const SampleLibrary& FLibrary;
    mlr::richtext::RichStyle FStyle;
    QTextDocument FDoc;
    QTextCursor FCursor;
    int FNormalPara = 0, FNormalText = 0, FBoldText = 0, FCodeText = 0, FLinkText = 0, FBullets = -1, FNumbers = -1;
    int FHeadingPara[4] = {0, 0, 0, 0}, FHeadingText[4] = {0, 0, 0, 0};
    bool FAfterTable = false;
    QTextCursor* FCell = nullptr; // the cell being written
    bool FCellStarted = false;
};

} // namespace mlr::sample
