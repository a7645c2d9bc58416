#pragma once
// The program version and the addresses that depend on it, string objects for list
// entries, and the text filters for help ids and generated names.
#include "libs/core/MlrService.h"

#include <QString>

class IMlrCliServiceStrings : public virtual IMlrService {
public:
    // True when the filter text holds the extension anywhere, without regard to case.
    virtual bool FileExtensionInDialogFilter(const QString& extension, const QString& dialogFilter) const = 0;
    // The text without accents, keeping ASCII letters and digits and, as asked, blanks,
    // underscores and dashes.
    virtual QString FilterAlphaNumericString(const QString& text, bool keepSpaces, bool keepUnderscore,
                                             bool keepDash) const = 0;
    // The text without accents, keeping ASCII letters, digits, "-" and "_".
    virtual QString FilterHelpId(const QString& helpId) const = 0;
    // A new object holding the caption, owned by the service (freed with it).
    virtual TMlrStrObj* GetStringObject(const QString& caption) = 0;
    // Fills in the version and the addresses; raises when the localization system isn't
    // initialized yet.
    virtual void InitStringSystem() = 0;
    // True when the extension ("png", ".png", "*.png") is one of the patterns of the
    // filter's first pattern list, without regard to case.
    virtual bool IsExtensionInDialogFilterList(const QString& extension, const QString& dialogFilter) const = 0;
    // "ß" becomes "ss", final sigma goes, accented Latin letters lose their accents and
    // whatever has no ASCII form becomes "?".
    virtual QString StripAccents(const QString& text) const = 0;
};
