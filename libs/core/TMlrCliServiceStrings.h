/*
 * Declares a string service that is created with a shared localization service, implements
 * IMlrCliServiceStrings and keeps a list of string objects it owns.
 */
#pragma once
#include "libs/core/IMlrCliServiceStrings.h"

#include <memory>
#include <vector>

class IMlrCliServiceLocalization;
namespace mlr::di { class Container; }

class TMlrCliServiceStrings : public TMlrService, public IMlrCliServiceStrings {
public:
    explicit TMlrCliServiceStrings(std::shared_ptr<IMlrCliServiceLocalization> localization);
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceStrings"); }

    bool FileExtensionInDialogFilter(const QString& extension, const QString& dialogFilter) const override;
    QString FilterAlphaNumericString(const QString& text, bool keepSpaces, bool keepUnderscore,
                                     bool keepDash) const override;
    QString FilterHelpId(const QString& helpId) const override;
    TMlrStrObj* GetStringObject(const QString& caption) override;
    void InitStringSystem() override;
    bool IsExtensionInDialogFilterList(const QString& extension, const QString& dialogFilter) const override;
    QString StripAccents(const QString& text) const override;

private:
    std::shared_ptr<IMlrCliServiceLocalization> FSvcLocalization;
    /* Each object is held by its own unique_ptr, so growth of the vector moves only the pointers
       and the address of a TMlrStrObj stays valid until its element is removed. This kind of
       ownership also makes the service non-copyable. */
    std::vector<std::unique_ptr<TMlrStrObj>> FStringObjects;
};

void RegisterMlrCliServiceStrings(mlr::di::Container& c);
