// bench_autocompletion: the auto-completion pop-up's filter as the author types, over
// 20,000 topic captions: the model's filter alone, then the window's list shown again
// after each keystroke (the cost the author waits for). Prints the time per keystroke.
#include "gui/editor/dialogs/TwinAutoCompletion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTreeWidget>
#include <cstdio>

namespace {

// Builds a synthetic caption list and times the same ten typed texts twice: first as bare
// SetFilter calls on a model, then as text set in the filter box of a shown window. Both passes
// get equal rows, so the gap between the two averages is what the widgets and their event handling
// add. The result is printed for reading; no limit is checked.
const char* const kWords[] = {"Ledger", "Invoice", "Account", "Balance", "Payment", "Customer", "Vendor", "Report",
                              "Company", "Tax", "Bank", "Journal", "Entry", "Period", "Budget", "Asset"};

// The index makes each row distinct and the result repeatable: i = 17 gives ID00000017 and
// "Invoice Invoice 17", since 17 % 16 and 17 / 16 are both 1.
std::vector<TwinAutoCompletionModel::Row> Rows(int aCount)
{
    std::vector<TwinAutoCompletionModel::Row> rows;
    rows.reserve(static_cast<size_t>(aCount));
    for (int i = 0; i < aCount; ++i)
        rows.push_back({QStringLiteral("ID%1").arg(i, 8, 10, QLatin1Char('0')),
                        QStringLiteral("%1 %2 %3").arg(QLatin1String(kWords[i % 16]), QLatin1String(kWords[(i / 16) % 16])).arg(i)});
    return rows;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr int kTopics = 20000;
    const QStringList typed = {"", "i", "in", "inv", "invo", "invoi", "invoic", "invoice", "invoice ", "invoice b"};

    TwinAutoCompletionModel model;
    model.SetRows(Rows(kTopics));
    QElapsedTimer t;
    t.start();
    constexpr int kRounds = 20;
    size_t shown = 0;
    for (int r = 0; r < kRounds; ++r)
        for (const QString& text : typed) {
            model.SetFilter(text);
            shown += model.Visible().size();
        }
    // Nanoseconds become milliseconds, then are shared among 20 rounds of 10 texts, so 200 calls.
    const double modelMs = double(t.nsecsElapsed()) / 1e6 / (kRounds * typed.size());

    TwinAutoCompletion window;
    window.model.SetRows(Rows(kTopics));
    window.show();
    QCoreApplication::processEvents();
    t.restart();
    for (const QString& text : typed) {
        window.edFilter->setText(text);
        QCoreApplication::processEvents();
    }
    const double windowMs = double(t.nsecsElapsed()) / 1e6 / typed.size();

    std::printf("auto-completion filter over %d topics: model %.2f ms per keystroke, window %.2f ms per keystroke"
                " (%zu rows passed in all, %d rows shown last)\n",
                kTopics, modelMs, windowMs, shown, window.grdItems->topLevelItemCount());
    return 0;
}
