/*
 * Checks TKVRDevice together with its profile file, the name tables and the layout of
 * TSampleRecord. SetModel is the centre: it builds the model name and the profile's file name from
 * model, version and address, opens that file and fills the register descriptors. The version and
 * the register counts must therefore be set before it, and a later change of counts takes a
 * LoadCatalogue. TempHome puts the library folder in a temporary place, so tests lay a profile
 * there beforehand and compare its content afterwards. RecordingViews notes the calls meant for
 * the windows and the tree node.
 */
#include "devices/device.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFileInfo>
#include <QLocale>
#include <cstring>
#include <string>
#include <vector>

#include "devices/device_views.h"
#include "devices/name_tables.h"
#include "platform/ini_file.h"
#include "support/temp_home.h"
#include "support/test_text.h"

namespace scopera {
namespace {

using testing::LocaleGuard;
using testing::Polish;
using testing::TempHome;

// Records what the device asks of its windows and tree node.
class RecordingViews : public TDeviceViews {
 public:
  void SetNodeText(const QString& text) override { Calls.push_back("node:" + text); }
  void SetSettingsCaption(const QString& caption) override {
    Calls.push_back("settings:" + caption);
  }
  void SetChartCaption(const QString& caption) override { Calls.push_back("chart:" + caption); }
  void UpdateEnabling() override { Calls.push_back("enabling"); }
  void DeleteTreeNode() override { Calls.push_back("delete node"); }
  void CloseWindows() override { Calls.push_back("close windows"); }
  // One list for all the calls, so tests compare their order as well as their texts.
  std::vector<QString> Calls;
};

class Device : public ::testing::Test {
 protected:
  QString ProfilePath(const QString& file) const { return home_.Path("Library/" + file); }
  // Has to run before SetModel, which is when the profile is read.
  void PutProfile(const QString& file, const QByteArray& bytes) const {
    home_.WriteFile("Library/" + file, bytes);
  }
  // Raw bytes, without decoding the code page, so line ends and the degree sign are compared as
  // they lie in the file.
  std::string ProfileBytes(const QString& file) const {
    return home_.ReadFile("Library/" + file).toStdString();
  }

