// Whole poll passes through real frame text against the simulated controllers.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLocale>

#include "devices/name_tables.h"
#include "link/link_views.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"
#include "support/link_rig.h"
#include "support/sim_history.h"
#include "support/test_text.h"

namespace scopera {
namespace {

using testing::LinkRig;

// Fixture for passes over the simulated bus. Each test adds controllers to rig.Bus and devices
// with the same address to rig.Controller, connects, pumps messages until the wanted change flag
// has come, and then compares the device with the simulator.
class PollCycle : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both values must be written before LoadConfig, which hands them to the controller. A test
    // that changes the configuration afterwards has to call LoadConfig again, as the gateway test
    // does.
    rig.Cfg.WriteInteger("Communication", "rsTimeOut", 150);
    rig.Cfg.WriteInteger("Communication", "rsPullDelay", 10);
    rig.Controller->LoadConfig();
  }

  // Compares only as many registers as the simulator has, since the arrays may be longer than
  // that. The callers stop polling first, because a further pass could change one side during the
  // comparison. EXPECT is used throughout, so one wrong register does not hide the others.
  static void ExpectSampleMatches(const TKVRDevice& device, const kvrsim::TSimController& sim) {
    const TSampleRecord& s = device.Sample;
    const kvrsim::TSimValues& v = sim.Values();
    const kvrsim::TSimCounts& n = sim.Counts();
    for (int i = 0; i < n.InB; ++i) EXPECT_EQ(s.B[i], v.B[i]) << "B" << i + 1;
    for (int i = 0; i < n.InX; ++i) EXPECT_EQ(s.X[i], v.X[i]) << "X" << i + 1;
    for (int i = 0; i < n.OutP; ++i) EXPECT_EQ(s.P[i], v.P[i]) << "P" << i + 1;
    for (int i = 0; i < n.OutY; ++i) EXPECT_EQ(s.Y[i], v.Y[i]) << "Y" << i + 1;
    EXPECT_EQ(s.InBits, v.InBits);
    EXPECT_EQ(s.OutBits, v.OutBits);
    EXPECT_EQ(s.AlarmWord, v.AlarmWord);
    EXPECT_EQ(s.StatusWord, v.StatusWord);
    EXPECT_EQ(s.SV[kSV1], v.SetValues[kSV1]);
    EXPECT_EQ(s.SV[kHUM], v.SetValues[kHUM]);
    EXPECT_EQ(s.SV[kSV2], v.SetValues[kSV2]);
    // The gear is kept one higher in the sample than in the controller: a controller value of 3 is
    // sampled as 4, and -1 as 0. The other set values compared here are taken over unchanged.
    EXPECT_EQ(s.SV[kGEAR], v.SetValues[kGEAR] + 1);
  }

  LinkRig rig;
};

TEST_F(PollCycle, FullPassEndsInPassDoneWithTheSimulatorsValues) {
  kvrsim::TSimController& sim = rig.Bus.Add(5, 240, 31);
  // Sets bits 0 and 9, so that the alarm comparison has a value other than zero to find, with bits
  // in both the low and the next byte.
  sim.Values().AlarmWord = 0x00000201;
  TKVRDevice* device = rig.Controller->AddDevice(5);
  rig.Controller->Connect();
  ASSERT_TRUE(rig.WaitForFlag(dcIdentified));
  EXPECT_EQ(device->Model, 240);
  // The name is put together from the identified model 240, the version 31 written as 3.1, and the
  // address 5.
  EXPECT_EQ(device->ModelName, "KVR240 v3.1 (5)");
  ASSERT_TRUE(rig.WaitForFlag(dcPassDone));
  rig.Controller->SetActive(false);
  ExpectSampleMatches(*device, sim);
  EXPECT_EQ(device->RunState, 5);
  EXPECT_GT(device->Sample.SampleTime, 0);
  EXPECT_EQ(device->Sample.RunStart, device->RunStart);
  EXPECT_TRUE(rig.ErrorLog.Parts.empty()) << rig.ErrorLog.Text().toStdString();
}

