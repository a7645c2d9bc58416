#pragma once
// The program's own user manual as its authors keep it: a tree file (app/manual/tree.txt) and
// one text file per topic (manual/topics/HELPID.txt), read here and written into a project
// through the content objects and the rich-text layer.
//
// tree.txt: "# ..." comments, "title: TEXT" (the project title), then one help id a line,
// indented by two blanks a level.
//
// A topic file: its caption on the first line, then "key: value" lines up to the first
// blank line ("context: N", the help context the program opens the topic with, 1 to 999; "keywords: a; b/c", ";" between keywords
// and "/" between the levels of one), then the body:
//   ## Heading {#anchor}     a "heading 2" (### a "heading 3"), the anchor optional
//   - item, "  - " deeper     a bulleted list; "1. item" a numbered one
//   | a | b |                 a table row, the first row the header; "|---|" rows are skipped
//   ![picture] alt text       a picture of the window named (see ManualPictures.h)
//   !usage [COMMAND]          the program's own usage text of the command (none: the
//                             global one), one fixed-pitch paragraph a line
//   anything else             paragraphs, lines joined, a blank line between paragraphs
// and in running text: **bold**, `code`, [[helpid]] (a link with the topic's caption),
// [[helpid|text]], [[helpid#anchor|text]], [[https://address|text]].
#include <QImage>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace mlr::manual {

struct ManualTopic {
    int depth = 0; // 0 for a chapter right under the project topic
    QString helpId;
    QString caption;
    int helpContext = 0;
    QStringList keywords;
    QString body;
    QString file; // where it came from, for messages
    int bodyLine = 0; // the file's line number of the body's first line
};

struct ManualSource {
    QString title;
    std::vector<ManualTopic> topics;
};

// Reads the tree and every topic file it names. Raises mlr::Exception naming the file and
// line of the first fault: a missing or empty topic file, a help id given twice, a level
// skipped, a topic file the tree doesn't name, a context given twice, a help id that is
// the name of one of the web build's own pages (index, search, keywords, toc, style).
ManualSource ReadManualSource(const QString& aFolder);

// The pictures the body names ("![name]"), in order of first use.
QStringList PicturesNamed(const ManualSource& aSource);

// The commands whose usage the body shows ("!usage build" gives "build", "!usage" ""), in
// order of first use.
QStringList UsagesNamed(const ManualSource& aSource);

// The program's usage texts by command, as "mlr5 [COMMAND] -h" prints them.
using ManualUsages = std::map<QString, QStringList>;

// Writes the manual into a new project file (which must not exist yet) and saves and
// closes it, with the pictures and usage texts given (a named picture that is missing is
// shown by its alt text alone; a missing usage text is an error). Needs the data modules and the global content objects. Raises
// mlr::Exception for a link to a help id or an anchor the manual doesn't have.
void WriteManualProject(const QString& aFileName, const ManualSource& aSource, const std::map<QString, QImage>& aPictures,
                        const ManualUsages& aUsages);

} // namespace mlr::manual
