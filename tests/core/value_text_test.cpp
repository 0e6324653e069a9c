/*
 * Checks how register values, set values and bits become the text shown to the operator. The first
 * tests call the formatting functions with plain numbers; the last fills a device's Sample and
 * reads the same kinds of text back by slot or set value index. Numbers are in tenths and follow
 * the current locale, while a value that is absent or has no name gives an empty string.
 */
#include "devices/value_text.h"

#include <gtest/gtest.h>

#include "devices/device.h"
#include "support/temp_home.h"
#include "support/test_text.h"

namespace scopera {
namespace {

using testing::LocaleGuard;
using testing::Polish;
using testing::TempHome;

const QString kCelsius = QString::fromUtf8("°C");

TEST(ValueText, AnalogValuesInTheOperatorsLocale) {
  struct Case {
    const char* name;
    TRegKind kind;
    int16_t tenths;
    QString unit;
    const char* polish;
    const char* c;
  };
  // Kind B has an inclusive range of -255 to 705 tenths: 705 is still "70,5°C", 706 becomes a
  // word. The words do not change with the locale, and the other kinds print the same numbers as
  // they are.
  const Case cases[] = {
      {"B above its range", TRegKind::B, 706, kCelsius, "WYSOKI", "WYSOKI"},
      {"B at the top of its range", TRegKind::B, 705, kCelsius, "70,5°C", "70.5°C"},
      {"B at the bottom of its range", TRegKind::B, -255, kCelsius, "-25,5°C", "-25.5°C"},
      {"B below its range", TRegKind::B, -256, kCelsius, "NISKI", "NISKI"},
      {"B far below", TRegKind::B, -32768, kCelsius, "NISKI", "NISKI"},
      {"B whole", TRegKind::B, 200, kCelsius, "20,0°C", "20.0°C"},
      {"X is never a word", TRegKind::X, 706, "%", "70,6%", "70.6%"},
      {"X negative", TRegKind::X, -256, "%", "-25,6%", "-25.6%"},
      {"P", TRegKind::P, 1000, "%", "100,0%", "100.0%"},
      {"Y without unit", TRegKind::Y, 5, "", "0,5", "0.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The guard ends with its block, so the Polish and C settings are never in force together.
      LocaleGuard locale(Polish());
      EXPECT_EQ(AnalogValueText(c.kind, c.tenths, c.unit), QString::fromUtf8(c.polish));
    }
    {
      LocaleGuard locale(QLocale::c());
      EXPECT_EQ(AnalogValueText(c.kind, c.tenths, c.unit), QString::fromUtf8(c.c));
    }
  }
}

TEST(ValueText, SetValuesByNumberOrName) {
  LocaleGuard locale(Polish());
  struct Case {
    const char* name;
    int index;
    int16_t value;
    QString unit;
    const char* text;
  };
  // An index decides how the value is read: SV1, SV2 and HUM are tenths with a unit, GEAR and MODE
  // are positions in a list of names.
  const Case cases[] = {
      {"SV1", kSV1, 215, kCelsius, "21,5°C"},
      {"SV2 below zero", kSV2, -350, kCelsius, "-35,0°C"},
      {"HUM", kHUM, 450, "%", "45,0%"},
      {"SV1 the controller lacks", kSV1, -32768, kCelsius, ""},
      {"GEAR regulator", kGEAR, 0, "", "Regulator"},
      {"GEAR top", kGEAR, 4, "", "IV bieg"},
      {"GEAR without a name", kGEAR, 5, "", ""},
      {"GEAR the controller lacks", kGEAR, -32768, "", ""},
      {"MODE manual", kMODE, 2, "", "Ręczny"},
      {"MODE without a name", kMODE, -1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SetValueText(c.index, c.value, c.unit), QString::fromUtf8(c.text));
  }
  // -32768 marks a set value the controller lacks. Its neighbour -32767 already counts as a real
  // value, so the test must be for equality, not for a low range.
  EXPECT_FALSE(SetValuePresent(-32768));
  EXPECT_TRUE(SetValuePresent(-32767));
}

TEST(ValueText, BitsAreOnOrOff) {
  EXPECT_EQ(BitStateText(true), QString::fromUtf8("Wł."));
  EXPECT_EQ(BitStateText(false), QString::fromUtf8("Wył."));
}

// Every register of a device read from its sample, with the units of its catalogue.
TEST(ValueText, RegistersOfADeviceFromItsSample) {
  TempHome home;
  LocaleGuard locale(Polish());
  TKVRDevice dev(5, nullptr);
  // These counts decide which slots exist and where the D bits start in OutBits.
  dev.SetRegisterCounts(/*B*/ 2, /*X*/ 1, /*E*/ 3, /*Y*/ 1, /*Q*/ 2, /*D*/ 2, /*P*/ 1);
  dev.SetModel(23);
  dev.Sample.B[0] = 215;
  dev.Sample.B[1] = 706;
  dev.Sample.X[0] = 455;
  dev.Sample.P[0] = 1000;
  dev.Sample.Y[0] = 5;
  dev.Sample.InBits = 0b100;    // E3
  // The Q bits come first and D follows them: with two Q outputs, D2 is bit 2 + 1 = 3, read
  // through slot kSlotQD + 3.
  dev.Sample.OutBits = 0b1001;  // Q1 and D2
  dev.Sample.SV[kSV1] = 215;
  dev.Sample.SV[kHUM] = -32768;
  dev.Sample.SV[kGEAR] = 3;
  struct Case {
    const char* name;
    int slot;
    const char* text;
  };
  const Case cases[] = {
      {"B1", kSlotB, "21,5°C"},
      {"B2", kSlotB + 1, "WYSOKI"},
      {"B3 beyond InB", kSlotB + 2, ""},
      {"X1", kSlotX, "45,5%"},
      {"P1", kSlotP, "100,0%"},
      {"Y1", kSlotY, "0,5%"},
      {"E1", kSlotE, "Wył."},
      {"E3", kSlotE + 2, "Wł."},
      {"Q1", kSlotQD, "Wł."},
      {"Q2", kSlotQD + 1, "Wył."},
      {"D1", kSlotQD + 2, "Wył."},
      {"D2", kSlotQD + 3, "Wł."},
      {"beyond D", kSlotQD + 4, ""},
      {"negative slot", -1, ""},
      {"beyond every slot", kRegSlots, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RegisterValueText(dev, c.slot), QString::fromUtf8(c.text));
  }
  EXPECT_EQ(SetValueText(dev, kSV1), QString::fromUtf8("21,5°C"));
  EXPECT_EQ(SetValueText(dev, kHUM), QString());
  EXPECT_EQ(SetValueText(dev, kGEAR), QString::fromUtf8("III bieg"));
  // kSetValues used as an index lies outside the set values and must give an empty text rather
  // than read past them.
  EXPECT_EQ(SetValueText(dev, kSetValues), QString());
}

}  // namespace
}  // namespace scopera
