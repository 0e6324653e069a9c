/*
 * Checks the two conversions between the text of an edit field and a value kept in tenths:
 * TypedTenths reads what was typed, EditTenthsText writes the stored number back. Each table runs
 * under a Polish and a C locale, set by a LocaleGuard that lasts for its block.
 */
#include "devices/value_input.h"

#include <gtest/gtest.h>

#include "support/test_text.h"

namespace scopera {
namespace {

using testing::LocaleGuard;
using testing::Polish;

TEST(ValueInput, TypedTextBecomesTenths) {  // #14
  struct Case {
    const char* typed;
    // Empty when the text is refused, so a refusal cannot be mistaken for a typed zero.
    std::optional<int16_t> tenths;
  };
  const Case cases[] = {
      {"21,5", 215},
      {"21.5", 215},  // either separator, whatever the locale
      {"-0,5", -5},
      {"+3", 30},
      {"120", 1200},
      {"21,5°C", 215},
      {" 2 1,5 ", 215},  // the unit and spaces are left out
      {"0,25", 2},
      {"0,45", 4},  // halves go to the even tenth
      {"0,15", 2},
      {"-0,25", -2},
      {"3276,7", 32767},
      {"-3276,8", -32768},
      {"3276,8", std::nullopt},  // beyond a register
      {"", std::nullopt},
      {"-", std::nullopt},
      {"abc", std::nullopt},
      {"1,2,3", std::nullopt},
  };
  // The expected number is the same in both passes: reading must not depend on the locale, only
  // writing does.
  for (const QLocale& locale : {Polish(), QLocale::c()}) {
    LocaleGuard guard(locale);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.typed) + " in " + locale.name().toStdString());
      EXPECT_EQ(TypedTenths(QString::fromUtf8(c.typed)), c.tenths);
    }
  }
}

// A whole number loses its decimal, so 200 gives "20", where AnalogValueText shows "20,0°C".
TEST(ValueInput, EditTextIsTheShortestDecimal) {  // #14
  struct Case {
    int tenths;
    const char* polish;
    const char* c;
  };
  const Case cases[] = {{215, "21,5", "21.5"}, {200, "20", "20"},    {-5, "-0,5", "-0.5"},
                        {0, "0", "0"},         {-350, "-35", "-35"}, {1201, "120,1", "120.1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tenths);
    {
      LocaleGuard guard(Polish());
      EXPECT_EQ(EditTenthsText(c.tenths), c.polish);
    }
    {
      LocaleGuard guard(QLocale::c());
      EXPECT_EQ(EditTenthsText(c.tenths), c.c);
    }
  }
}

}  // namespace
}  // namespace scopera