  TempHome home_;
};

// ---------------------------------------------------------------------------------------------
// Identity

TEST_F(Device, StartsUnknownAndIdle) {
  // Taken before the device is built, so NextSaveTime can be pinned between two clock readings: a
  // new device is due for saving at once.
  const TDateTime before = Now();
  TKVRDevice dev(5, nullptr);
  EXPECT_EQ(dev.Address, 5);
  EXPECT_EQ(dev.Model, -1);
  EXPECT_EQ(dev.IdVersion, -1);
  EXPECT_EQ(dev.Version, -1);
  EXPECT_EQ(dev.GetVersion(), -1);
  EXPECT_EQ(dev.FileState, fsClosed);
  EXPECT_EQ(dev.RunState, 0);
  EXPECT_EQ(dev.Sample.StatusWord, 0u);
  EXPECT_FALSE(dev.Connected);
  EXPECT_EQ(dev.FailCount, 0);
  EXPECT_TRUE(dev.NewRun);
  EXPECT_GE(dev.NextSaveTime, before);
  EXPECT_LE(dev.NextSaveTime, Now());
  for (int count : {dev.InB, dev.InX, dev.InE, dev.OutY, dev.OutQ, dev.OutD, dev.OutP})
    EXPECT_EQ(count, 0);
  EXPECT_TRUE(dev.Name.isEmpty());
  EXPECT_TRUE(dev.ModelName.isEmpty());
  EXPECT_EQ(dev.Profile, nullptr);
  // 4095 is the mark for no pending value; it lies above the largest Max in these tests, 1200, so
  // a value within the limits cannot equal it.
  for (const TParamReg& param : dev.Params) EXPECT_EQ(param.Pending, 4095);
}

// The version is shown as tens and units with a point: 12 is 1.2, 5 is 0.5 and 100 is 10.0. An
// unknown version of -1 divides to 0 and leaves -1, hence v0.-1. A model outside both families
// gets the general name without its number, while the file name keeps the number.
TEST_F(Device, ModelNameAndProfileFileFollowModelVersionAndAddress) {
  struct Case {
    int model;
    int idVersion;    // from the identification answer
    int treeVersion;  // from the tree file
    int address;
    const char* modelName;
    const char* profile;
  };
  const Case cases[] = {
      {99, 12, -1, 7, "Sterownik KVR v1.2 (7)", "Dev99v12adr7.dpf"},
      {110, 5, -1, 12, "TQ110 v0.5 (12)", "Dev110v5adr12.dpf"},
      {-1, -1, -1, 3, "Sterownik KVR v0.-1 (3)", "Dev-1v-1adr3.dpf"},
      {23, 23, -1, 5, "KVR23 v2.3 (5)", "Dev23v23adr5.dpf"},
      // Without an identification the tree file's version counts; with one, the answer wins.
      {240, -1, 31, 1, "KVR240 v3.1 (1)", "Dev240v31adr1.dpf"},
      {21, 15, 31, 2, "KVR21 v1.5 (2)", "Dev21v15adr2.dpf"},
      {130, 100, -1, 247, "TQ130 v10.0 (247)", "Dev130v100adr247.dpf"},
      // The remainder keeps the sign of the dividend: -15 is "-1" and "-5".
      {12, -1, -15, 9, "KVR12 v-1.-5 (9)", "Dev12v-15adr9.dpf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modelName);
    TKVRDevice dev(c.address, nullptr);
    dev.IdVersion = c.idVersion;
    dev.Version = c.treeVersion;
    dev.SetModel(c.model);
    EXPECT_EQ(dev.Model, c.model);
    EXPECT_EQ(dev.ModelName, c.modelName);
    EXPECT_EQ(dev.Name, c.modelName) << "no profile yet: the name is the model name";
    EXPECT_EQ(dev.ProfileFileName(), ProfilePath(c.profile));
    ASSERT_NE(dev.Profile, nullptr);
    EXPECT_EQ(dev.Profile->FileName(), ProfilePath(c.profile));
  }
}

// The families are single numbers and not ranges: 21 to 24 belong to KVR but 20 and 25 do not, and
// 240 does while 241 does not.
TEST(DeviceNames, ModelFamilies) {
  struct Case {
    int model;
    TModelFamily family;
  };
  const Case cases[] = {
      {11, TModelFamily::KVR},      {12, TModelFamily::KVR},      {13, TModelFamily::KVR},
      {21, TModelFamily::KVR},      {22, TModelFamily::KVR},      {23, TModelFamily::KVR},
      {24, TModelFamily::KVR},      {32, TModelFamily::KVR},      {34, TModelFamily::KVR},
      {240, TModelFamily::KVR},     {250, TModelFamily::KVR},     {110, TModelFamily::TQ},
      {120, TModelFamily::TQ},      {130, TModelFamily::TQ},      {-1, TModelFamily::Unknown},
      {0, TModelFamily::Unknown},   {10, TModelFamily::Unknown},  {14, TModelFamily::Unknown},
      {20, TModelFamily::Unknown},  {25, TModelFamily::Unknown},  {31, TModelFamily::Unknown},
      {33, TModelFamily::Unknown},  {35, TModelFamily::Unknown},  {100, TModelFamily::Unknown},
      {111, TModelFamily::Unknown}, {140, TModelFamily::Unknown}, {241, TModelFamily::Unknown},
      {251, TModelFamily::Unknown}, {99, TModelFamily::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    EXPECT_EQ(ModelFamily(c.model), c.family);
  }
}

// A missing DevName and an empty one are different: missing, the file is left as it is; empty, the
// model name is written into it. The device is called by its model name in both.
TEST_F(Device, NameComesFromTheProfile) {
  struct Case {
    const char* name;
    QByteArray profile;  // empty: no file
    const char* expectedName;
    bool devNameWritten;
  };
  const QString modelName = "KVR23 v2.3 (5)";
  const Case cases[] = {
      {"no file", {}, "KVR23 v2.3 (5)", false},
      {"no DevName key", "[Device]\r\nOther=1\r\n", "KVR23 v2.3 (5)", false},
      {"DevName present but empty", "[Device]\r\nDevName=\r\n", "KVR23 v2.3 (5)", true},
      // "Hala główna" in code page 1250: ł is 0xB3, ó is 0xF3.
      {"DevName set", "[Device]\r\nDevName=Hala g\xB3\xF3wna\r\n", "Hala główna", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;  // each case starts from its own folder
    if (!c.profile.isEmpty()) home.WriteFile("Library/Dev23v23adr5.dpf", c.profile);
    TKVRDevice dev(5, nullptr);
    dev.IdVersion = 23;
    dev.SetModel(23);
    EXPECT_EQ(dev.ModelName, modelName);
    EXPECT_EQ(dev.Name, QString::fromUtf8(c.expectedName));
    // Read through an object of its own, not through dev.Profile, so the test sees what the device
    // wrote.
    const TIniFile profile(home.Path("Library/Dev23v23adr5.dpf"));
    EXPECT_EQ(profile.ValueExists("Device", "DevName"), c.devNameWritten);
    if (c.devNameWritten) {
      EXPECT_EQ(profile.ReadString("Device", "DevName", "?"), QString::fromUtf8(c.expectedName));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Register catalogue

TEST_F(Device, AnalogueRegistersAreWrittenBackWithTheirDefaults) {
  TKVRDevice dev(5, nullptr);
  dev.IdVersion = 23;
  // In the order B, X, E, Y, Q, D, P: one B, two X, one Y and one P, which gives the five sections
  // below.
  dev.SetRegisterCounts(1, 2, 0, 1, 0, 0, 1);
  dev.SetModel(23);

  const TIniFile profile(ProfilePath("Dev23v23adr5.dpf"));
  EXPECT_EQ(profile.ReadSections(), QStringList({"B1", "X1", "X2", "P1", "Y1"}));
  struct Case {
    const char* section;
    int slot;
    const char* unit;
  };
  const Case cases[] = {
      {"B1", kSlotB, "°C"}, {"X1", kSlotX, "%"}, {"X2", kSlotX + 1, "%"},
      {"P1", kSlotP, "%"},  {"Y1", kSlotY, "%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    const QString unit = QString::fromUtf8(c.unit);
    EXPECT_EQ(profile.ReadSection(c.section), QStringList({"Short", "User", "Unit"}));
    // The fallback "?" differs from the expected empty text, so a missing key cannot pass for an
    // empty one.
    EXPECT_EQ(profile.ReadString(c.section, "Short", "?"), "");
    EXPECT_EQ(profile.ReadString(c.section, "User", "?"), "");
    EXPECT_EQ(profile.ReadString(c.section, "Unit", "?"), unit);
    const TRegInfo* reg = dev.RegInfo(c.slot);
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->Name, c.section);
    EXPECT_EQ(reg->Unit, unit);
    EXPECT_EQ(reg->Device, &dev);
  }
  // The degree sign goes to the file in code page 1250.
  EXPECT_NE(ProfileBytes("Dev23v23adr5.dpf")
                .find("[B1]\r\nShort=\r\nUser=\r\nUnit=\xB0"
                      "C\r\n"),
            std::string::npos);
}

TEST_F(Device, EmptyProfileWithTwoXInputsGetsSectionsX1AndX2) {
  TKVRDevice dev(5, nullptr);
  dev.IdVersion = 23;
  dev.SetRegisterCounts(0, 2, 0, 0, 0, 0, 0);
  dev.SetModel(23);
  // The whole file is compared, so an extra section, key or blank line would fail too.
  EXPECT_EQ(ProfileBytes("Dev23v23adr5.dpf"),
            "[X1]\r\nShort=\r\nUser=\r\nUnit=%\r\n"
            "[X2]\r\nShort=\r\nUser=\r\nUnit=%\r\n");
}

TEST_F(Device, ProfileNamesAreReadAndKept) {
  // B1 has all three keys, X1 lacks Short and Unit, and Y1 has a unit that is not kept. The
  // literal is broken after \xB0 because a C right behind it would be read as one more hex digit
  // of the escape.
  PutProfile("Dev23v23adr5.dpf",
             "[B1]\r\nShort=Naw\r\nUser=Temperatura nawiewu\r\nUnit=K\r\n"
             "[X1]\r\nUser=Wilgotno\x9C\xE6\r\n"  // "Wilgotność"
             "[Y1]\r\nShort=Zaw\r\nUnit=\xB0"
             "C\r\n");
  TKVRDevice dev(5, nullptr);
  dev.IdVersion = 23;
  dev.SetRegisterCounts(1, 1, 0, 1, 0, 0, 0);
  dev.SetModel(23);

  const TRegInfo* b1 = dev.RegInfo(kSlotB);
  ASSERT_NE(b1, nullptr);
  EXPECT_EQ(b1->Short, "Naw");
  EXPECT_EQ(b1->User, "Temperatura nawiewu");
  EXPECT_EQ(b1->Unit, "K");
  const TRegInfo* x1 = dev.RegInfo(kSlotX);
  ASSERT_NE(x1, nullptr);
  EXPECT_EQ(x1->User, QString::fromUtf8("Wilgotność"));
  // The profile gives no unit for X1, so the default fills in.
  EXPECT_EQ(x1->Unit, "%");

  // Y outputs are shown in percent whatever the profile says, and the profile is corrected.
  const TRegInfo* y1 = dev.RegInfo(kSlotY);
  ASSERT_NE(y1, nullptr);
  EXPECT_EQ(y1->Short, "Zaw");
  EXPECT_EQ(y1->Unit, "%");
  const TIniFile profile(ProfilePath("Dev23v23adr5.dpf"));
  EXPECT_EQ(profile.ReadString("Y1", "Unit", "?"), "%");
  EXPECT_EQ(profile.ReadString("Y1", "Short", "?"), "Zaw");
  EXPECT_EQ(profile.ReadString("B1", "Unit", "?"), "K");
  EXPECT_EQ(profile.ReadString("X1", "User", "?"), QString::fromUtf8("Wilgotność"));
}

// Keys and whole sections are missing here, E2 and Q1 among them, and still nothing is added: the
// defaults for these kinds stay in memory. GEAR shows an empty unit although the profile holds
// one, so that key is not used.
TEST_F(Device, DigitalRegistersAndSetValuesAreReadButNeverWritten) {
  const QByteArray before =
      "[E1]\r\nUser=Filtr\r\n"
      "[Q2]\r\nShort=Pompa\r\n"
      "[D1]\r\nUser=Nagrzewnica\r\n"
      "[SV1]\r\nShort=- Temp\r\nUnit=K\r\n"
      "[HUM]\r\nUser=Wilgotno\x9C\xE6\r\n"
      "[GEAR]\r\nUnit=bieg\r\n";
  PutProfile("Dev23v23adr5.dpf", before);
  TKVRDevice dev(5, nullptr);
  dev.IdVersion = 23;
  dev.SetRegisterCounts(0, 0, 2, 0, 2, 1, 0);
  dev.SetModel(23);

  EXPECT_EQ(ProfileBytes("Dev23v23adr5.dpf"), before.toStdString()) << "not a byte changed";

  struct BitCase {
    int slot;
    const char* name;
    const char* user;
    const char* shortName;
  };
  // Two relays take the first two slots from kSlotQD, so D1 stands at offset 2.
  const BitCase bits[] = {
      {kSlotE, "E1", "Filtr", ""},
      {kSlotE + 1, "E2", "", ""},
      {kSlotQD, "Q1", "", ""},
      {kSlotQD + 1, "Q2", "", "Pompa"},
      {kSlotQD + 2, "D1", "Nagrzewnica", ""},
  };
  for (const BitCase& c : bits) {
    SCOPED_TRACE(c.name);
    const TBitInfo* bit = dev.BitInfo(c.slot);
    ASSERT_NE(bit, nullptr);
    EXPECT_EQ(bit->Name, c.name);
    EXPECT_EQ(bit->User, c.user);
    EXPECT_EQ(bit->Short, c.shortName);
  }

  struct ParamCase {
    int index;
    const char* name;
    const char* unit;
    int min, max;
  };
  // SV1 takes its unit K from the profile, while SV2 and HUM, which have none there, fall back to
  // their own.
  const ParamCase params[] = {
      {kSV1, "SV1", "K", -350, 1200}, {kHUM, "HUM", "%", 0, 1000}, {kSV2, "SV2", "°C", -350, 1200},
      {kGEAR, "GEAR", "", 0, 4},      {kMODE, "MODE", "", 0, 2},
  };
  for (const ParamCase& c : params) {
    SCOPED_TRACE(c.name);
    const TParamReg& param = dev.Params[c.index];
    EXPECT_EQ(param.Name, c.name);
    EXPECT_EQ(param.Unit, QString::fromUtf8(c.unit));
    EXPECT_EQ(param.Min, c.min);
    EXPECT_EQ(param.Max, c.max);
    EXPECT_EQ(param.Pending, 4095);
  }
  EXPECT_EQ(dev.Params[kSV1].Short, "- Temp");
  EXPECT_EQ(dev.Params[kHUM].User, QString::fromUtf8("Wilgotność"));
}

// Relays and triacs share 16 slots from 80, with the triacs straight behind the last relay: with
// three relays D1 is at 83, with none at 80. Ten and six fill 80 to 95. The slots next to the used
// ones must be null, which catches a run that starts or ends one off.
TEST_F(Device, DigitalSlotsPutTriacsAfterTheRelays) {
  struct Case {
    const char* name;
    int inE, outQ, outD;
    std::vector<std::pair<int, const char*>> filled;  // slot, name
    std::vector<int> empty;
  };
  const Case cases[] = {
      {"3 relays, 2 triacs",
       0,
       3,
       2,
       {{80, "Q1"}, {82, "Q3"}, {83, "D1"}, {84, "D2"}},
       {79, 85, 95}},
      {"triacs only", 0, 0, 2, {{80, "D1"}, {81, "D2"}}, {82}},
      {"full outputs and inputs",
       16,
       10,
       6,
       {{32, "E1"}, {47, "E16"}, {80, "Q1"}, {89, "Q10"}, {90, "D1"}, {95, "D6"}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    TKVRDevice dev(5, nullptr);
    dev.SetRegisterCounts(0, 0, c.inE, 0, c.outQ, c.outD, 0);
    dev.SetModel(23);
    for (const auto& [slot, name] : c.filled) {
      SCOPED_TRACE(name);
      ASSERT_NE(dev.BitInfo(slot), nullptr);
      EXPECT_EQ(dev.BitInfo(slot)->Name, name);
    }
    for (int slot : c.empty) EXPECT_EQ(dev.Regs[slot], nullptr) << "slot " << slot;
  }
}

// After the first load D1 lies behind three relays at offset 3. With one relay it moves to offset
// 1, and offsets 2 and 3 must be emptied, or the old D1 would show twice. A descriptor is looked
// up anew after LoadCatalogue, as the one at a slot may have gone.
TEST_F(Device, ReloadDiscardsDescriptorsOfRegistersThatAreGone) {
  TKVRDevice dev(5, nullptr);
  dev.SetRegisterCounts(2, 0, 0, 0, 3, 1, 0);
  dev.SetModel(23);
  ASSERT_NE(dev.RegInfo(kSlotB + 1), nullptr);
  ASSERT_EQ(dev.BitInfo(kSlotQD + 3)->Name, "D1");

  dev.SetRegisterCounts(1, 0, 0, 0, 1, 1, 0);
  dev.LoadCatalogue();
  EXPECT_NE(dev.RegInfo(kSlotB), nullptr);
  EXPECT_EQ(dev.Regs[kSlotB + 1], nullptr);
  EXPECT_EQ(dev.BitInfo(kSlotQD + 1)->Name, "D1");
  EXPECT_EQ(dev.Regs[kSlotQD + 2], nullptr);
  EXPECT_EQ(dev.Regs[kSlotQD + 3], nullptr);
}

TEST_F(Device, CaptionsAddTheOperatorsNamesWhenThereAreAny) {
  TKVRDevice dev(5, nullptr);
  dev.IdVersion = 23;
  dev.SetRegisterCounts(1, 0, 1, 0, 0, 0, 0);
  dev.SetModel(23);
  TRegInfo* b1 = dev.RegInfo(kSlotB);
  TBitInfo* e1 = dev.BitInfo(kSlotE);
  ASSERT_NE(b1, nullptr);
  ASSERT_NE(e1, nullptr);

  EXPECT_EQ(b1->LongCaption(), "B1");
  EXPECT_EQ(b1->ShortCaption(), "B1");
  b1->SetUser("Temperatura nawiewu");
  b1->SetShort("Naw");
  EXPECT_EQ(b1->LongCaption(), "B1 - Temperatura nawiewu");
  EXPECT_EQ(b1->ShortCaption(), "B1 - Naw");
  // Only Short is set, so the long caption, which uses User, stays the bare name.
  e1->SetShort("Filtr");
  EXPECT_EQ(e1->LongCaption(), "E1");
  EXPECT_EQ(e1->ShortCaption(), "E1 - Filtr");

  // The setters reach the profile at once.
  const TIniFile profile(ProfilePath("Dev23v23adr5.dpf"));
  EXPECT_EQ(profile.ReadString("B1", "User", "?"), "Temperatura nawiewu");
  EXPECT_EQ(profile.ReadString("B1", "Short", "?"), "Naw");
  // Loading writes nothing for an E register; setting its name does.
  EXPECT_EQ(profile.ReadString("E1", "Short", "?"), "Filtr");
  b1->SetUnit("Pa");
  EXPECT_EQ(profile.ReadString("B1", "Unit", "?"), "Pa");
}

// ---------------------------------------------------------------------------------------------
// State, counts and texts

TEST_F(Device, OperatingStateAndStartStopDelay) {
  // Of the states tried, 5 alone means on, and the top bit of the byte does not count: 0x85 is on
  // as well. A delay is bit 21 or 22 of the status word. The last row has a status word without
  // the 5 and is still on, so IsOn goes by RunState.
  struct Case {
    const char* name;
    uint8_t runState;
    uint32_t statusWord;
    bool on;
    bool delay;
  };
  const Case cases[] = {
      {"switched on, start delay running", 5, (5u << 24) | (1u << 21), true, true},
      {"switched on, stop delay running", 5, (5u << 24) | (1u << 22), true, true},
      {"switch acknowledged keeps the state", 0x85, 5u << 24, true, false},
      {"off by operator", 0, 0, false, false},
      {"ECO", 1, 1u << 24, false, false},
      {"off by clock", 2, 2u << 24, false, false},
      {"state 4", 4, 4u << 24, false, false},
      {"state 6", 6, 6u << 24, false, false},
      {"state 7", 7, 7u << 24, false, false},
      {"neighbour bits are not delays", 5, (1u << 20) | (1u << 23), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TKVRDevice dev(5, nullptr);
    dev.RunState = c.runState;
    dev.Sample.StatusWord = c.statusWord;
    EXPECT_EQ(dev.IsOn(), c.on);
    EXPECT_EQ(dev.InStartStopDelay(), c.delay);
  }
}

// B, X, Y and P hold at most 12 and E 16. Q and D share 16 and Q is served first: 9 and 9 become 9
// and 7, while 20 relays are cut to 16 and leave no triac. A negative count becomes 0. Without
// these cuts a count could lead past the 12 elements of an array in the sample.
TEST_F(Device, RegisterCountsAreCutToTheSampleLayout) {
  struct Case {
    const char* name;
    int in[7];        // B, X, E, Y, Q, D, P as handed over
    int expected[7];  // InB, InX, InE, OutY, OutQ, OutD, OutP afterwards
  };
  const Case cases[] = {
      {"taken as they are", {4, 2, 6, 4, 2, 1, 2}, {4, 2, 6, 4, 2, 1, 2}},
      {"at the limits", {12, 12, 16, 12, 10, 6, 12}, {12, 12, 16, 12, 10, 6, 12}},
      {"beyond the limits", {13, 200, 17, 13, 9, 9, 255}, {12, 12, 16, 12, 9, 7, 12}},
      {"relays alone beyond sixteen", {0, 0, 0, 0, 20, 3, 0}, {0, 0, 0, 0, 16, 0, 0}},
      {"negatives", {-1, -5, -1, -12, -3, -1, -100}, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TKVRDevice dev(5, nullptr);
    dev.SetRegisterCounts(c.in[0], c.in[1], c.in[2], c.in[3], c.in[4], c.in[5], c.in[6]);
    const int got[7] = {dev.InB, dev.InX, dev.InE, dev.OutY, dev.OutQ, dev.OutD, dev.OutP};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(got[i], c.expected[i]) << "count " << i;
  }
}

// Values are tenths, and the limits themselves are still numbers: 705 is 70.5 and -255 is -25.5,
// while 706 and -256 turn into words. The decimal sign follows the locale, the words do not.
TEST(DeviceNames, BValuesBeyondTheSensorRangeAreWords) {
  struct Case {
    int tenths;
    const char* c;
    const char* polish;
  };
  const Case cases[] = {
      {706, "WYSOKI", "WYSOKI"}, {705, "70.5", "70,5"},    {32767, "WYSOKI", "WYSOKI"},
      {-255, "-25.5", "-25,5"},  {-256, "NISKI", "NISKI"}, {-32768, "NISKI", "NISKI"},
      {215, "21.5", "21,5"},     {0, "0.0", "0,0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tenths);
    {
      // Each guard has its own block, so the first ends before the second begins.
      LocaleGuard locale(QLocale::c());
      EXPECT_EQ(BValueText(c.tenths), c.c);
    }
    {
      LocaleGuard locale(QLocale(QLocale::Polish, QLocale::Poland));
      EXPECT_EQ(BValueText(c.tenths), c.polish);
    }
  }
}

TEST(DeviceNames, FixedTablesGiveTheOperatorsTexts) {
  // The lookups share one signature, so a function pointer lets one loop cover them. An index with
  // no text is a gap inside a table, such as flags 16 and 19, or lies outside it, such as -1; both
  // give an empty string.
  struct Case {
    const char* table;
    QString (*lookup)(int);
    int index;
    const char* text;  // "" where the index has no text
  };
  const Case cases[] = {
      {"flag", ProcessFlagName, 0, "Grzanie pierwotne"},
      {"flag", ProcessFlagName, 11, "Wentylator wyciągu"},
      {"flag", ProcessFlagName, 15, "Szybkie chłodzenie"},
      {"flag", ProcessFlagName, 16, ""},
      {"flag", ProcessFlagName, 19, ""},
      {"flag", ProcessFlagName, 20, "Testowanie pomp"},
      {"flag", ProcessFlagName, 23, "Ustawienie zaworu przed rozpoczęciem starowania"},
      {"flag", ProcessFlagName, 24, ""},
      {"flag", ProcessFlagName, -1, ""},
      {"alarm", AlarmName, 0, "Alarm przeciwzamarzaniowy nagrzewnic"},
      {"alarm", AlarmName, 12, "Błąd regulacji -regulator 2, pętla 1"},
      {"alarm", AlarmName, 16, "Za niska temperatura wody"},
      {"alarm", AlarmName, 17, ""},
      {"state", OperatingStateName, 0, "Układ wyłączony przez operatora"},
      {"state", OperatingStateName, 1, "Układ w trybie ECO"},
      {"state", OperatingStateName, 2, "Układ wyłączony przez zegar"},
      {"state", OperatingStateName, 3, ""},
      {"state", OperatingStateName, 5, "Układ włączony"},
      {"state", OperatingStateName, 7, ""},
      {"gear", GearName, 0, "Regulator"},
      {"gear", GearName, 4, "IV bieg"},
      {"gear", GearName, 5, ""},
      {"mode", ModeName, 1, "Auto"},
      {"mode", ModeName, 2, "Ręczny"},
      {"mode", ModeName, 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + std::to_string(c.index));
    EXPECT_EQ(c.lookup(c.index), QString::fromUtf8(c.text));
  }
}

// ---------------------------------------------------------------------------------------------
// Windows and tree node

TEST_F(Device, RenameWritesTheProfileAndRetitlesTheWindows) {
  RecordingViews views;
  TKVRDevice dev(5, nullptr);
  dev.IdVersion = 23;
  dev.SetModel(23);
  dev.Views = &views;
  dev.Rename("Hala 1");

  EXPECT_EQ(dev.Name, "Hala 1");
  EXPECT_EQ(views.Calls, (std::vector<QString>{
                             "node:Hala 1",
                             "settings:Ustawienia - Hala 1 [Adres : 5]",
                             "chart:Wizualizacja - Hala 1 [Adres : 5]",
                         }));
  EXPECT_EQ(TIniFile(ProfilePath("Dev23v23adr5.dpf")).ReadString("Device", "DevName", "?"),
            "Hala 1");
  // Detached at the end, since the destructor would otherwise send its own calls to the views.
  dev.Views = nullptr;
}

// With two arg calls in a row, the name would go in first and its %1 would be replaced by the
// address in the second call, giving "Hala 5".
TEST_F(Device, RenameKeepsPercentSignsInTheName) {
  // The caption is built with a format; a name with "%1" must come through as typed.
  RecordingViews views;
  TKVRDevice dev(5, nullptr);
  dev.SetModel(23);
  dev.Views = &views;
  dev.Rename("Hala %1 100%");
  ASSERT_EQ(views.Calls.size(), 3u);
  EXPECT_EQ(views.Calls[2], "chart:Wizualizacja - Hala %1 100% [Adres : 5]");
  dev.Views = nullptr;
}

// Without SetModel there is no profile object, so the name changes in memory alone.
// Dev-1v-1adr5.dpf is the file name that an unknown model and version would give.
TEST_F(Device, RenameBeforeAnyProfileWritesNothing) {
  TKVRDevice dev(5, nullptr);
  dev.Rename("Hala 1");
  EXPECT_EQ(dev.Name, "Hala 1");
  EXPECT_FALSE(QFileInfo::exists(ProfilePath("Dev-1v-1adr5.dpf")));
}

TEST_F(Device, EmptyDevNameOpensWithTheModelNameInTheWindows) {
  PutProfile("Dev23v23adr5.dpf", "[Device]\r\nDevName=\r\n");
  RecordingViews views;
  TKVRDevice dev(5, nullptr);
  dev.IdVersion = 23;
  // Attached before SetModel, because the calls expected here are made while it loads the profile:
  // an empty DevName leads to the same three calls as a Rename, with the model name as the new
  // name.
  dev.Views = &views;
  dev.SetModel(23);
  EXPECT_EQ(views.Calls, (std::vector<QString>{
                             "node:KVR23 v2.3 (5)",
                             "settings:Ustawienia - KVR23 v2.3 (5) [Adres : 5]",
                             "chart:Wizualizacja - KVR23 v2.3 (5) [Adres : 5]",
                         }));
  dev.Views = nullptr;
}

TEST_F(Device, ConnectedStateReachesTheSettingsWindow) {
  RecordingViews views;
  TKVRDevice dev(5, nullptr);
  dev.Views = &views;
  dev.SetConnected(true);
  EXPECT_TRUE(dev.Connected);
  dev.SetConnected(false);
  EXPECT_FALSE(dev.Connected);
  EXPECT_EQ(views.Calls, (std::vector<QString>{"enabling", "enabling"}));
  dev.Views = nullptr;
}

// The inner block ends the device while views still lives. The windows are closed before the node
// goes.
TEST_F(Device, DestroyingTheRecordClosesItsWindowsAndDeletesItsNode) {
  RecordingViews views;
  {
    TKVRDevice dev(5, nullptr);
    dev.Views = &views;
  }
  EXPECT_EQ(views.Calls, (std::vector<QString>{"close windows", "delete node"}));
}

// ---------------------------------------------------------------------------------------------
// Sample record

TEST(DeviceSampleRecord, BytesLieAtTheOffsetsOfTheFileFormat) {
  TSampleRecord record;
  record.StatusWord = 0x05200801;
  record.AlarmWord = 0x00010203;
  record.OutBits = 0x0000A005;
  record.InBits = 0x00008001;
  for (int i = 0; i < 12; ++i) {
    // Each array and index gets its own value, so a swapped array or a shifted element shows.
    record.P[i] = int16_t(100 + i);
    record.Y[i] = int16_t(-200 - i);
    record.B[i] = int16_t(300 + i);
    record.X[i] = int16_t(0x1234 + i);
  }
  for (int i = 0; i < 8; ++i) record.SV[i] = int16_t(-32768 + i);
  record.RunStart = 2.0;    // 1900-01-01
  record.SampleTime = 0.5;  // noon of day zero

  QByteArray bytes(int(sizeof record), '\xEE');
  // memcpy takes the image as it lies in memory, so the expected bytes hold for a little-endian
  // machine: 0x05200801 begins with 01.
  std::memcpy(bytes.data(), &record, sizeof record);
  // 8 bytes of words, 8 reserved, 8 of bits, 96 for four arrays of 12 two-byte values, 16 for SV
  // and 16 for the two times make 152; padding would change the sum.
  ASSERT_EQ(bytes.size(), 152);

  struct Case {
    int offset;
    const char* hex;
    const char* what;
  };
  const Case cases[] = {
      {0, "01 08 20 05", "status word, low byte first"},
      {4, "03 02 01 00", "alarm word"},
      {8, "00 00 00 00 00 00 00 00", "reserved, zero"},
      {16, "05 a0 00 00", "output bits"},
      {20, "01 80 00 00", "input bits"},
      {24, "64 00 65 00", "P1 = 100, P2 = 101"},
      {46, "6f 00", "P12 = 111"},
      {48, "38 ff 37 ff", "Y1 = -200, Y2 = -201"},
      {70, "2d ff", "Y12 = -211"},
      {72, "2c 01", "B1 = 300"},
      {94, "37 01", "B12 = 311"},
      {96, "34 12 35 12", "X1, X2"},
      {118, "3f 12", "X12"},
      {120, "00 80 01 80", "SV1 = -32768, HUM = -32767"},
      {134, "07 80", "last spare set value"},
      {136, "00 00 00 00 00 00 00 40", "run start 2.0 (0x4000000000000000)"},
      {144, "00 00 00 00 00 00 e0 3f", "sample time 0.5 (0x3FE0000000000000)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Three characters a byte, less the last space: "38 ff 37 ff" has 11, and 12 / 3 is 4 bytes.
    const int size = (int(std::strlen(c.hex)) + 1) / 3;
    EXPECT_EQ(bytes.mid(c.offset, size).toHex(' ').toStdString(), c.hex);
  }
}

TEST(DeviceSampleRecord, NewRecordIsAllZero) {
  const TSampleRecord record;
  QByteArray bytes(int(sizeof record), '\xEE');
  std::memcpy(bytes.data(), &record, sizeof record);
  // All 152 bytes must be zero, the reserved ones included, so no leftover memory gets into a
  // record.
  EXPECT_EQ(bytes.count('\0'), 152);
}

}  // namespace
}  // namespace scopera
