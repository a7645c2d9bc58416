// The unit registers into a library of its own, and a second library gets its own copy.
#include "libs/generation/rtl/classes/RtlClasses.h"
#include "libs/platform/script/Script.h"

#include <gtest/gtest.h>

TEST(RtlClassesRegistration, RegistersIntoAFreshLibrary)
{
    mlr::script::Library first, second;
    EXPECT_NO_THROW(mlr::rtl::RegisterClasses(first));
    EXPECT_NO_THROW(mlr::rtl::RegisterClasses(second));
}
