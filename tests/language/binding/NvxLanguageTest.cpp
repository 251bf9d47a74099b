/*
 * Checks that the class registry and the builtin member list can be used between NvxStartLanguage
 * and NvxStopLanguage and throw EhvPreconditionFailed once the language is stopped.
 */
#include "language/binding/NvxLanguage.h"

#include <gtest/gtest.h>

#include "foundation/hvUtils.h"
#include "language/values/Nvx02Classes.h"
#include "tests/language/LanguageTestSupport.h"

namespace {

using EmptyClass = nvxtest::PlainObjectClass;

TEST(LanguageStartUp, StateExistsOnlyBetweenStartAndStop) {
  NvxStopLanguage();
  EXPECT_FALSE(NvxLanguageStarted());
  EXPECT_THROW(EasyObjectClasses(), EhvPreconditionFailed);
  EXPECT_THROW(BuiltinMemberList(), EhvPreconditionFailed);

  NvxStartLanguage();
  ASSERT_TRUE(NvxLanguageStarted());
  EXPECT_FALSE(BuiltinMemberList().empty());
  // 1000 is the first id given out, so the same id for Second after the reset shows that First is
  // gone from the registry.
  EXPECT_EQ(RegisterEasyObjectClass(std::make_unique<EmptyClass>("First", TMemberAttributesList{}, "")), 1000);
  NvxStartLanguage(); // a second start keeps the state
  EXPECT_EQ(ClassIdOfName("First"), 1000);

  NvxResetLanguageForTests(); // ids begin anew
  EXPECT_EQ(ClassIdOfName("First"), 0);
  EXPECT_EQ(RegisterEasyObjectClass(std::make_unique<EmptyClass>("Second", TMemberAttributesList{}, "")), 1000);
  NvxStopLanguage();
  EXPECT_FALSE(NvxLanguageStarted());
}

} // namespace