TEST_F(PollCycle, SeveralDevicesAreReadInTurnAndFollowTheirDrift) {
  // The addresses run from 1 in array order, so sims[i] belongs to the device with address i + 1.
  // The checks below depend on that pairing.
  kvrsim::TSimController* sims[] = {&rig.Bus.Add(1, 11, 10), &rig.Bus.Add(2, 110, 12),
                                    &rig.Bus.Add(3, 34, 20)};
  for (int a : {1, 2, 3}) rig.Controller->AddDevice(a);
  rig.Controller->Connect();
  ASSERT_TRUE(rig.WaitForFlag(dcPassDone, 9, 20000));  // three passes each
  rig.Controller->SetActive(false);
  // Lets events still queued after the stop run out before the samples are compared.
  PumpFor(50);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    TKVRDevice* device = rig.Controller->FindDevice(i + 1);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->Model, sims[i]->Model());
    // The last pass of a device may have been cut short; its values then lag one drift step.
    if (rig.LastFlags(i + 1) & dcPassDone) ExpectSampleMatches(*device, *sims[i]);
  }
}

// The unanswered frame goes to address 77, yet the time-out has to be reported for device 5, which
// holds the pass at that moment.
TEST_F(PollCycle, TimeOutIsChargedToTheDeviceOfThePass) {
  rig.Bus.Add(5, 23, 23);
  TKVRDevice* device = rig.Controller->AddDevice(5);
  device->SetModel(23);
  device->Name = "Hala 1";
  // A request to an address nobody answers, sent while device 5 has the pass.
  rig.Controller->CurrentIndex = 0;
  rig.Controller->LastStart = regNone;
  // Queued before Connect so that this request is already waiting when polling starts.
  rig.Controller->QueueIdentify(77);
  rig.Controller->Connect();
  ASSERT_TRUE(rig.WaitForFlag(dcNoAnswer));
  rig.Controller->SetActive(false);
  // The very first update must be the time-out, and its flags are compared as a whole: another
  // flag set beside dcNoAnswer fails the test.
  EXPECT_EQ(rig.Updates.front().Device, device);
  EXPECT_EQ(rig.Updates.front().Flags, dcNoAnswer);
  EXPECT_FALSE(device->Connected);
  EXPECT_TRUE(device->NoAnswer);
  // Guards the indexing below. More parts may follow, because polling can log further entries
  // before it is stopped.
  ASSERT_GE(rig.ErrorLog.Parts.size(), 3u);
  // Only the end of the heading is compared, so whatever precedes it is left open.
  EXPECT_TRUE(rig.ErrorLog.Parts[0].first.endsWith(" TimeOut : \r\n"));
  EXPECT_EQ(rig.ErrorLog.Parts[0].second, clOlive);
  EXPECT_EQ(rig.ErrorLog.Parts[1].first, " * SubAddr : 65535 (0xFFFF)\r\n * Device  : 0\r\n");
  EXPECT_EQ(rig.ErrorLog.Parts[1].second, clGreen);
  EXPECT_EQ(rig.ErrorLog.Parts[2].first, " * Address : 5\r\n * Name    : Hala 1\r\n");
  EXPECT_EQ(rig.ErrorLog.Parts[2].second, clBlack);
}

