/*
 * Runs GNU source-highlight over lines of code and turns its formatter callbacks into tokens. The
 * two public entry points, one listing element names and one lexing, load a definition the same
 * way and walk its states to find the names. Lexing registers one collector for each name; all of
 * them share a single pointer to the line being filled, which must be set before a line is
 * highlighted. Failures of the library surface as LexerError.
 */
#include "libs/platform/highlight/SourceLexer.h"

#include <QDir>
#include <QFileInfo>
#include <set>
#include <srchilite/formatter.h>
#include <srchilite/highlightrule.h>
#include <srchilite/highlightstate.h>
#include <srchilite/formattermanager.h>
#include <srchilite/langdefmanager.h>
#include <srchilite/regexrulefactory.h>
#include <srchilite/settings.h>
#include <srchilite/sourcehighlighter.h>

namespace mlr::highlight {
namespace {

// Collects the text of one element into the line being built.
class Collector : public srchilite::Formatter {
public:
    Collector(std::string element, Line*& line) : m_element(std::move(element)), m_line(line) {}
    void format(const std::string& s, const srchilite::FormatterParams*) override
    {
        // With no line set, the text is dropped instead of written through a null pointer.
        if (s.empty() || !m_line)
            return;
        const QString text = QString::fromUtf8(s);
        const QString element = QString::fromStdString(m_element);
        // Adjacent runs of one element become one token: "a" and then " ", both "normal", give the
        // single token "a ".
        if (!m_line->empty() && m_line->back().element == element)
            m_line->back().text += text;
        else
            m_line->push_back({element, text});
    }

private:
    std::string m_element;
    // A reference to the caller's pointer, not a copy: Lex moves all collectors to the next line
    // with one assignment. The pointer variable must outlive the collector.
    Line*& m_line;
};

// Every element a state or its rules name, following the states the rules enter; a state
// reached twice (definitions refer back to their own states) is walked once.
void CollectElements(const srchilite::HighlightStatePtr& state, std::set<unsigned>& walked, QStringList& names)
{
    // The id is recorded before the rules are followed, which ends the recursion on cyclic
    // definitions. A null state, as from a rule that enters none, ends it too.
    if (!state || !walked.insert(state->getId()).second)
        return;
    auto add = [&](const std::string& element) {
        const QString name = QString::fromStdString(element);
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    };
    // Added before the rules' elements, so the start state's default element heads the list.
    add(state->getDefaultElement());
    for (const srchilite::HighlightRulePtr& rule : state->getRuleList()) {
        for (const std::string& element : rule->getElemList())
            add(element);
        CollectElements(rule->getNextState(), walked, names);
    }
}

srchilite::HighlightStatePtr LoadDefinition(srchilite::LangDefManager& manager, const QString& langFile)
{
    // Checked outside the try block, so this LexerError isn't wrapped in the message below.
    if (!HasLanguage(langFile))
        throw LexerError("No language definition " + langFile.toStdString());
    try {
        return manager.getHighlightState(DataFolder().toStdString(), langFile.toStdString());
    } catch (const std::exception& e) {
        throw LexerError(std::string("The language definition can't be used: ") + e.what());
    }
}

} // namespace

QString DataFolder()
{
    return QString::fromStdString(srchilite::Settings::retrieveDataDir());
}

bool HasLanguage(const QString& langFile)
{
    // A name with a slash is refused, so only files directly in the data folder count; isFile also
    // rules out a folder of that name.
    return !langFile.isEmpty() && !langFile.contains(QLatin1Char('/'))
           && QFileInfo(QDir(DataFolder()).filePath(langFile)).isFile();
}

QStringList Elements(const QString& langFile)
{
    // The manager keeps a pointer to the factory, so the factory is declared first and destroyed
    // last.
    srchilite::RegexRuleFactory ruleFactory;
    srchilite::LangDefManager langDefManager(&ruleFactory);
    const srchilite::HighlightStatePtr state = LoadDefinition(langDefManager, langFile);
    std::set<unsigned> walked;
    QStringList names;
    CollectElements(state, walked, names);
    return names;
}

std::vector<Line> Lex(const QString& langFile, const QStringList& lines)
{
    srchilite::RegexRuleFactory ruleFactory;
    srchilite::LangDefManager langDefManager(&ruleFactory);
    const srchilite::HighlightStatePtr state = LoadDefinition(langDefManager, langFile);
    std::vector<Line> result;
    result.reserve(lines.size());
    try {
        srchilite::SourceHighlighter highlighter(state);
        // Declared ahead of the formatters because their collectors refer to this variable.
        Line* current = nullptr;
        // Each element the definition names keeps its name: an element without a
        // formatter would reach the output as plain text.
        srchilite::FormatterManager formatters(srchilite::FormatterPtr(new Collector("normal", current)));
        std::set<unsigned> walked;
        QStringList elements;
        CollectElements(state, walked, elements);
        for (const QString& element : elements)
            formatters.addFormatter(element.toStdString(), srchilite::FormatterPtr(new Collector(element.toStdString(), current)));
        highlighter.setFormatterManager(&formatters);
        // Collector merges runs itself; the library's own merging could hold text back
        // past the end of a line.
        highlighter.setOptimize(false);
        // One highlighter serves all lines: its state at the end of a line is where the next one
        // starts.
        for (const QString& line : lines) {
            // Added even for an empty line, so result[i] belongs to lines[i].
            result.emplace_back();
            current = &result.back();
            highlighter.highlightParagraph(line.toStdString());
            current = nullptr;
        }
    } catch (const std::exception& e) {
        // A failure midway discards the lines already done; the caller gets all lines or an
        // exception.
        throw LexerError(std::string("The language definition can't be used: ") + e.what());
    }
    return result;
}

} // namespace mlr::highlight
