// The plant file and --device texts, and the misbehaviour a plant asks for, on a clock of the
// test's own.

#include "plant_config.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "devices/device.h"
#include "sim/sim_frames.h"
#include "sim_bus.h"
#include "sim_plant.h"
#include "support/test_text.h"

namespace kvrsim {
namespace {

using testing::Decode;
using testing::DoubleWord;
using testing::Frame;
using testing::ReadFrame;
using testing::Register;

// Googletest builds a new fixture for each test, so every test starts with an empty directory of
// its own, and no plant file left by one test can be read by another.
class PlantFile : public ::testing::Test {
 protected:
  // Returns the path of a file that is complete on disk: the QFile is destroyed on return, which
  // flushes and closes it before the caller's LoadPlantFile opens it. Without text mode the bytes
  // go out as given, so "\r\n" and "\n" line ends are both tested as written.
  QString Write(const QByteArray& text) {
    const QString path = dir_.filePath("plant.ini");
    // The name is the same on each call, so a second Write in one test replaces the first text;
    // Truncate keeps the tail of a longer earlier text from surviving behind a shorter one.
    QFile file(path);
    // EXPECT rather than ASSERT, because googletest's fatal assertions return without a value and
    // so cannot stand in a function that returns one.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    return path;
  }

  QTemporaryDir dir_;
};

TEST_F(PlantFile, SectionGivesIdentityCountsValuesAndBehaviour) {
  const QString path = Write(
      "; a demo hall\r\n"
      "[Device5]\r\n"
      "Model=240\r\n"
      "Version=31\r\n"
      "InB=3\r\n"
      "OutQ=4\r\n"
      "B1=215\r\n"
      "B12=-55\r\n"
      "x2=300\r\n"
      "P3=999\r\n"
      "Y12=7\r\n"
      "SV1=225\r\n"
      "HUM=500\r\n"
      "SV2=170\r\n"
      "GEAR=2\r\n"
      "MODE=0\r\n"
      "InBits=0x5\r\n"
      "OutBits=3\r\n"
      "AlarmWord=0x00000201\r\n"
      "StatusWord=0\r\n"
      "AlarmAfter=60\r\n"
      "AlarmBits=0x80000000\r\n"
      "MuteEvery=45\r\n"
      "MuteFor=12.5\r\n"
      "DropEvery=4\r\n"
      "Muted=1\r\n");
  TPlantConfig plant;
  QString error;
  ASSERT_TRUE(LoadPlantFile(path, plant, &error)) << error.toStdString();
  // Fatal on purpose: with an empty list the Devices[0] below would read out of bounds.
  ASSERT_EQ(plant.Devices.size(), 1u);
  const TPlantDevice& d = plant.Devices[0];
  EXPECT_EQ(d.Address, 5);
  EXPECT_EQ(d.Model, 240);
  EXPECT_EQ(d.Version, 31);
  // Given counts win; the others are those of a model 240.
  EXPECT_EQ(d.Counts.InB, 3);
  EXPECT_EQ(d.Counts.OutQ, 4);
  EXPECT_EQ(d.Counts.InX, 12);
  EXPECT_EQ(d.Counts.InE, 16);
  EXPECT_EQ(d.Counts.OutD, 6);
  EXPECT_EQ(d.Counts.OutP, 12);
  EXPECT_EQ(d.Counts.OutY, 12);
  // Keys count from 1 and the arrays from 0, so B1 lands in B[0] and B12 in B[11]. B12 is taken
  // although InB=3: a starting value may lie beyond the device's count, as long as it is within
  // the twelve a key can name.
  EXPECT_EQ(d.B[0], std::optional<int16_t>(215));
  EXPECT_EQ(d.B[11], std::optional<int16_t>(-55));
  EXPECT_FALSE(d.B[1].has_value());
  EXPECT_EQ(d.X[1], std::optional<int16_t>(300));
  EXPECT_EQ(d.P[2], std::optional<int16_t>(999));
  EXPECT_EQ(d.Y[11], std::optional<int16_t>(7));
  // Array order, which the index i follows: SV1, HUM, SV2, GEAR, MODE. HUM stands between the two
  // SVs, so SetValues[1] is 500 and SetValues[2] is 170.
  const int16_t setValues[] = {225, 500, 170, 2, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(d.SetValues[i], std::optional<int16_t>(setValues[i])) << i;
  EXPECT_EQ(d.InBits, std::optional<uint32_t>(5));
  EXPECT_EQ(d.OutBits, std::optional<uint32_t>(3));
  EXPECT_EQ(d.AlarmWord, std::optional<uint32_t>(0x201));
  // A given 0 must arrive as a value and not as an empty optional, since empty means the key was
  // left out.
  EXPECT_EQ(d.StatusWord, std::optional<uint32_t>(0));
  EXPECT_DOUBLE_EQ(d.AlarmAfter, 60);
  // The highest of the 32 bits, which a parser going through a signed 32-bit int would refuse or
  // mangle.
  EXPECT_EQ(d.AlarmBits, 0x80000000u);
  EXPECT_DOUBLE_EQ(d.MuteEvery, 45);
  EXPECT_DOUBLE_EQ(d.MuteFor, 12.5);
  EXPECT_EQ(d.DropEvery, 4);
  EXPECT_TRUE(d.Muted);
}

// A section header alone is a valid device. Starting values and words stay empty optionals instead
// of becoming 0, so later code can still tell "not given" from "given as 0".
TEST_F(PlantFile, LeftOutKeysTakeTheDefaults) {
  const QString path = Write("[Device7]\n");
  TPlantConfig plant;
  QString error;
  ASSERT_TRUE(LoadPlantFile(path, plant, &error)) << error.toStdString();
  ASSERT_EQ(plant.Devices.size(), 1u);
  const TPlantDevice& d = plant.Devices[0];
  EXPECT_EQ(d.Model, 23);
  EXPECT_EQ(d.Version, 10);
  EXPECT_EQ(d.Counts.InB, 6);  // the model 23 row: 6 B, 4 X, 8 E, 6 Q, 2 D, 2 P, 3 Y
  EXPECT_EQ(d.Counts.InX, 4);
  EXPECT_EQ(d.Counts.InE, 8);
  EXPECT_EQ(d.Counts.OutQ, 6);
  EXPECT_EQ(d.Counts.OutD, 2);
  EXPECT_EQ(d.Counts.OutP, 2);
  EXPECT_EQ(d.Counts.OutY, 3);
  EXPECT_FALSE(d.B[0].has_value());
  EXPECT_FALSE(d.AlarmWord.has_value());
  EXPECT_FALSE(d.StatusWord.has_value());
  // A left-out AlarmAfter shows as a negative time, unlike MuteEvery and DropEvery below, where 0
  // stands for off.
  EXPECT_LT(d.AlarmAfter, 0);
  EXPECT_EQ(d.MuteEvery, 0);
  EXPECT_EQ(d.DropEvery, 0);
  EXPECT_FALSE(d.Muted);
}

// The Address key wins over the number in the section name: [device9] with Address=30 gives 30.
// Without the key the number is used, and a name without a number, such as [DeviceHall], then
// needs the key. The lower-case section shows that the prefix is matched without regard to case,
// and the devices keep the order of the file.
TEST_F(PlantFile, AddressComesFromTheKeyOrTheSectionNumber) {
  const QString path = Write(
      "[Device5]\n"
      "[DeviceHall]\n"
      "Address=12\n"
      "[device9]\n"
      "Address=30\n");
  TPlantConfig plant;
  QString error;
  ASSERT_TRUE(LoadPlantFile(path, plant, &error)) << error.toStdString();
  ASSERT_EQ(plant.Devices.size(), 3u);
  EXPECT_EQ(plant.Devices[0].Address, 5);
  EXPECT_EQ(plant.Devices[1].Address, 12);
  EXPECT_EQ(plant.Devices[2].Address, 30);
}

// Loading is all or nothing. In "address twice" the first section is good by itself, so a loader
// that added devices while reading would leave it behind; the test demands that only the device
// put there beforehand remains.
TEST_F(PlantFile, FaultsNameTheirPlaceAndLeaveThePlantAlone) {
  // The says texts are fragments looked for within the message, so they pin the section, key or
  // value at fault but not the whole wording. Two cases concern keys that are valid one by one:
  // OutQ=10 and OutD=7 share one limit and fail as 17, and MuteFor=10 with MuteEvery=10 would
  // start each silence just as the last one ends.
  const struct {
    const char* name;
    const char* text;
    const char* says;
  } cases[] = {
      {"misspelt key", "[Device5]\nAdress=5\n", "[Device5] Adress: unknown key"},
      {"thirteenth B", "[Device5]\nB13=1\n", "B13: unknown key"},
      {"too many B", "[Device5]\nInB=13\n", "InB=13 is outside 0..12"},
      {"too many E", "[Device5]\nInE=17\n", "InE=17 is outside 0..16"},
      {"too many Q and D", "[Device5]\nOutQ=10\nOutD=7\n", "OutQ + OutD = 17"},
      {"model beyond a byte", "[Device5]\nModel=256\n", "Model: 256 is outside 0..255"},
      {"address 0", "[DeviceA]\nAddress=0\n", "Address: 0 is outside 1..247"},
      {"address 248", "[Device248]\n", "Address: 248 is outside 1..247"},
      {"no address", "[DeviceHall]\nModel=23\n", "[DeviceHall] Address: missing"},
      {"word beyond 32 bits", "[Device5]\nAlarmWord=0x100000000\n", "AlarmWord: '0x100000000'"},
      {"negative word", "[Device5]\nStatusWord=-1\n", "StatusWord: '-1'"},
      {"value not a number", "[Device5]\nB1=21.5\n", "B1: '21.5' is not a number"},
      {"value beyond 16 bits", "[Device5]\nB1=40000\n", "B1: 40000 is outside -32768..32767"},
      {"seconds not a number", "[Device5]\nAlarmAfter=soon\n", "AlarmAfter: 'soon'"},
      {"never answers again", "[Device5]\nMuteEvery=10\nMuteFor=10\n", "MuteFor: must be"},
      {"address twice", "[Device5]\n[DeviceHall]\nAddress=5\n", "address 5 is given twice"},
      {"foreign section", "[Plant]\nSeed=3\n", "[Plant]: unknown section"},
      {"nothing in it", "; empty\n", "no [Device...] section"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = Write(c.text);
    TPlantConfig plant;
    // Address 200 appears in none of the texts, so no case can fail merely by clashing with this
    // device.
    plant.Devices.push_back(*ParseDeviceSpec("200", nullptr));
    QString error;
    EXPECT_FALSE(LoadPlantFile(path, plant, &error));
    EXPECT_TRUE(error.contains(c.says)) << error.toStdString();
    // The message must open with the file's path, so that a user with several files can tell which
    // one is meant.
    EXPECT_TRUE(error.startsWith(path)) << error.toStdString();
    ASSERT_EQ(plant.Devices.size(), 1u);
    EXPECT_EQ(plant.Devices[0].Address, 200);
  }
}

TEST_F(PlantFile, AMissingFileIsAFault) {
  TPlantConfig plant;
  QString error;
  EXPECT_FALSE(LoadPlantFile(dir_.filePath("none.ini"), plant, &error));
  EXPECT_TRUE(error.contains("cannot read")) << error.toStdString();
}

// The duplicate check covers devices already in the plant, not just the sections of one file. The
// refused load must leave the earlier device in place, hence the count of 1 at the end.
TEST_F(PlantFile, AnAddressAlreadyOnTheBusIsAFault) {
  TPlantConfig plant;
  QString error;
  ASSERT_TRUE(AddDevice(plant, *ParseDeviceSpec("5", &error), &error));
  EXPECT_FALSE(LoadPlantFile(Write("[Device5]\n"), plant, &error));
  EXPECT_TRUE(error.contains("address 5 is given twice")) << error.toStdString();
  EXPECT_EQ(plant.Devices.size(), 1u);
}

TEST(DeviceSpec, AddressModelAndVersionWithTheirDefaults) {
  // Parts are left out from the right: "5:240" keeps the default version 10. A version given as 0
  // is a value and must not be replaced by that default, as "247:110:0" shows, which also uses the
  // highest address allowed.
  const struct {
    const char* text;
    int address, model, version;
  } cases[] = {
      {"5", 5, 23, 10},
      {"5:240", 5, 240, 10},
      {"5:240:31", 5, 240, 31},
      {"247:110:0", 247, 110, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    QString error;
    const std::optional<TPlantDevice> d = ParseDeviceSpec(c.text, &error);
    ASSERT_TRUE(d.has_value()) << error.toStdString();
    EXPECT_EQ(d->Address, c.address);
    EXPECT_EQ(d->Model, c.model);
    EXPECT_EQ(d->Version, c.version);
    // The counts follow the model in the text, so a spec naming 240 must not keep the counts of
    // the default model 23.
    EXPECT_EQ(d->Counts.InB, DefaultCounts(c.model).InB);
    EXPECT_EQ(d->Counts.OutY, DefaultCounts(c.model).OutY);
  }
}

// A colon promises a part: "5:" is an error and not a request for the default model. The numbers
// just past each limit (0 and 248 for the address, 256 for model and version) and a fourth part
// are refused too.
TEST(DeviceSpec, MalformedTextsAreRefused) {
  for (const char* text :
       {"", "0", "248", "-1", "x", "5:", "5:x", "5:256", "5:240:256", "5:240:31:1", "5.0"}) {
    SCOPED_TRACE(text);
    QString error;
    EXPECT_FALSE(ParseDeviceSpec(text, &error).has_value());
    EXPECT_TRUE(error.startsWith("--device")) << error.toStdString();
  }
}

// The last accepted value is 4294967295, or 0xFFFFFFFF; one more, in either notation, must be
// refused and not wrap to 0. Hex needs its prefix, so "12ab" is a fault, as is a prefix with no
// digits after it.
TEST(Word, DecimalOrHexWithinThirtyTwoBits) {
  EXPECT_EQ(ParseWord("513"), std::optional<uint32_t>(513));
  EXPECT_EQ(ParseWord("0x201"), std::optional<uint32_t>(0x201));
  EXPECT_EQ(ParseWord("0X8000"), std::optional<uint32_t>(0x8000));
  EXPECT_EQ(ParseWord("0xFFFFFFFF"), std::optional<uint32_t>(0xFFFFFFFFu));
  EXPECT_EQ(ParseWord("4294967295"), std::optional<uint32_t>(0xFFFFFFFFu));
  for (const char* bad : {"", "0x", "4294967296", "0x100000000", "-1", "12ab", "0x12g"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseWord(bad).has_value());
  }
}

// Every model of the table must fit the station's sample record, or the station would cut it.
TEST(DefaultCountsTable, EveryModelFitsTheSampleRecord) {
  for (int model : {11, 12, 13, 21, 22, 23, 24, 32, 34, 240, 250, 110, 120, 130, 99}) {
    SCOPED_TRACE(model);
    const TSimCounts c = DefaultCounts(model);
    for (int n : {c.InB, c.InX, c.OutP, c.OutY}) EXPECT_LE(n, scopera::kMaxAnalogRegs);
    EXPECT_LE(c.InE, scopera::kMaxInputBits);
    // Q and D outputs share one set of bits in the record, so it is their sum that has to fit, not
    // each count alone.
    EXPECT_LE(c.OutQ + c.OutD, scopera::kMaxOutputBits);
    // Guards against a row of zeros, which would pass every upper limit above.
    EXPECT_GT(c.InB, 0);
  }
}

// The plant served on a clock the test moves by hand.
class Plant : public ::testing::Test {
 protected:
  // Call this before Ask or Find, since plant is null until then. The clock callback captures the
  // fixture and reads nowMs at each call, so a test moves time simply by assigning nowMs, with no
  // need to build again.
  void Build(const std::vector<TPlantDevice>& devices) {
    TPlantConfig config;
    config.Devices = devices;
    plant = std::make_unique<TSimPlant>(config, 1);
    plant->NowMs = [this] { return nowMs; };
  }
  // Dereferences the result unchecked, so pass only a spec that ParseDeviceSpec accepts.
  static TPlantDevice Device(const char* spec) { return *ParseDeviceSpec(spec, nullptr); }

  // Sends one request and decodes the reply. An empty result is how silence looks to a caller; an
  // exception reply is still a reply and comes back with a value.
  std::optional<scopera::TKVRCommand> Ask(const QByteArray& frame, TServeNote* note = nullptr) {
    return Decode(plant->Serve(frame, note));
  }
  // Reads the word through the protocol, two registers joined to 32 bits, and not from the
  // device's memory. Silence gives nullopt, so a comparison with 0 cannot pass just because nobody
  // answered.
  std::optional<uint32_t> AlarmWord(uint8_t addr) {
    const auto answer = Ask(ReadFrame(addr, scopera::fnReadHolding, scopera::regAlarmWord, 2));
    if (!answer) return std::nullopt;
    return DoubleWord(*answer);
  }

  qint64 nowMs = 0;
  std::unique_ptr<TSimPlant> plant;
};

TEST_F(Plant, StartingValuesAreWhatTheControllerAnswers) {
  TPlantDevice d = Device("5:240:31");
  d.B[0] = 215;
  // The second X value, so the read below asks for two registers and looks at offset 1. A negative
  // number also proves that the sign survives the trip through an unsigned 16-bit register.
  d.X[1] = -40;
  d.SetValues[scopera::kSV1] = 225;
  d.AlarmWord = 0x201;
  d.StatusWord = 0;
  Build({d});
  const auto b = Ask(ReadFrame(5, scopera::fnReadInput, scopera::regB, 1));
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(Register(*b, 0), 215);
  const auto x = Ask(ReadFrame(5, scopera::fnReadInput, scopera::regX, 2));
  ASSERT_TRUE(x.has_value());
  EXPECT_EQ(Register(*x, 1), -40);
  const auto sv = Ask(ReadFrame(5, scopera::fnReadHolding, scopera::regSetValues, 5));
  ASSERT_TRUE(sv.has_value());
  EXPECT_EQ(Register(*sv, scopera::kSV1), 225);
  EXPECT_EQ(AlarmWord(5), std::optional<uint32_t>(0x201));
  const auto status = Ask(ReadFrame(5, scopera::fnReadHolding, scopera::regStatusWord, 2));
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(DoubleWord(*status), 0u);
}

TEST_F(Plant, AlarmComesUpOnceAfterItsTime) {
  TPlantDevice d = Device("5");
  d.AlarmAfter = 60;
  d.AlarmBits = 0x201;
  Build({d, Device("6")});
  // A bit already set before the alarm falls due. The raise must OR its bits in: 0x4 | 0x201 =
  // 0x205; an assignment would lose the 0x4.
  plant->Find(5)->Values().AlarmWord = 0x4;
  // AlarmAfter is in seconds and the clock in milliseconds, so 60 falls due at 60'000, and 59'900
  // is still too early.
  nowMs = 59'900;
  EXPECT_EQ(AlarmWord(5), std::optional<uint32_t>(0x4));
  nowMs = 60'000;
  EXPECT_EQ(AlarmWord(5), std::optional<uint32_t>(0x205));  // raised on top of what is there
  EXPECT_EQ(AlarmWord(6), std::optional<uint32_t>(0));
  // The operator's reset (code 0: leave nothing) clears it, and it does not come back.
  const auto reset = Ask(Frame(5, scopera::fnWriteAlarmWord, {0xFF, 0x01, 0, 2, 4, 0, 0, 0, 0}));
  ASSERT_TRUE(reset.has_value());
  // Well past the due time: a plant that raised the bits whenever the time is beyond AlarmAfter
  // would show 0x201 again here.
  nowMs = 600'000;
  EXPECT_EQ(AlarmWord(5), std::optional<uint32_t>(0));
}

// With MuteEvery 45 and MuteFor 15, silence number k, from 1 on, runs from 45k to 45k + 15
// seconds. The start is included and the end is not: 45'000 is silent, 59'999 still is, and 60'000
// answers again. The time before 45'000 is free of silence.
TEST_F(Plant, MuteWindowsRecurAfterTheFirstPeriod) {
  TPlantDevice d = Device("7");
  d.MuteEvery = 45;
  d.MuteFor = 15;
  Build({d, Device("8")});
  const struct {
    qint64 ms;
    bool answers;
  } cases[] = {{0, true},       {44'999, true},  {45'000, false}, {59'999, false},
               {60'000, true},  {89'999, true},  {90'000, false}, {104'999, false},
               {105'000, true}, {135'000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ms);
    nowMs = c.ms;
    TServeNote note;
    EXPECT_EQ(Ask(Frame(7, scopera::fnIdentify), &note).has_value(), c.answers);
    EXPECT_EQ(note.Kind, c.answers ? TServeNote::Answered : TServeNote::Muted);
    EXPECT_TRUE(Ask(Frame(8, scopera::fnIdentify)).has_value());  // its neighbour is unaffected
  }
}

// With DropEvery 3 the third and sixth requests get no reply, which are i = 2 and i = 5 in the
// loop. The note tells Dropped from Muted, although both look like silence on the bus.
TEST_F(Plant, EveryNthRequestIsDropped) {
  TPlantDevice d = Device("7");
  d.DropEvery = 3;
  Build({d});
  const bool expected[] = {true, true, false, true, true, false, true};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    TServeNote note;
    EXPECT_EQ(Ask(Frame(7, scopera::fnIdentify), &note).has_value(), expected[i]);
    EXPECT_EQ(note.Kind, expected[i] ? TServeNote::Answered : TServeNote::Dropped);
  }
}

TEST_F(Plant, StartsMutedUntilUnmuted) {
  TPlantDevice d = Device("9");
  d.Muted = true;
  Build({d});
  TServeNote note;
  EXPECT_FALSE(Ask(Frame(9, scopera::fnIdentify), &note).has_value());
  EXPECT_EQ(note.Kind, TServeNote::Muted);
  // The flag is read when a request is served, so changing it on the running device works from the
  // next request on.
  plant->Find(9)->Muted = false;
  EXPECT_TRUE(Ask(Frame(9, scopera::fnIdentify), &note).has_value());
  EXPECT_EQ(note.Kind, TServeNote::Answered);
}

// A controller takes set values within its ranges only: one outside gets exception 3 and leaves
// the value as it was, so a wrong wire value shows as a failure, never as an echo. The plant file
// narrows a range; the note says what each write carried.
TEST_F(Plant, SetValuesOutsideTheRangesAreRefused) {  // #24
  TPlantDevice d = Device("5");
  d.Ranges[scopera::kMODE].Max = 1;
  Build({d});
  // The pairs sit on a limit and one step past it: 1200 and 1201 for SV1, -350 and -351 for SV2, 3
  // and 4 for GEAR. MODE=2 fails only because of the Max of 1 set above.
  const struct {
    int index;
    int value;
    bool taken;
    const char* note;
  } cases[] = {
      {scopera::kSV1, 1200, true, "addr 5 fn 0x06 answered [SV1=1200]"},
      {scopera::kSV1, 1201, false, "addr 5 fn 0x06 exception 3 [SV1=1201]"},
      {scopera::kSV1, 22550, false, "addr 5 fn 0x06 exception 3 [SV1=22550]"},
      {scopera::kSV2, -350, true, "addr 5 fn 0x06 answered [SV2=-350]"},
      {scopera::kSV2, -351, false, "addr 5 fn 0x06 exception 3 [SV2=-351]"},
      {scopera::kHUM, 1000, true, "addr 5 fn 0x06 answered [HUM=1000]"},
      {scopera::kHUM, 4095, false, "addr 5 fn 0x06 exception 3 [HUM=4095]"},
      {scopera::kGEAR, -1, true, "addr 5 fn 0x06 answered [GEAR=-1]"},
      {scopera::kGEAR, 3, true, "addr 5 fn 0x06 answered [GEAR=3]"},
      {scopera::kGEAR, 4, false, "addr 5 fn 0x06 exception 3 [GEAR=4]"},
      {scopera::kGEAR, -32767, false, "addr 5 fn 0x06 exception 3 [GEAR=-32767]"},
      {scopera::kMODE, 1, true, "addr 5 fn 0x06 answered [MODE=1]"},
      {scopera::kMODE, 2, false, "addr 5 fn 0x06 exception 3 [MODE=2]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    // All cases run on one plant, so the value to be kept is whatever the earlier cases left:
    // SV1=1201 is refused and must leave the 1200 just written.
    const int16_t before = plant->Find(5)->Values().SetValues[c.index];
    const int reg = scopera::regSetValues + c.index;
    TServeNote note;
    // Register and value go out high byte first. The masks cut off the int's sign bits: -350 is
    // 0xFEA2 in 16 bits and is sent as 0xFE, 0xA2.
    const auto answer = Ask(Frame(5, scopera::fnWriteSetValue,
                                  {reg >> 8, reg & 0xFF, (c.value >> 8) & 0xFF, c.value & 0xFF}),
                            &note);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(note.Text(), QString(c.note));
    // An exception reply carries the request's function code with the top bit set, here 0x06 |
    // 0x80 = 0x86.
    EXPECT_EQ(answer->Cmd, c.taken ? scopera::fnWriteSetValue : (scopera::fnWriteSetValue | 0x80));
    EXPECT_EQ(plant->Find(5)->Values().SetValues[c.index], c.taken ? int16_t(c.value) : before);
  }
}

TEST_F(PlantFile, RangesNarrowWhatAControllerTakes) {  // #24
  TPlantConfig plant;
  QString error;
  ASSERT_TRUE(
      LoadPlantFile(Write("[Device5]\r\nMODEMax=1\r\nSV1Min=100\r\nSV1Max=300\r\n"), plant, &error))
      << error.toStdString();
  ASSERT_EQ(plant.Devices.size(), 1u);
  const TPlantDevice& d = plant.Devices[0];
  // Only MODEMax was given, so the lower limit keeps its default: each end of a range is set on
  // its own.
  EXPECT_EQ(d.Ranges[scopera::kMODE].Min, 0);
  EXPECT_EQ(d.Ranges[scopera::kMODE].Max, 1);
  EXPECT_EQ(d.Ranges[scopera::kSV1].Min, 100);
  EXPECT_EQ(d.Ranges[scopera::kSV1].Max, 300);
  EXPECT_EQ(d.Ranges[scopera::kHUM].Max, 1000) << "the others keep the controller's own";
  TPlantConfig bad;
  // Both numbers lie within GEAR's own range of -1 to 3, so it is their order that is refused, not
  // their size.
  EXPECT_FALSE(LoadPlantFile(Write("[Device5]\r\nGEARMin=2\r\nGEARMax=1\r\n"), bad, &error));
  EXPECT_TRUE(error.contains("GEARMax")) << error.toStdString();
}

TEST_F(Plant, NotesSayWhatBecameOfTheRequest) {
  Build({Device("5")});
  QByteArray badChecksum = Frame(5, scopera::fnIdentify);
  // After the colon come two digits of address and two of function, so index 5 is the first
  // checksum digit. The swap changes it whatever it was, and leaves address and function readable
  // for the note.
  badChecksum[5] = badChecksum[5] == '0' ? '1' : '0';
  const struct {
    const char* name;
    QByteArray frame;
    const char* text;
  } cases[] = {
      {"identify", Frame(5, scopera::fnIdentify), "addr 5 fn 0x41 answered"},
      {"register it lacks", ReadFrame(5, scopera::fnReadHolding, 0x1234, 1),
       "addr 5 fn 0x03 exception 2"},
      {"function it lacks", Frame(5, 0x2B), "addr 5 fn 0x2b exception 1"},
      {"nobody there", Frame(9, scopera::fnIdentify), "addr 9 fn 0x41 no such device"},
      {"bad checksum", badChecksum, "addr 5 fn 0x41 bad checksum"},
      {"not hex", ":05ZZ00\r\n", "not a frame"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TServeNote note;
    // The reply is ignored, as the note alone is under test. It names address and function even
    // for a bad checksum or an absent device, but not when the text cannot be read as hex.
    plant->Serve(c.frame, &note);
    EXPECT_EQ(note.Text(), QString(c.text));
  }
}

}  // namespace
}  // namespace kvrsim