TEST_F(PollCycle, MoreThanThreeTimeOutsStartANewRun) {
  kvrsim::TSimController& sim = rig.Bus.Add(5, 23, 23);
  TKVRDevice* device = rig.Controller->AddDevice(5);
  rig.Controller->Connect();
  ASSERT_TRUE(rig.WaitForFlag(dcPassDone));
  ASSERT_FALSE(device->NewRun);
  const TDateTime firstRun = device->RunStart;

  // Recorded inside the callback, since FailCount and NewRun change with each further time-out and
  // could not be read back afterwards.
  std::vector<std::pair<int, bool>> seen;  // fail count and NewRun at each time-out
  // This takes the place of the handler set before, so it has to go on filling rig.Updates itself.
  rig.Controller->OnDeviceUpdate = [&](TKVRDevice* d, TChangeFlags flags) {
    rig.Updates.push_back({d, flags});
    if (flags & dcNoAnswer) seen.emplace_back(d->FailCount, d->NewRun);
  };
  sim.Muted = true;
  // Four time-outs give at least four entries in seen, which makes seen[3] below valid.
  ASSERT_TRUE(rig.WaitForFlag(dcNoAnswer, 4));
  EXPECT_EQ(seen[0], std::make_pair(1, false));
  // The limit lies between the third and the fourth time-out in a row: a count of 3 still belongs
  // to the old run, 4 asks for a new one.
  EXPECT_EQ(seen[2], std::make_pair(3, false));
  EXPECT_EQ(seen[3], std::make_pair(4, true));

  sim.Muted = false;
  ASSERT_TRUE(rig.WaitForFlag(dcPassDone, 1, 10000));
  rig.Controller->SetActive(false);
  EXPECT_TRUE(device->Connected);
  EXPECT_EQ(device->FailCount, 0);
  EXPECT_FALSE(device->NewRun) << "consumed by the first complete pass";
  // The new run has its own start time, later than the one kept from before the silence.
  EXPECT_GT(device->RunStart, firstRun);
}

TEST_F(PollCycle, ExceptionAnswerIsReportedAndPollingGoesOn) {
  // The simulator has fewer P outputs than the record claims: an illegal address.
  rig.Bus.Add(5, 23, 23, kvrsim::TSimCounts{2, 2, 2, 1, 1, 1, 1});
  TKVRDevice* device = rig.Controller->AddDevice(5);
  device->SetModel(23);
  // The last count is that of the P outputs: the device asks for three where the simulator has
  // one. The other counts agree, so only the P read is refused.
  device->SetRegisterCounts(2, 2, 2, 1, 1, 1, 3);
  rig.Controller->Connect();
  ASSERT_TRUE(rig.WaitForFlag(dcPassDone));
  rig.Controller->SetActive(false);
  const QString log = rig.ErrorLog.Text();
  EXPECT_TRUE(log.contains(" Error : \r\n")) << log.toStdString();
  EXPECT_TRUE(log.contains(" * SubAddr : 65472 (0xFFC0)"));
  EXPECT_TRUE(log.contains("   -> Command : 3\r\n"));
  // Code 2 is the Modbus exception for an illegal data address, here in answer to function 3 at
  // 0xFFC0.
  EXPECT_TRUE(log.contains("    ! ErrCode : 2\r\n"));
  EXPECT_EQ(rig.CountFlag(dcNoAnswer), 0) << "an exception is an answer, not a time-out";
}

TEST_F(PollCycle, EmptyDeviceListKeepsTickingWithoutSending) {
  rig.Controller->Connect();
  // 200 ms is many times the pull delay of 10, so a tick that wrongly sent something would show up
  // in Writes.
  PumpFor(200);
  EXPECT_TRUE(rig.Controller->PollTimer.isActive());
  EXPECT_EQ(rig.Port->Writes, 0);
  EXPECT_TRUE(rig.Updates.empty());
}

TEST_F(PollCycle, AnswersSplitIntoSmallArrivalsStillComplete) {
  // Each answer comes in pieces of three bytes, so a frame is spread over several arrivals and has
  // to be gathered before it can be decoded.
  rig.Port->ChunkSize = 3;
  rig.Port->AnswerDelayMs = 1;
  kvrsim::TSimController& sim = rig.Bus.Add(5, 23, 23);
  TKVRDevice* device = rig.Controller->AddDevice(5);
  rig.Controller->Connect();
  ASSERT_TRUE(rig.WaitForFlag(dcPassDone));
  rig.Controller->SetActive(false);
  ExpectSampleMatches(*device, sim);
}

