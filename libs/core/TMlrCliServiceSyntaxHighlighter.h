#pragma once
#include "libs/core/IMlrCliServiceSyntaxHighlighter.h"
#include "libs/core/MlrSyntaxStyle.h"
#include <functional>

namespace mlr::di { class Container; }

// Lexing by GNU source-highlight's language definitions (libs/platform/highlight); the HTML
// and RTF writers and the colour settings are our own (libs/core/MlrSyntaxStyle.h).
class TMlrCliServiceSyntaxHighlighter : public TMlrService, public IMlrCliServiceSyntaxHighlighter {
public:
    using FolderFunc = std::function<QString()>;
    // The user and the program's syntax folders, asked on every highlight.
    TMlrCliServiceSyntaxHighlighter(FolderFunc userFolder, FolderFunc systemFolder);
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceSyntaxHighlighter"); }

    const TMlrSyntaxHighlighterClassArray& GetAvailableHighlighters() override;
    bool HighlightCodeToHTMLStream(const QString& code, const QString& languageCode, QIODevice& stream) override;
    bool HighlightCodeToRTFStream(const QString& code, const QString& languageCode, QIODevice& stream) override;
    TMlrSyntaxStyle CreateHighlighter(const QString& languageName) override;

    // The highlighter of a language with its colours: built-in ones, overridden by its
    // settings file.
    TMlrSyntaxStyle StyleFor(const QString& languageName);

private:
    enum class Format { Html, Rtf };
    bool Highlight(Format format, const QString& code, const QString& languageCode, QIODevice& stream);

    FolderFunc FUserFolder;
    FolderFunc FSystemFolder;
};

void RegisterMlrCliServiceSyntaxHighlighter(mlr::di::Container& c);
