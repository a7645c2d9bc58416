/*
 * Finds, loads and stores the program's interface language. InitLocalizationSystem reads the
 * stored code, looks for its translation file and installs it; FLoadedCode then tells
 * GetActiveLangId which language is in use. SaveAppLocaleToRegistry only stores a choice, which
 * the next InitLocalizationSystem picks up. Codes pass IsLanguageCode before they become part of a
 * file name.
 */
#include "libs/core/TMlrCliServiceLocalization.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/core/MlrStrings.h"
#include "libs/common/MlrRegistry.h"
#include "libs/common/MlrTables.h"
#include "libs/common/MlrUtils.h"
#include "libs/platform/container/MlrContainer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

namespace {

const QString LocalesKey = QStringLiteral("Locales");
const QString LanguageValue = QStringLiteral("Language");
const QString BaseName = QStringLiteral("mlr5_");

QStringList TranslationFolders()
{
    // Paths are joined by plain concatenation, so the program folder has to end with a slash. The
    // order counts: the program folder is searched before "translations/".
    const QString program = mlr::GetProgramFolder();
    return {program, program + QStringLiteral("translations/")};
}

// Language codes as translation files use them: "de", "pt-BR", "sr-Latn-RS".
bool IsLanguageCode(const QString& code)
{
    // Slashes and dots don't match, so a stored value like "../x" can't lead out of the
    // translation folders. An empty code fails too.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8})*$"));
    return re.match(code).hasMatch();
}

void DeleteCaptions(mlr::TMlrRegistry& reg, const QString& section)
{
    for (const QString& name : reg.ValueNames(section))
        if (name.compare(QLatin1String("caption"), Qt::CaseInsensitive) == 0)
            reg.DeleteValue(section, name);
    // Goes down through all the subsections, deleting only the caption values and leaving the
    // other settings.
    for (const QString& sub : reg.SubKeys(section))
        DeleteCaptions(reg, section + QLatin1Char('\\') + sub);
}

} // namespace

TMlrCliServiceLocalization::TMlrCliServiceLocalization(std::shared_ptr<IMlrCliOptionsSettings> settings,
                                                       std::shared_ptr<IMlrCliServiceEvents> events)
    : FSettings(std::move(settings)), FSvcEvents(std::move(events))
{
}

TMlrCliServiceLocalization::~TMlrCliServiceLocalization()
{
    // Qt doesn't own an installed translator, so it is taken out before FTranslator frees it.
    // Without an application object there is nothing to remove it from.
    if (FTranslator && QCoreApplication::instance())
        QCoreApplication::removeTranslator(FTranslator.get());
}

void TMlrCliServiceLocalization::ClearRibbonCustomCaptionFromRegistry()
{
    mlr::TMlrRegistry reg;
    const QString bars = QStringLiteral("Bars");
    if (!reg.SectionExists(bars))
        return;
    DeleteCaptions(reg, bars);
    reg.Sync();
}

int TMlrCliServiceLocalization::ExtensionToLocale(const QString& code) const
{
    if (!IsLanguageCode(code))
        return 0;
    const int lcid = mlr::LocaleNameToLcid(code);
    // A two-letter code names a language without a region, so only the low ten bits, the primary
    // language, are kept: 0x0407 for "de" becomes 7. "pt-BR" keeps its full 0x0416.
    return code.size() == 2 ? (lcid & 0x3FF) : lcid;
}

int TMlrCliServiceLocalization::GetActiveLangId(int defaultId) const
{
    if (FLoadedCode.isEmpty())
        return defaultId;
    const int primary = ExtensionToLocale(FLoadedCode) & 0x3FF;
    // An id of 0 means the code has no known locale, and the caller's default is used.
    return primary ? primary : defaultId;
}

QStringList TMlrCliServiceLocalization::GetLanguageResourceList() const
{
    for (const QString& folder : TranslationFolders()) {
        QStringList codes;
        const QStringList files = QDir(folder).entryList({BaseName + QStringLiteral("*.qm")}, QDir::Files, QDir::Name);
        for (const QString& f : files) {
            // Cuts off the prefix and ".qm": "mlr5_pt-BR.qm" has 13 characters, and 13 - 5 - 3
            // leaves the 5 of "pt-BR".
            const QString code = f.mid(BaseName.size(), f.size() - BaseName.size() - 3);
            if (IsLanguageCode(code))
                codes << code;
        }
        // The first folder with a valid code supplies the whole list; the folders aren't merged.
        if (!codes.isEmpty())
            return codes;
    }
    return {};
}

QString TMlrCliServiceLocalization::GetWindowsLocaleName(int lcid, bool native, const QString& code) const
{
    // A positive lcid takes precedence, and code is used only without one.
    const QString name = lcid > 0 ? mlr::LcidToLocaleName(lcid) : code;
    return mlr::LocaleDisplayName(name, native);
}

QString TMlrCliServiceLocalization::StoredLanguage()
{
    return mlr::TMlrRegistry().ReadString(LocalesKey, LanguageValue).trimmed();
}

QString TMlrCliServiceLocalization::TranslationFile(const QString& code)
{
    if (!IsLanguageCode(code))
        return QString();
    for (const QString& folder : TranslationFolders()) {
        const QString file = folder + BaseName + code + QStringLiteral(".qm");
        if (QFileInfo(file).isFile())
            return file;
    }
    return QString();
}

void TMlrCliServiceLocalization::InitLocalizationSystem()
{
    const QString code = StoredLanguage();
    const QString file = TranslationFile(code);
    if (!file.isEmpty()) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(file)) {
            if (QCoreApplication::instance())
                QCoreApplication::installTranslator(translator.get());
            // Moving the pointer doesn't move the translator, so the installed address stays
            // valid. The code is recorded only after a successful load.
            FTranslator = std::move(translator);
            FLoadedCode = code;
            // Numbers, dates and times follow the language's locale.
            QLocale::setDefault(QLocale(code));
        }
    }
    MlrStrings::SetLanguageAddresses(GetActiveLangId(9));
    // Set even when no translation was found, as running without one is a normal outcome.
    FInitialized = true;
}

void TMlrCliServiceLocalization::LocalizeFormsAndModules()
{
    FSvcEvents->OnLocalizationNeeded().Invoke();
}

void TMlrCliServiceLocalization::SaveAppLocaleToRegistry(const QString& code)
{
    FSettings->SetLanguageChangedSinceLastRun(true);
    mlr::TMlrRegistry reg;
    // An empty choice is stored as a single space, which StoredLanguage trims back to an empty
    // string.
    reg.WriteString(LocalesKey, LanguageValue, code.isEmpty() ? QStringLiteral(" ") : code);
    reg.Sync();
}

void RegisterMlrCliServiceLocalization(mlr::di::Container& c)
{
    c.RegisterType<IMlrCliServiceLocalization>(mlr::di::Lifetime::Singleton, [](mlr::di::Container& c) {
        return std::make_shared<TMlrCliServiceLocalization>(c.Resolve<IMlrCliOptionsSettings>(),
                                                            c.Resolve<IMlrCliServiceEvents>());
    });
}
