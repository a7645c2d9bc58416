#pragma once
// The sample manual: the user guide of an invented small-business accounting program,
// "Harbor Ledger", written into a new project file through the program's own content
// objects and the real project server. It gives the console build and the generators a
// realistic project to work on: a topic tree several levels deep with help ids and help
// contexts, keywords, a library of pictures, variables and HTML code, custom tags on topics
// and builds, and one build of every kind.
//
// Every normal topic has contents in the editor's native stream (SampleManualContents.cpp):
// headings in the "heading 1" and "heading 2" templates, paragraphs with variables (one of
// them a link to a topic) and topic links with and without an anchor, tables, the library
// pictures, an image map, HTML code and a section that only the PDF and Word builds keep.

#include <QString>
#include <QStringList>
#include <vector>

namespace mlr::sample {

struct SampleTopic {
    int depth = 0;         // 0 for a chapter right under the project topic
    const char* caption = "";
    const char* helpId = "";
    int helpContext = 0;
    const char* keywords = ""; // ";" between keywords, "/" between the levels of one
    const char* tags = "";     // ";" between tag names
    int kind = 0;              // TMlrTopicKind
    int visibility = 0;        // TMlrTopicVisibility
    const char* urlLink = "";
};

struct SampleBuild {
    const char* kind;
    const char* name;
    const char* tags; // ";" between tag names
    const char* templateName = ""; // empty: the kind's default template
    const char* output = "";       // empty: the default output folder; relative: beside the project
};

// The outline in reading order.
const std::vector<SampleTopic>& SampleTopics();
// One per build kind, in the order the builds are listed.
const std::vector<SampleBuild>& SampleBuilds();
// The custom tags of the project.
QStringList SampleTags();

struct SampleLibrary;
// Writes the contents of the normal topics (ids in outline order).
void WriteTopicContents(const SampleLibrary& aLibrary, const QStringList& aTopicIds);

// Creates the project file (which must not exist yet) and saves and closes it. Needs the
// data modules and the global content objects. Raises mlr::Exception when any step does
// not give what it should; the half-made file is then left to the caller.
void WriteSampleProject(const QString& aFileName);

} // namespace mlr::sample
