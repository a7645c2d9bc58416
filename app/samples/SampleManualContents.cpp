// The contents of the sample manual's normal topics, written through the rich-text model
// and the editor's own items: headings in the "heading n" templates, paragraphs with
// variables and topic links, tables, library pictures, an image map, HTML code and a
// section only the PDF and Word builds keep.
#include "app/samples/SampleManual.h"
#include "app/samples/ContentWriter.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrTopics.h"
#include "libs/editor/MlrRVItems.h"

namespace mlr::sample {

namespace {

// The contents of one topic. The caption is the page's title in every build, so the text
// starts below it: an introduction with the product
// variables, a details section (the anchor other topics link to), links to its neighbours
// and a closing note that only the printed builds keep; some topics have more.
QByteArray TopicContent(const SampleLibrary& aLibrary, const std::vector<SampleTopic>& aTopics, const QStringList& anIds,
                        int anIndex)
{
    const SampleTopic& t = aTopics[static_cast<size_t>(anIndex)];
    const QString caption = QString::fromUtf8(t.caption);
    const QString helpId = QString::fromUtf8(t.helpId);
    ContentWriter w(aLibrary);
    w.Paragraph(QStringLiteral("This page of the "));
    w.Variable(QStringLiteral("ProductName"));
    w.Text(QStringLiteral(" "));
    w.Variable(QStringLiteral("ProductVersion"));
    w.Text(QStringLiteral(" user guide covers "));
    w.Text(caption.toLower(), true);
    w.Text(QStringLiteral(". Read it from the top, or jump to the details below."));

    if (helpId == QLatin1String("welcome")) {
        w.Paragraph();
        w.Picture(QStringLiteral("Logo"), QStringLiteral("The Harbor Ledger logo"));
        w.Paragraph(QStringLiteral("New to accounting software? Start with "));
        // A variable that is also a link to a topic.
        w.Variable(QStringLiteral("ProductName"), TopicLink(anIds[3]));
        w.Text(QStringLiteral(": the getting-started chapter walks you through your first company file."));
        w.Paragraph(QStringLiteral("In this guide:"));
        w.ListItem(false, 0, QStringLiteral("getting started with your first company file"));
        w.ListItem(false, 0, QStringLiteral("everyday work: invoices, bills and payments"));
        w.ListItem(false, 1, QStringLiteral("with the keyboard shortcuts for each"));
        w.ListItem(false, 0, QStringLiteral("reports, and what to do when something goes wrong"));
        w.Paragraph();
        w.HtmlCode(QStringLiteral("Support box"));
        // A no-break space between two words (as Ctrl+Shift+Space types it), and a note only
        // the web site keeps.
        w.Paragraph(QStringLiteral("Keep fortnightly") + QChar::Nbsp + QStringLiteral("backups of your company file."));
        w.Paragraph();
        w.Condition(QStringLiteral("IF"), QStringLiteral("html"));
        w.Text(QStringLiteral("This online edition is updated with every release."));
        w.Condition(QStringLiteral("END"));
    } else if (helpId == QLatin1String("system-requirements")) {
        w.Table({{QStringLiteral("Component"), QStringLiteral("Minimum"), QStringLiteral("Recommended")},
                 {QStringLiteral("Processor"), QStringLiteral("2 cores, 1.6 GHz"), QStringLiteral("4 cores, 2.5 GHz")},
                 {QStringLiteral("Memory"), QStringLiteral("4 GB"), QStringLiteral("8 GB")},
                 {QStringLiteral("Disk space"), QStringLiteral("1 GB"), QStringLiteral("5 GB for company files")},
                 {QStringLiteral("Display"), QStringLiteral("1280 x 720"), QStringLiteral("1920 x 1080")}});
    } else if (helpId == QLatin1String("main-window-tour")) {
        w.Paragraph(QStringLiteral("Click a part of the window to read about it:"));
        w.Paragraph();
        w.ImageMap(QStringLiteral("Main window map"));
        w.Paragraph();
        w.Picture(QStringLiteral("Main window"), QStringLiteral("The main window"));
    } else if (helpId == QLatin1String("keyboard-shortcuts")) {
        w.Paragraph(QStringLiteral("To change a shortcut:"));
        w.ListItem(true, 0, QStringLiteral("Open the Options window from the File menu."));
        w.ListItem(true, 0, QStringLiteral("Choose Keyboard, then the command to change:"));
        w.ListItem(true, 1, QStringLiteral("type the new keys,"));
        w.ListItem(true, 1, QStringLiteral("or press Delete to remove them."));
        w.ListItem(true, 0, QStringLiteral("Click OK."));
        w.Table({{QStringLiteral("Keys"), QStringLiteral("Command")},
                 {QStringLiteral("Ctrl+N"), QStringLiteral("New invoice")},
                 {QStringLiteral("Ctrl+Shift+B"), QStringLiteral("New bill")},
                 {QStringLiteral("Ctrl+R"), QStringLiteral("Run the last report")},
                 {QStringLiteral("F5"), QStringLiteral("Refresh the ledger")}});
    } else if (helpId == QLatin1String("ts-error-messages") || helpId == QLatin1String("faq")) {
        w.Paragraph(QStringLiteral("Still stuck? "));
        w.HtmlCode(QStringLiteral("Support box"));
        w.Paragraph(QStringLiteral("Tell us how we did: "));
        w.HtmlCode(QStringLiteral("Feedback form"));
    }

    w.Heading(2, QStringLiteral("Details"), QStringLiteral("details"));
    w.Paragraph(QStringLiteral("Questions about this page go to "));
    w.Variable(QStringLiteral("SupportEmail"));
    w.Text(QStringLiteral(" or to the support site at "));
    w.Variable(QStringLiteral("SupportWebsite"));
    w.Text(QStringLiteral("."));

    w.Heading(2, QStringLiteral("See also"));
    w.Paragraph();
    const int count = static_cast<int>(anIds.size());
    bool first = true;
    for (int other : {anIndex - 1, anIndex + 1}) {
        if (other < 0 || other >= count || aTopics[static_cast<size_t>(other)].kind != 0)
            continue;
        if (!first)
            w.Text(QStringLiteral(" | "));
        w.Link(QString::fromUtf8(aTopics[static_cast<size_t>(other)].caption), TopicLink(anIds[other]));
        first = false;
    }
    if (anIndex != 0) {
        w.Text(QStringLiteral(" | "));
        w.Link(QStringLiteral("Contact details"), TopicLink(anIds[0], QStringLiteral("details")));
    }

    w.Paragraph();
    w.Condition(QStringLiteral("IF"), QStringLiteral("PDF,WORD"));
    w.Text(QStringLiteral("You are reading the printed edition of this guide; the online help is always the latest."));
    w.Condition(QStringLiteral("END"));
    return w.Stream();
}

} // namespace

void WriteTopicContents(const SampleLibrary& aLibrary, const QStringList& aTopicIds)
{
    RegisterMlrRVItems();
    const auto& topics = SampleTopics();
    for (int i = 0; i < static_cast<int>(topics.size()); ++i) {
        if (topics[static_cast<size_t>(i)].kind != 0) // link topics have no content
            continue;
        MlrTopics->SetTopicContent(aTopicIds[i], TopicContent(aLibrary, topics, aTopicIds, i));
    }
}

} // namespace mlr::sample
