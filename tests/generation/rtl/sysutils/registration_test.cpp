// The unit registers into a library of its own, and a second library gets its own copy.
#include "generation/rtl/sysutils/RtlSysUtils.h"
#include "platform/script/Script.h"

#include <gtest/gtest.h>

TEST(RtlSysUtilsRegistration, RegistersIntoAFreshLibrary)
{
    mlr::script::Library first, second;
    EXPECT_NO_THROW(mlr::rtl::RegisterSysUtils(first));
    EXPECT_NO_THROW(mlr::rtl::RegisterSysUtils(second));
}
