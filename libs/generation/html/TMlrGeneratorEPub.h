#pragma once
// The "epub" build: an EPUB book. The template's scripts write the book's files (the
// package, navigation and XHTML pages) through the HTML pipeline, the pages' pictures below
// "OEBPS/" of the output folder; afterwards the cover goes in as a JPEG, the files this run
// produced are zipped into the book ("mimetype" first and stored) and the intermediate files
// are removed.
//
// Only what the run produced is packed: GeneratedFiles and every file under the output
// folder created or changed since the run began (a template may write files by stream), so
// an output folder shared with other files doesn't put them into the book; one warning says
// how many were left out. The book is written fresh under a temporary name beside it and
// renamed over the old one: pages of deleted topics don't linger, and a failed packaging
// leaves the earlier book as it was. Unless KeepTemporaryFiles is set, the output folder
// is a private stage of the run's temporary root and only the book is moved out of it (a
// failed or stopped build leaves the output's folder untouched).
#include "libs/generation/html/TMlrGeneratorBaseScriptHtml.h"

#include <QDateTime>
#include <QSet>
#include <functional>
#include <utility>
#include <vector>

class IMlrCliServiceGraphics;

class TMlrGeneratorEPub : public TMlrGeneratorBaseScriptHtml {
public:
    TMlrGeneratorEPub();
    ~TMlrGeneratorEPub() override;

    using TMlrGeneratorBaseScriptHtml::Compile;
    bool Compile(const QString& aFileName, const QString& aTemplatePath) override;

    void AddCustomVariables(TMlrTemplateVariableInfoArray& aVariableList) const override;
    QString GetHtmlExportPath() const override;
    bool IsXhtmlOutput() const override { return true; }
    // Book readers scale pictures to the page and run no script: a <map> keeps the picture's
    // own pixels, an SVG's areas scale with it.
    bool ImageMapsAsSvg() const override { return true; }

    // A library item's caption made a file name: anything but letters, digits, "-", "_"
    // and inner "." becomes "_"; "cover" when nothing is left.
    static QString SafeFileName(const QString& aCaption);
    // Every paragraph that holds a block (an HTML code item's division, a form) made a
    // division, start and end tag.
    static QString ParagraphsHoldingBlocksAsDivs(const QString& aHtml);
    // The package file with "svg" among the properties of each XHTML item whose page (its
    // href as written, decoded) holds inline SVG by aHoldsSvg.
    static QString ManifestWithSvgProperties(const QString& aPackage, const std::function<bool(const QString&)>& aHoldsSvg);

    // The pieces with the renamed pictures' links and paragraphs fit for XHTML.
    QString GetHtmlPieceFromTopicPart(const QString& aTopicPart) const override;

protected:
    // Work files are kept in the output's folder only when the template says so.
    bool StagesOutput() override { return !GeneratorInfo().GetCustomSettingValue(QStringLiteral("KeepTemporaryFiles")).toBool(); }
    // The first " name=" of an anchor's start tag becomes " id=".
    void AddHtmlPiece(const QString& aKey, QStringView aHtml) override;
    // During the cut every no-break-space reference (with or without ";") becomes U+00A0;
    // XML knows no "&nbsp;". Every other reference stays as written.
    void DoBeforeParseHtml() override;
    void DoAfterParseHtml() override;
    bool DoBeforeCompile() override;
    bool DoAfterCompile() override;
    // Builds the final book from the run's files.
    virtual bool PackageFiles();

    // The files to pack, relative to the output folder with "/", "mimetype" first when it
    // exists; aLeftOut counts the other files found there.
    QStringList FilesToPack(int& aLeftOut);
    // When the running build began (a second early).
    const QDateTime& RunStart() const { return FRunStart; }

private:
    void WriteCover();
    // Every package file among the files to pack marked for its pages' SVG; false when one
    // couldn't be written back.
    bool MarkPagesHoldingSvg(const QStringList& aFiles);
    // Pictures whose names readers want escaped (blanks and the like) get safe names.
    void RenameUnsafePictures();

    IMlrCliServiceGraphics* FSvcGraphics = nullptr;
    std::shared_ptr<IMlrCliServiceGraphics> FGraphicsHolder;
    bool FNbspAsCharacter = false;
    QDateTime FRunStart;
    std::vector<std::pair<QString, QString>> FRenamedPictures;
    QSet<QString> FPages; // the names of the book's pages, lower case
};
