#pragma once
// The "word" build: the merged report paginated once (so the table of contents gets its
// page numbers; the word processor lays the file out again itself) and written with its
// headers and footers as one DOCX file or one RTF file.
//
// The output's extension chooses the format: a file named ".rtf" is RTF and one named
// ".docx" is DOCX (letters A to Z in any case), whatever GenerateRTFFormat says, so no
// reader ever gets one format under the other's name; a name with any other extension
// takes GenerateRTFFormat. A build that names no output gets the default name with ".rtf"
// in place of the template's extension when it asks for RTF.
//
// Fields: NUMPAGES holds the page count of the pagination; a header's or footer's PAGE
// the page that part first stands on (the first page's, the even pages' 2, the default
// one the first page left to it), a PAGE in the text 1. Word and LibreOffice compute them
// again; a reader that doesn't shows these.
//
// A word processor shows a first-page or even-page header only together with the footer
// of the same kind, so the title-page flag is on when the header set or the footer set
// has a first page of its own, the facing-pages flag when either has even pages of its
// own; the other set then repeats its default there.
//
// Bookmarks, links to them and the table of contents' PAGEREF fields all name a topic
// in Word's form (WordBookmarkName), so the fields find their bookmarks.
//
// The file is written beside the output and renamed over it once whole: a failed write
// leaves an earlier output as it was.

#include "libs/generation/report/TMlrGeneratorBaseReport.h"

class TMlrGeneratorWord : public TMlrGeneratorBaseReport {
public:
    TMlrGeneratorWord();
    ~TMlrGeneratorWord() override;

    QString Kind() const override { return QStringLiteral("word"); }
    // The report settings, then GenerateRTFFormat.
    static void AddWordVariables(TMlrTemplateVariableInfoArray& aVariableList);
    void AddCustomVariables(TMlrTemplateVariableInfoArray& aVariableList) const override { AddWordVariables(aVariableList); }

    bool Compile(const QString& aFileName, const QString& aTemplatePath) override;
    using TMlrGeneratorBaseReport::Compile;

protected:
    bool DoBeforeCompile() override;
    bool DoFinishReport() override;

private:
    // Whether the build asks for RTF (GenerateRTFFormat).
    bool SettingAsksRtf();
    // Whether the output is the default one of a build that names none.
    bool OutputIsDefault();
    bool FOutputNamed = false; // the caller named the output file
    // Writes the report view's document; false, with the system's reason, when the file
    // couldn't be written.
    bool WriteDocument(bool asRtf, QString& aReason);
};

// The class of "word" builds.
std::unique_ptr<TMlrGeneratorBase> WordGeneratorClass();
