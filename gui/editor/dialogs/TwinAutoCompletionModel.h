#pragma once
// What the auto-completion pop-up shows and answers, without its widgets.
//
// The word typed in the editor chooses the mode: a leading "!" (taken off) the library
// items, a word of 6 characters or more that starts with an internet scheme
// ("http://", "https://", "ftp://", "ftps://", "sftp://", "mailto://", case ignored)
// the one hyperlink row, anything else the topics. The rows of the mode are read once per
// opening (topics in tree order without the project topic; library items by caption, as
// the library gives them); the filter keeps the rows whose caption contains its text,
// case ignored. The text is matched as it stands: "%" and "_" are plain characters. The
// hyperlink row always passes, and its caption follows the filter text.
//
// The selection is an index into the rows that pass; a new filter selects the first.
#include "gui/editor/dialogs/IMlrTopicEditorWindows.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QObject;

// Called with the window and the chosen entry.
using TwinAutoCompletionDone = std::function<void(QObject* aSender, const TwinAutoCompletionAction& anAction)>;

class TwinAutoCompletionModel {
public:
    struct Row {
        QString Id;
        QString Caption;
    };

    // The fixed id of the hyperlink row.
    static const QString& HyperlinkEntryId();
    // The mode of a typed word, and the filter text it starts with (the word without a
    // leading "!").
    static TwinAutoCompletionMode ModeOf(const QString& aWord, QString* aFilterText = nullptr);
    static QString CaptionOf(TwinAutoCompletionMode aMode);

    TwinAutoCompletionMode Mode() const { return FMode; }
    void SetMode(TwinAutoCompletionMode aMode) { FMode = aMode; }
    // The window caption of the mode.
    QString Caption() const { return CaptionOf(FMode); }

    // Mode from the word, the mode's rows read again, the filter set to the word's text.
    void Start(const QString& aWord);
    // Reads the rows of the current mode from the project.
    void Fill();
    // Replaces the rows (tests and Fill).
    void SetRows(std::vector<Row> aRows);
    const std::vector<Row>& Rows() const { return FRows; }

    void SetFilter(const QString& aText);
    const QString& FilterText() const { return FFilter; }
    // The rows that pass the filter, in list order.
    const std::vector<Row>& Visible() const { return FVisible; }

    // Index into Visible(); -1 when no row passes.
    int Current() const { return FCurrent; }
    void Select(int anIndex);
    // Down and Up: one row on, wrapping around.
    void SelectNext();
    void SelectPrevious();

    // The entry to hand back: the mode, the selected row's id and, as text, the filter
    // text for a hyperlink or the row's caption otherwise. None without a selected row.
    std::optional<TwinAutoCompletionAction> Accept() const;

private:
    void Refilter();
    static QString HyperlinkCaption(const QString& aText);

    TwinAutoCompletionMode FMode = amInsertTopicLink;
    std::vector<Row> FRows;
    std::vector<Row> FVisible;
    QString FFilter;
    int FCurrent = -1;
};
