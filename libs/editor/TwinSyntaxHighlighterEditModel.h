#pragma once
// The syntax highlighting editor without its widgets: one style per available highlighter,
// made by the highlighter service with that language's own attributes (the user folder's
// "<Name>.ini" applied when it exists, else the system folder's, else the built-in
// colours), the selected language and attribute, the changes and the languages
// they touched (each once, in the order of change), and saving them into the user folder.
//
// Colours are Windows colour values (red in the lowest byte, kSyntaxColorNone for none),
// shown as "#" and six upper-case hexadecimal digits blue, green, red.
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/core/MlrSyntaxStyle.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class IMlrCliServiceSyntaxHighlighter;

struct TMlrSyntaxAttributeValues {
    int Foreground = kSyntaxColorNone;
    int Background = kSyntaxColorNone;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    bool operator==(const TMlrSyntaxAttributeValues&) const = default;
};

class TwinSyntaxHighlighterEditModel {
public:
    using TFolder = std::function<QString()>;
    using TNotify = std::function<int(const QString& aMessage, TMlrMsgDlgType aType, TMlrMsgDlgButtons aButtons)>;

    TwinSyntaxHighlighterEditModel(IMlrCliServiceSyntaxHighlighter& aHighlighters, TFolder aUserFolder, TFolder aSystemFolder,
                                   TNotify aNotify);

    // The window's showing: every language loaded anew, nothing selected, nothing changed.
    // A settings file that can't be read is reported; its language keeps the built-in
    // colours and is not saved unless changed.
    void Load();

    // Friendly names, in the service's order.
    QStringList Languages() const;
    int LanguageIndex() const { return FLanguage; }
    // Selecting a language selects no attribute.
    void SelectLanguage(int anIndex);
    // The selected language's attributes, in the highlighter's order.
    QStringList Attributes() const;
    int AttributeIndex() const { return FAttribute; }
    void SelectAttribute(int anIndex);
    // Whether the style can be edited: a language and an attribute are selected.
    bool HasAttribute() const;
    // The selected attribute's values (defaults when none is selected).
    TMlrSyntaxAttributeValues Values() const;
    // Stores the values in the selected attribute and records its language once; nothing
    // without a selected attribute.
    void Change(const TMlrSyntaxAttributeValues& aValues);

    bool Modified() const { return !FUpdated.isEmpty(); }
    // The language names changed, in the order of change.
    QStringList UpdatedLanguages() const;
    const TMlrSyntaxStyle& Style(int aLanguage) const { return FLanguages[aLanguage].Style; }
    QString LanguageName(int aLanguage) const { return FLanguages[aLanguage].Name; }

    // Whether the window may close: with OK it saves; with Cancel after a change it asks
    // whether to save (Yes saves, No closes, Cancel stays). A failed save stays.
    bool CloseQuery(bool anOk);
    // The user folder made when needed, then each changed language written whole. False,
    // after the message, when something couldn't be written; the changes are kept.
    bool Save();

    static QString ColorName(int aColor);

    static const char* const kAskSave;
    static const char* const kSaveFailed;

private:
    struct TLanguage {
        QString Name;
        QString FriendlyName;
        TMlrSyntaxStyle Style;
    };
    IMlrCliServiceSyntaxHighlighter& FHighlighters;
    TFolder FUserFolder;
    TFolder FSystemFolder;
    TNotify FNotify;
    QList<TLanguage> FLanguages;
    QList<int> FUpdated;
    int FLanguage = -1;
    int FAttribute = -1;
};
