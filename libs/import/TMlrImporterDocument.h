#pragma once
// A document made into topics: one topic of the whole file, or with Split one topic per
// section between headings. A heading is a paragraph whose key (its paragraph's outline
// level, or its first item's font size in whole points, by SplitMode) equals one of
// SplitLevels (first entry = top level); the heading text becomes the caption, the text up
// to the next heading the content, and what precedes the first heading is not imported.
//
// The file is read as the editor reads it (MlrImportLoad.h): RTF, the program's native
// stream (.rvf), HTML, text and Word documents through LibreOffice.
#include "libs/import/TMlrImporterBase.h"

#include <QString>
#include <memory>
#include <vector>

namespace mlr::richtext {
class MlrRichDocument;
}

enum TMlrImporterDocumentSplitMode { smFontSize = 0, smOutlineLevel = 1 };

struct TMlrImporterDocumentSplitLevel {
    int FontSize = 0;     // points
    int OutlineLevel = 0; // 1 to 9
    bool operator==(const TMlrImporterDocumentSplitLevel&) const = default;
};

// One section of a split: the items FSelStart to FSelEnd of the loaded document (the
// offsets inside those items), below a heading of SplitLevels[FLevel].
class TMlrImporterDocumentSection {
public:
    int FLevel = 0;
    int FOffsetStart = 0;
    int FOffsetEnd = 0;
    int FSelStart = 0;
    int FSelEnd = 0;
    QString FTitle;
    QString FTopicId;
    // The item that opens the heading: an anchor on the heading belongs to this section.
    int FHeadingItem = 0;
};

class TMlrImporterDocument : public TMlrImporterBase {
public:
    explicit TMlrImporterDocument(const QString& aFileName);
    ~TMlrImporterDocument() override;

    bool Split() const { return FSplit; }
    void SetSplit(bool aValue) { FSplit = aValue; }
    TMlrImporterDocumentSplitMode SplitMode() const { return FSplitMode; }
    void SetSplitMode(TMlrImporterDocumentSplitMode aValue) { FSplitMode = aValue; }
    const std::vector<TMlrImporterDocumentSplitLevel>& SplitLevels() const { return FSplitLevels; }
    void SetSplitLevels(std::vector<TMlrImporterDocumentSplitLevel> aValue) { FSplitLevels = std::move(aValue); }
    // The sections of the last split, in document order.
    const std::vector<std::unique_ptr<TMlrImporterDocumentSection>>& Sections() const { return FSections; }

    // The nine levels a new importer starts with: font sizes 20 to 12, outline levels 1 to 9.
    static std::vector<TMlrImporterDocumentSplitLevel> DefaultSplitLevels();
    // The sections of a loaded document (the backward walk over its items).
    static std::vector<std::unique_ptr<TMlrImporterDocumentSection>> FindSections(
        mlr::richtext::MlrRichDocument& aView, TMlrImporterDocumentSplitMode aMode,
        const std::vector<TMlrImporterDocumentSplitLevel>& aLevels);

protected:
    bool DoImport() override;

private:
    bool DoSplit(mlr::richtext::MlrRichDocument& aView, const QString& aLoadTopic);

    std::vector<std::unique_ptr<TMlrImporterDocumentSection>> FSections;
    bool FSplit = false;
    std::vector<TMlrImporterDocumentSplitLevel> FSplitLevels;
    TMlrImporterDocumentSplitMode FSplitMode = smOutlineLevel;
};