TEST_F(PollCycle, GatewayCarriesTheSamePass) {
  rig.Cfg.WriteInteger("Communication", "PortKind", 2);
  rig.Cfg.WriteInteger("Communication", "ethPullDelay", 100);
  // SetUp has already loaded the serial settings, so the new port kind counts only after this
  // second load.
  rig.Controller->LoadConfig();
  kvrsim::TSimController& sim = rig.Bus.Add(5, 23, 23);
  TKVRDevice* device = rig.Controller->AddDevice(5);
  rig.Controller->Connect();
  ASSERT_TRUE(rig.WaitForFlag(dcPassDone, 1, 10000));
  rig.Controller->SetActive(false);
  ExpectSampleMatches(*device, sim);
  EXPECT_EQ(rig.Port->Writes, 0);
  // Address 05 and function 41 are followed by the checksum: 0x05 + 0x41 = 0x46, and its two's
  // complement in one byte is 0xBA. The serial port must have seen no write at all.
  EXPECT_EQ(rig.Gateway->Sent.first(), ":0541BA\r\n");
}

// Whatever gear or mode is written, the controller holds that gear and the read-back shows it.
TEST_F(PollCycle, EveryGearWrittenIsTheGearReadBack) {  // #14
  kvrsim::TSimController& sim = rig.Bus.Add(5, 23, 23);
  TKVRDevice* device = rig.Controller->AddDevice(5);
  rig.Controller->Connect();
  ASSERT_TRUE(rig.WaitForFlag(dcPassDone));
  // The controller's own numbering: its gear 0 is the first gear, one below the names' index.
  const struct {
    // The index used by the device and by GearName, where 0 is "Regulator" and 1 the first gear.
    int16_t picked;
    // One below picked, so "Regulator" is held as -1.
    int16_t controllerHolds;
    const char* shown;
  } gears[] = {{4, 3, "IV bieg"},  {0, -1, "Regulator"}, {1, 0, "I bieg"},
               {3, 2, "III bieg"}, {2, 1, "II bieg"}};
  for (const auto& gear : gears) {
    SCOPED_TRACE(gear.shown);
    // The value to write is placed in Pending first; WriteSetValue is given only the device and
    // the parameter.
    device->Params[kGEAR].Pending = gear.picked;
    rig.Controller->WriteSetValue(device, kGEAR);
    // The pass after the write reads the set values again.
    ASSERT_TRUE(PumpUntil([&] { return sim.Values().SetValues[kGEAR] == gear.controllerHolds; },
                          5000));
    // A pass that was under way during the write may have read the set values before it, so two
    // passes are awaited.
    ASSERT_TRUE(rig.WaitForFlag(dcPassDone, 2));
    EXPECT_EQ(device->Sample.SV[kGEAR], gear.picked);
    EXPECT_EQ(GearName(device->Sample.SV[kGEAR]), QString::fromUtf8(gear.shown));
  }
  device->Params[kMODE].Pending = 2;
  rig.Controller->WriteSetValue(device, kMODE);
  // The mode is written without the shift that the gear has: 2 arrives as 2.
  ASSERT_TRUE(PumpUntil([&] { return sim.Values().SetValues[kMODE] == 2; }, 5000));
  rig.Controller->SetActive(false);
  EXPECT_EQ(device->Sample.SV[kMODE], 2);
}

// Keeps each load value in order, so that a test can also see that an unchanged value was not
// shown again. Of the refresh texts only the last is kept.
class RecordingShell : public TLinkShell {
 public:
  void ShowLoad(int load) override { Loads.push_back(load); }
  void ShowRefreshTime(const QString& text) override { Refresh = text; }
  std::vector<int> Loads;
  QString Refresh;
};

