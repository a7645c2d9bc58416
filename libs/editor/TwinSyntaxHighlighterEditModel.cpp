/*
 * Holds the editable colours and font styles of the syntax highlighters behind a settings dialog.
 * Load builds one style per available highlighter, the selected language and attribute then decide
 * what Values reads and Change writes, and Save stores the changed languages as .ini files in the
 * user folder. Selections and the list of changed languages are indexes into the loaded list, so
 * Load resets them together with it. Edits stay in memory until they are saved, and questions and
 * errors go out through the notify callback, which may be unset.
 */
#include "libs/editor/TwinSyntaxHighlighterEditModel.h"

#include "libs/core/IMlrCliServiceSyntaxHighlighter.h"
#include "libs/common/MlrException.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

const char* const TwinSyntaxHighlighterEditModel::kAskSave =
    QT_TRANSLATE_NOOP("TwinSyntaxHighlighterEdit", "Some syntax highlighters have been modified. Do you want to save the modifications ?");
const char* const TwinSyntaxHighlighterEditModel::kSaveFailed =
    QT_TRANSLATE_NOOP("TwinSyntaxHighlighterEdit", "The syntax highlighter settings couldn't be saved: %1");

namespace {

// The context must equal the one in the QT_TRANSLATE_NOOP marks above, or the lookup finds nothing
// and returns the English text.
QString Tr(const char* aText) { return QCoreApplication::translate("TwinSyntaxHighlighterEdit", aText); }

// Change makes the opposite conversion; a new attribute value has to be added in both places.
TMlrSyntaxAttributeValues ValuesOf(const TMlrSyntaxAttribute& a)
{
    return {SyntaxColorValue(a.Foreground), SyntaxColorValue(a.Background), a.Bold, a.Italic, a.Underline, a.StrikeOut};
}

} // namespace

TwinSyntaxHighlighterEditModel::TwinSyntaxHighlighterEditModel(IMlrCliServiceSyntaxHighlighter& aHighlighters, TFolder aUserFolder,
                                                               TFolder aSystemFolder, TNotify aNotify)
    : FHighlighters(aHighlighters), FUserFolder(std::move(aUserFolder)), FSystemFolder(std::move(aSystemFolder)),
      FNotify(std::move(aNotify))
{
}

void TwinSyntaxHighlighterEditModel::Load()
{
    FLanguages.clear();
    FUpdated.clear();
    FLanguage = FAttribute = -1;
    // The folders are asked for on each load, the user folder ahead of the system one; an unset
    // callback gives an empty path.
    const QStringList folders = {FUserFolder ? FUserFolder() : QString(), FSystemFolder ? FSystemFolder() : QString()};
    QStringList errors;
    for (const TMlrSyntaxHighlighterClass& h : FHighlighters.GetAvailableHighlighters()) {
        TLanguage language{h.Name, h.FriendlyName, TMlrSyntaxStyle()};
        try {
            language.Style = FHighlighters.CreateHighlighter(h.Name);
            // A file that can't be read leaves the built-in colours: LoadFromFile reads the
            // whole file before it changes an attribute.
            language.Style.LoadFromFolders(h.Name, folders);
        } catch (const mlr::Exception& e) {
            errors << e.Message();
        }
        // Added after a failure too, so one broken settings file doesn't remove its language from
        // the list. The messages are gathered and shown once, after the loop.
        FLanguages << language;
    }
    if (!errors.isEmpty() && FNotify)
        FNotify(errors.join(QLatin1Char('\n')), mtError, MlrButton(mbOK));
}

QStringList TwinSyntaxHighlighterEditModel::Languages() const
{
    QStringList names;
    for (const TLanguage& l : FLanguages)
        names << l.FriendlyName;
    return names;
}

void TwinSyntaxHighlighterEditModel::SelectLanguage(int anIndex)
{
    FLanguage = anIndex >= 0 && anIndex < FLanguages.size() ? anIndex : -1;
    // The attribute index belongs to the previous language's list, so it can't survive a change of
    // language, nor selecting the same one again.
    FAttribute = -1;
}

QStringList TwinSyntaxHighlighterEditModel::Attributes() const
{
    return FLanguage >= 0 ? FLanguages[FLanguage].Style.AttributeNames() : QStringList();
}

