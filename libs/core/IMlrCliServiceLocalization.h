#pragma once
// The user-interface language: which translations exist and which one is active, locale
// names, the language chosen for the next start, and the request to every form, frame
// and module to translate itself.
//
// Translations are Qt .qm files named "mlr5_<code>.qm" (code "de", "fr", "de-AT", ...)
// in the program folder, or, when none is there, in its "translations" sub-folder. The
// language chosen for the next start is kept in the settings file ("Locales" / "Language").
#include "libs/core/MlrService.h"

#include <QString>
#include <QStringList>

class IMlrCliServiceLocalization : public virtual IMlrService {
public:
    // Deletes every value named "caption" (any case) below the settings key "Bars".
    virtual void ClearRibbonCustomCaptionFromRegistry() = 0;
    // The locale id of a language code: the full id for a language-country code, the
    // primary language id for a two-letter code; 0 for an empty or unknown code.
    virtual int ExtensionToLocale(const QString& code) const = 0;
    // The primary language id (7 German, 9 English, 12 French) of the translation loaded
    // at start, or the default when none is loaded.
    virtual int GetActiveLangId(int defaultId) const = 0;
    // The language codes for which a translation file exists.
    virtual QStringList GetLanguageResourceList() const = 0;
    // The locale's display name (language, then the country in parentheses), in its own
    // language when `native` is set, else in English. A locale id of 0 uses `code`.
    virtual QString GetWindowsLocaleName(int lcid, bool native, const QString& code = QString()) const = 0;
    virtual void InitLocalizationSystem() = 0;
    virtual bool IsInitialized() const = 0;
    // Fires OnLocalizationNeeded: every form, frame and module that subscribed translates itself.
    virtual void LocalizeFormsAndModules() = 0;
    // Marks the language as changed and stores the code for the next start (empty as one blank).
    virtual void SaveAppLocaleToRegistry(const QString& code) = 0;
};
