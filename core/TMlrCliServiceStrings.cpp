/*
 * Sets the program version text that MlrStrings hands out, after checking that localization was
 * initialized. The registration passes in the container's shared localization service.
 */
#include "core/TMlrCliServiceStrings.h"
#include "core/IMlrCliServiceLocalization.h"
#include "core/MlrStrings.h"
#include "core/common/MlrException.h"
#include "platform/container/MlrContainer.h"

TMlrCliServiceStrings::TMlrCliServiceStrings(std::shared_ptr<IMlrCliServiceLocalization> localization)
    : FSvcLocalization(std::move(localization))
{
}

void TMlrCliServiceStrings::InitStringSystem()
{
    // Start-up code must call InitLocalizationSystem before this, or the exception ends the
    // initialization with the version unset.
    if (!FSvcLocalization->IsInitialized())
        throw mlr::Exception(QStringLiteral("Internal Error: Localization service must be initialized before the String service"));
    // MLR_PROGRAM_VERSION has to be a string literal, as QStringLiteral works on nothing else.
    MlrStrings::ProgramVersion() = QStringLiteral(MLR_PROGRAM_VERSION);
}

void RegisterMlrCliServiceStrings(mlr::di::Container& c)
{
    c.RegisterType<IMlrCliServiceStrings>(mlr::di::Lifetime::Singleton, [](mlr::di::Container& c) {
        return std::make_shared<TMlrCliServiceStrings>(c.Resolve<IMlrCliServiceLocalization>());
    });
}