TEST_F(PollCycle, LoadGaugeJumpsUpAndDecaysSlowly) {
  RecordingShell shell;
  rig.Controller->Shell = &shell;
  rig.Controller->Connect();
  // From here only the direct SendStep calls send anything, which makes the length of the queue at
  // each step exact.
  rig.Controller->PollTimer.stop();
  for (int i = 0; i < 21; ++i) rig.Controller->QueueIdentify(100 + i);
  rig.Controller->SendStep();  // 20 left: shows 20 at once
  // Without this, waiting for an answer that never comes could end in a time-out and disturb the
  // next step.
  rig.Controller->AnswerTimer.stop();
  ASSERT_EQ(shell.Loads, std::vector<int>{20});
  rig.Controller->SendStep();  // 19: (1900 + 99 * 2000) / 100 = 1999 -> 20, unchanged
  rig.Controller->AnswerTimer.stop();
  EXPECT_EQ(shell.Loads.size(), 1u);
  // Has to stand before AddDevice, which produces the text: the expected "0.1s" needs a decimal
  // point, not a comma.
  testing::LocaleGuard locale(QLocale::c());
  rig.Controller->AddDevice(1);
  EXPECT_EQ(shell.Refresh, "0.1s") << "1 device x 10 ms x 9 x 1.1 = 0.099 s";
}

TEST_F(PollCycle, FirstRecordWaitsUntilEveryReadWasAnsweredOnce) {  // #12
  rig.Bus.Add(5, 23, 23);
  testing::SimHistory history(1, 5, 23, 23);
  TKVRDevice* device = rig.Controller->AddDevice(5);
  device->OpenSampleFile(MonitoringDir() + "device_5.irm");
  // The Y read (function 3 at 0xFF80) goes unanswered.
  bool dropY = true;
  // dropY is captured by reference, so changing the variable later turns the loss on or off
  // without installing a new filter.
  rig.Port->Drops = [&](const QByteArray& frame) { return dropY && frame.startsWith(":0503FF80"); };
  rig.Controller->Connect();
  ASSERT_TRUE(rig.WaitForFlag(dcPassDone, 2, 10000));
  // Each of the two passes contains one Y read that is dropped.
  EXPECT_GE(rig.CountFlag(dcNoAnswer), 2);
  EXPECT_EQ(device->RecCount, 0);
  EXPECT_EQ(QFileInfo(device->SampleFileName).size(), 0)
      << "no record while the Y outputs were never read";

  dropY = false;
  ASSERT_TRUE(PumpUntil([&] { return device->RecCount >= 1; }, 10000));
  // A failed read later keeps the last value known, and records go on.
  dropY = true;
  ASSERT_TRUE(PumpUntil([&] { return device->RecCount >= 3; }, 10000));
  rig.Controller->SetActive(false);

  const TSampleRead read = device->ReadSampleRange(0, 3);
  ASSERT_EQ(read.Samples.size(), 3u);
  for (const TSampleRecord& record : read.Samples) EXPECT_TRUE(history.Next(record));
  const int outY = history.Counts().OutY;
  const auto y = [outY](const TSampleRecord& r) { return std::vector<int16_t>(r.Y, r.Y + outY); };
  // All zeros would mean that the first record was written before any Y answer had arrived.
  EXPECT_NE(y(read.Samples[0]), std::vector<int16_t>(size_t(outY), 0)) << "Y as it was read";
  EXPECT_EQ(y(read.Samples[1]), y(read.Samples[0])) << "kept while its read fails";
  EXPECT_EQ(y(read.Samples[2]), y(read.Samples[0]));
}

TEST_F(PollCycle, ExceptionAnswerCountsAsAnsweredForTheFirstRecord) {  // #12
  // The simulator has fewer P outputs than the record claims: its P read is an exception.
  rig.Bus.Add(5, 23, 23, kvrsim::TSimCounts{2, 2, 2, 1, 1, 1, 1});
  TKVRDevice* device = rig.Controller->AddDevice(5);
  device->OpenSampleFile(MonitoringDir() + "device_5.irm");
  device->SetModel(23);
  device->SetRegisterCounts(2, 2, 2, 1, 1, 1, 3);
  rig.Controller->Connect();
  ASSERT_TRUE(rig.WaitForFlag(dcPassDone));
  rig.Controller->SetActive(false);
  EXPECT_TRUE(rig.ErrorLog.Text().contains(" * SubAddr : 65472 (0xFFC0)"));
  // The refused P read does not hold the record back, unlike the unanswered Y read in the test
  // before: the first complete pass already writes one.
  EXPECT_EQ(device->RecCount, 1);
}

}  // namespace
}  // namespace scopera