void TwinSyntaxHighlighterEditModel::SelectAttribute(int anIndex)
{
    // Without a language Attributes is empty, so every index ends as -1.
    FAttribute = anIndex >= 0 && anIndex < Attributes().size() ? anIndex : -1;
}

bool TwinSyntaxHighlighterEditModel::HasAttribute() const { return FLanguage >= 0 && FAttribute >= 0; }

TMlrSyntaxAttributeValues TwinSyntaxHighlighterEditModel::Values() const
{
    if (!HasAttribute())
        return {};
    const TMlrSyntaxStyle& style = FLanguages[FLanguage].Style;
    return ValuesOf(style.Attribute(style.AttributeNames().at(FAttribute)));
}

void TwinSyntaxHighlighterEditModel::Change(const TMlrSyntaxAttributeValues& aValues)
{
    if (!HasAttribute())
        return;
    TMlrSyntaxStyle& style = FLanguages[FLanguage].Style;
    const QString name = style.AttributeNames().at(FAttribute);
    // Starts from the stored attribute so that anything it holds beyond these six values is kept.
    TMlrSyntaxAttribute a = style.Attribute(name);
    a.Foreground = SyntaxColorFromValue(aValues.Foreground);
    a.Background = SyntaxColorFromValue(aValues.Background);
    a.Bold = aValues.Bold;
    a.Italic = aValues.Italic;
    a.Underline = aValues.Underline;
    a.StrikeOut = aValues.StrikeOut;
    style.SetAttribute(name, a);
    // Each language is listed once, in the order of first change: editing language 2, then 0, then
    // 2 again gives 2, 0. Setting equal values marks it as well.
    if (!FUpdated.contains(FLanguage))
        FUpdated << FLanguage;
}

QStringList TwinSyntaxHighlighterEditModel::UpdatedLanguages() const
{
    QStringList names;
    // Gives the internal names, which Save also uses for the file names, not the friendly names
    // that Languages shows.
    for (int i : FUpdated)
        names << FLanguages[i].Name;
    return names;
}

// True means the dialog may close. OK saves without asking; otherwise unsaved changes bring up the
// question, where Yes closes only if saving succeeds, No closes without writing, and Cancel keeps
// the dialog open. With no callback to ask, the answer counts as Cancel, so changes aren't dropped
// silently.
bool TwinSyntaxHighlighterEditModel::CloseQuery(bool anOk)
{
    if (anOk)
        return Save();
    if (!Modified())
        return true;
    const int answer =
        FNotify ? FNotify(Tr(kAskSave), mtWarning, MlrButton(mbYes) | MlrButton(mbNo) | MlrButton(mbCancel)) : int(mrCancel);
    if (answer == mrYes)
        return Save();
    return answer == mrNo;
}

bool TwinSyntaxHighlighterEditModel::Save()
{
    if (!Modified())
        return true;
    const QString folder = FUserFolder ? FUserFolder() : QString();
    try {
        // Thrown so that a missing folder is reported by the same handler as a failed write.
        if (folder.isEmpty() || !QDir().mkpath(folder) || !QFileInfo(folder).isDir())
            throw mlr::EFileError(QStringLiteral("The folder \"%1\" can't be created.").arg(folder));
        // Each file is replaced whole by a complete new one; a language written before a
        // failure stays written and leaves the list, so that a second try writes the rest.
        while (!FUpdated.isEmpty()) {
            const TLanguage& language = FLanguages[FUpdated.first()];
            language.Style.SaveToFile(QDir(folder).filePath(language.Name + QStringLiteral(".ini")));
            // Removed only once the file is written: if the second of three languages fails, the
            // second and third remain listed and Modified stays true.
            FUpdated.removeFirst();
        }
    } catch (const mlr::Exception& e) {
        if (FNotify)
            FNotify(Tr(kSaveFailed).arg(e.Message()), mtError, MlrButton(mbOK));
        return false;
    }
    return true;
}

QString TwinSyntaxHighlighterEditModel::ColorName(int aColor)
{
    // The mask drops everything above the low 24 bits, and padding keeps six digits: 255 gives
    // "#0000FF", -1 gives "#FFFFFF".
    return QLatin1Char('#') + QStringLiteral("%1").arg(aColor & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}
