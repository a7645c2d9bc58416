#pragma once
// The "word" build: the merged report paginated once (so the table of contents gets its
// page numbers; the word processor lays the file out again itself) and written with its
// headers and footers as one DOCX file, or RTF when the build's GenerateRTFFormat asks,
// into the output file whatever its extension.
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

#include "generation/report/TMlrGeneratorBaseReport.h"

class TMlrGeneratorWord : public TMlrGeneratorBaseReport {
public:
    TMlrGeneratorWord();
    ~TMlrGeneratorWord() override;

    QString Kind() const override { return QStringLiteral("word"); }
    // The report settings, then GenerateRTFFormat.
    static void AddWordVariables(TMlrTemplateVariableInfoArray& aVariableList);
    void AddCustomVariables(TMlrTemplateVariableInfoArray& aVariableList) const override { AddWordVariables(aVariableList); }

protected:
    bool DoFinishReport() override;

private:
    // Writes the report view's document; false, with the system's reason, when the file
    // couldn't be written.
    bool WriteDocument(bool asRtf, QString& aReason);
};

// The class of "word" builds.
std::unique_ptr<TMlrGeneratorBase> WordGeneratorClass();
