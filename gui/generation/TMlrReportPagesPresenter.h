#pragma once
// The report template pages of the template editor without widgets: page size and margins,
// the cover page, headers and footers, and the text layout of the table-of-contents and
// topic-title levels, all on the editor presenter's TMlrReportTemplate. Every change sets
// the editor's modified flag; nothing is written before the editor saves. A template that
// can't be edited (a standard one) takes no change at all.
//
// The content editor on a part document and the text layout dialog go through seams: the
// window fills them with its windows, tests with their answers.
#include "gui/generation/TMlrReportPreviewLine.h"
#include "gui/generation/TMlrTemplateEditorPresenter.h"

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <vector>

// The numbers of "Page settings" (the presenter keeps a table in this order).
enum class TMlrReportPageValue { PaperWidth, PaperHeight, MarginTop, MarginBottom, MarginLeft, MarginRight, HeaderFromTop, FooterFromBottom };
// Header or footer, and which of its documents.
enum class TMlrReportPart { Header, Footer };
enum class TMlrReportPartCase { Default, FirstPage, EvenPages };

class TMlrReportPagesPresenter {
public:
    explicit TMlrReportPagesPresenter(TMlrTemplateEditorPresenter& anEditor);

    // The content editor on a document stream, not in snippet mode: a modal result; on OK
    // the stream holds the edited document.
    std::function<int(QByteArray& aDocument)> EditDocument;
    // The text layout dialog on a level: a modal result; on OK the level holds the edit.
    std::function<int(TMlrReportTemplateFontInfo& aFontInfo, TTextLayoutMode aMode)> EditTextLayout;

    bool Editable() const { return FEditor.Editable(); }
    TMlrReportTemplate& Model() { return FEditor.ReportTemplate(); }

    // --- Page settings ----------------------------------------------------------------------
    // The names of the paper sizes in their order, "Custom" last.
    static const QStringList& PaperSizeNames();
    // The entry of the model's size; the last ("Custom") for an empty or unknown name.
    int PaperSizeIndex() const;
    void SetPaperSizeIndex(int anIndex);
    // The custom width and height can be edited exactly while "Custom" is chosen.
    bool CustomSizeEnabled() const;
    double PageValue(TMlrReportPageValue aValue) const;
    // Negative values are taken as 0.
    void SetPageValue(TMlrReportPageValue aValue, double aNumber);
    bool Landscape() const;
    void SetLandscape(bool aValue);

    // --- Cover, headers and footers ------------------------------------------------------------
    void EditCover();
    // The "Specific ..." boxes: checked while the case has its own document.
    bool Specific(TMlrReportPart aPart, TMlrReportPartCase aCase) const;
    void SetSpecific(TMlrReportPart aPart, TMlrReportPartCase aCase, bool aChecked);
    QByteArray& Document(TMlrReportPart aPart, TMlrReportPartCase aCase);
    void EditPart(TMlrReportPart aPart, TMlrReportPartCase aCase);
    void ClearPart(TMlrReportPart aPart, TMlrReportPartCase aCase);

    // --- Levels ---------------------------------------------------------------------------------
    std::vector<TMlrReportPreviewLine> PreviewLines(TTextLayoutMode aMode) const;
    // A click on a preview line: the level of the tag (0 to 8, else ignored) in the text
    // layout dialog; true when it was changed.
    bool EditLevel(TTextLayoutMode aMode, int aTag);

private:
    TMlrReportTemplateHeadersFootersInfo& Part(TMlrReportPart aPart);
    const TMlrReportTemplateHeadersFootersInfo& Part(TMlrReportPart aPart) const;
    // Runs the content editor on the stream; an OK marks the template modified.
    void Edit(QByteArray& aDocument);
    void Changed() { FEditor.SetModified(); }

    TMlrTemplateEditorPresenter& FEditor;
};
