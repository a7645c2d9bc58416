/*
 * Declares the localization service, whose language state is filled by InitLocalizationSystem and
 * read by the query methods.
 */
#pragma once
#include "libs/core/IMlrCliServiceLocalization.h"

#include <memory>

class IMlrCliOptionsSettings;
class IMlrCliServiceEvents;
class QTranslator;
namespace mlr::di { class Container; }

class TMlrCliServiceLocalization : public TMlrService, public IMlrCliServiceLocalization {
public:
    TMlrCliServiceLocalization(std::shared_ptr<IMlrCliOptionsSettings> settings,
                               std::shared_ptr<IMlrCliServiceEvents> events);
    // Defined in the source file because QTranslator is only forward declared here, and unique_ptr
    // needs the complete type to delete it.
    ~TMlrCliServiceLocalization() override;
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceLocalization"); }

    void ClearRibbonCustomCaptionFromRegistry() override;
    int ExtensionToLocale(const QString& code) const override;
    // Gives the primary language id of the loaded translation, or defaultId when none is loaded; a
    // language that is merely stored doesn't count.
    int GetActiveLangId(int defaultId) const override;
    QStringList GetLanguageResourceList() const override;
    QString GetWindowsLocaleName(int lcid, bool native, const QString& code = QString()) const override;
    void InitLocalizationSystem() override;
    bool IsInitialized() const override { return FInitialized; }
    void LocalizeFormsAndModules() override;
    void SaveAppLocaleToRegistry(const QString& code) override;

    // The code stored for this start ("" for none).
    static QString StoredLanguage();
    // The translation file of a language code ("" when there is none).
    static QString TranslationFile(const QString& code);

private:
    std::shared_ptr<IMlrCliOptionsSettings> FSettings;
    std::shared_ptr<IMlrCliServiceEvents> FSvcEvents;
    std::unique_ptr<QTranslator> FTranslator;
    // Empty until a translation file has really been loaded, so it can differ from StoredLanguage.
    QString FLoadedCode;
    bool FInitialized = false;
};

void RegisterMlrCliServiceLocalization(mlr::di::Container& c);
