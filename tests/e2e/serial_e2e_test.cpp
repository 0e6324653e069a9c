// The station's link over a real tty against the kvr-sim program: identification, polling,
// silent and noisy controllers, the modem, and a simulator that dies and comes back.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <map>

#include "devices/device.h"
#include "link/controller.h"
#include "link/gateway_client.h"
#include "link/rs232.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"
#include "sim_bus.h"
#include "support/fakes.h"
#include "support/sim_history.h"
#include "support/sim_process.h"
#include "support/temp_home.h"

namespace scopera {
namespace {

using testing::SimProcess;

// A station with a real serial port, its COM1 mapped onto the simulator's link.
class SerialStation : public ::testing::Test {
 protected:
  // Writes the port map and the settings before a controller exists. Port 1 stands for COM1, which
  // ports.map leads to the simulator's link.
  void SetUp() override {
    link = home.Path("kvr-link");
    QFile map(LibraryDir() + "ports.map");
    ASSERT_TRUE(map.open(QIODevice::WriteOnly));
    map.write(("COM1=" + link + "\n").toUtf8());
    // Closing writes the buffered line to disk, where the program looks it up.
    map.close();
    cfg = std::make_unique<TIniFile>(LibraryDir() + "Main.cfg");
    cfg->WriteInteger("Communication", "Port", 1);
    cfg->WriteInteger("Communication", "rsTimeOut", 300);
    cfg->WriteInteger("Communication", "rsPullDelay", 20);
  }

  // The update handler and the controller's pointers use prompts, errorLog, updates and firstPass,
  // which are declared after the controller and would be destroyed before it. Resetting it here
  // ends it while they still exist.
  void TearDown() override { controller.reset(); }

  // The link path stays the same for each simulator a test starts, so the port map written in
  // SetUp remains valid after a restart.
  void StartSim(QStringList arguments) {
    sim = std::make_unique<SimProcess>(KVR_SIM_PATH, QStringList{"--pty", link} + arguments);
    ASSERT_TRUE(sim->Start(link)) << sim->Output().constData();
  }

  // LoadConfig runs in here, so a test that needs other communication settings writes them to cfg
  // before this call.
  void MakeController() {
    controller = std::make_unique<TController>(*cfg, std::make_unique<TComm>(),
                                               std::make_unique<testing::FakeGateway>());
    controller->Prompts = &prompts;
    controller->ErrorLog = &errorLog;
    controller->LoadConfig();
    controller->OnDeviceUpdate = [this](TKVRDevice* device, TChangeFlags flags) {
      updates.push_back({device->Address, flags});
      // Keeps a copy of the sample from the first finished pass only. Later passes carry changed
      // values and would no longer match the simulator's initial ones.
      if ((flags & dcPassDone) && !firstPass.count(device->Address))
        firstPass[device->Address] = device->Sample;
    };
  }

  // One update can carry several flags at once, so the bit is tested and the same update may count
  // for more than one flag.
  int Count(int address, TChangeFlags flag) const {
    int n = 0;
    for (const auto& u : updates)
      if (u.first == address && (u.second & flag)) ++n;
    return n;
  }

  bool WaitFor(int address, TChangeFlags flag, int count, int timeoutMs = 10000) {
    // Counts from the moment of the call: with 3 matching updates stored and a count of 2, it
    // waits for the fifth. Earlier updates therefore never satisfy a wait.
    const int target = Count(address, flag) + count;
    return PumpUntil([&] { return Count(address, flag) >= target; }, timeoutMs);
  }

  testing::TempHome home;
  QString link;
  std::unique_ptr<TIniFile> cfg;
  std::unique_ptr<SimProcess> sim;
  std::unique_ptr<TController> controller;
  testing::ScriptedPrompts prompts;
  testing::RecordingLog errorLog;
  std::vector<std::pair<int, TChangeFlags>> updates;
  std::map<int, TSampleRecord> firstPass;
};

TEST_F(SerialStation, IdentifiesAndPollsThreeControllers) {
  StartSim({"--seed", "3", "--device", "1:23:10", "--device", "2:110:12", "--device", "3:240:31"});
  MakeController();
  for (int address : {1, 2, 3}) controller->AddDevice(address);
  controller->Connect();
  ASSERT_TRUE(controller->Active);
  // The map holds one entry for each address, so a size of 3 means that all three controllers have
  // finished a pass, in whatever order.
  ASSERT_TRUE(PumpUntil([&] { return firstPass.size() == 3; }, 20000));

  // The simulator's first pass serves its initial values, which follow from the seed.
  kvrsim::TSimBus expected(3);
  const std::tuple<int, int, int> plant[] = {{1, 23, 10}, {2, 110, 12}, {3, 240, 31}};
  for (const auto& [address, model, version] : plant) {
    SCOPED_TRACE(address);
    // Builds the same controller inside the test from the same seed, address, model and version.
    // These must agree with the --device arguments above, or the values will differ.
    const kvrsim::TSimController& sim = expected.Add(uint8_t(address), model, version);
    const TKVRDevice* device = controller->FindDevice(address);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->Model, model);
    EXPECT_EQ(device->IdVersion, version);
    const TSampleRecord& s = firstPass[address];
    const kvrsim::TSimValues& v = sim.Values();
    const kvrsim::TSimCounts& n = sim.Counts();
    // The loops run to the number of registers this model has, so places of the sample beyond it
    // are not compared.
    for (int i = 0; i < n.InB; ++i) EXPECT_EQ(s.B[i], v.B[i]) << "B" << i + 1;
    for (int i = 0; i < n.InX; ++i) EXPECT_EQ(s.X[i], v.X[i]) << "X" << i + 1;
    for (int i = 0; i < n.OutP; ++i) EXPECT_EQ(s.P[i], v.P[i]) << "P" << i + 1;
    for (int i = 0; i < n.OutY; ++i) EXPECT_EQ(s.Y[i], v.Y[i]) << "Y" << i + 1;
    EXPECT_EQ(s.InBits, v.InBits);
    EXPECT_EQ(s.OutBits, v.OutBits);
    EXPECT_EQ(s.StatusWord, v.StatusWord);
    EXPECT_EQ(s.AlarmWord, v.AlarmWord);
    EXPECT_EQ(s.SV[kSV1], v.SetValues[kSV1]);
    // The station keeps the gear one above the value on the wire: a controller's 0 is stored as 1.
    EXPECT_EQ(s.SV[kGEAR], v.SetValues[kGEAR] + 1);
  }
  EXPECT_EQ(errorLog.Text(), "") << "no time-out, no exception";
}

TEST_F(SerialStation, MutedControllerTimesOutAndComesBack) {
  StartSim({"--device", "1:23:10", "--device", "2:23:10"});
  MakeController();
  for (int address : {1, 2}) controller->AddDevice(address);
  controller->Connect();
  ASSERT_TRUE(WaitFor(2, dcPassDone, 1));
  sim->Command("mute 2");
  // Waits for two unanswered requests made after the mute before it looks at the state and the
  // log.
  ASSERT_TRUE(WaitFor(2, dcNoAnswer, 2));
  EXPECT_FALSE(controller->FindDevice(2)->Connected);
  EXPECT_TRUE(errorLog.Text().contains(" TimeOut : \r\n"));
  EXPECT_TRUE(errorLog.Text().contains(" * Address : 2\r\n"));
  ASSERT_TRUE(WaitFor(1, dcPassDone, 1)) << "the other controller is still polled";

  sim->Command("unmute 2");
  ASSERT_TRUE(WaitFor(2, dcPassDone, 1));
  EXPECT_TRUE(controller->FindDevice(2)->Connected);
  // One finished pass sets the count back to zero; the failures do not wear off one by one.
  EXPECT_EQ(controller->FindDevice(2)->FailCount, 0);
}

TEST_F(SerialStation, AlarmAndGarbageFromTheLine) {
  StartSim({"--device", "4:32:11"});
  MakeController();
  controller->AddDevice(4);
  controller->Connect();
  ASSERT_TRUE(WaitFor(4, dcPassDone, 1));
  // 0x201 sets bits 0 and 9, one in each byte of the word, so a lost or swapped byte would show in
  // the comparison.
  sim->Command("alarm 4 0x201");
  ASSERT_TRUE(WaitFor(4, dcAlarmCode, 1));
  EXPECT_EQ(controller->FindDevice(4)->Sample.AlarmWord, 0x201u);
  for (int i = 0; i < 5; ++i) sim->Command("garbage");
  // The three passes are counted from here, after the garbage was sent, so those finished earlier
  // do not help.
  ASSERT_TRUE(WaitFor(4, dcPassDone, 3)) << "polling goes on after the noise";
  EXPECT_TRUE(controller->Active);
}

TEST_F(SerialStation, LateAndRepeatedAnswersAreDroppedAndOnlyServedValuesRecorded) {  // #13
  // A slow line: answers take 200 ms, more than the pull delay. Every seventh comes 150 ms
  // after the 300 ms time-out, while the next request would be waiting for its answer but for
  // the guard; taken for it, the answers behind it would each be taken for the request after
  // theirs. Every fifth answer comes twice.
  StartSim({"--seed", "5", "--delay", "200", "--late-every", "7", "--late-by", "0.25",
            "--twice-every", "5", "--device", "1:110:12", "--device", "2:120:15"});
  // Replaces the 20 ms from SetUp, and must come before MakeController, which loads it. A late
  // answer arrives 200 + 250 = 450 ms after its request.
  cfg->WriteInteger("Communication", "rsPullDelay", 100);
  MakeController();
  controller->SampleFolder = MonitoringDir();
  for (int address : {1, 2})
    controller->AddDevice(address)->OpenSampleFile(controller->SampleFolder + "device_" +
                                                   QString::number(address) + ".irm");
  controller->Connect();
  ASSERT_TRUE(controller->Active);
  // Four records from both devices, so that each recording has been through a stretch of late and
  // doubled answers.
  ASSERT_TRUE(PumpUntil(
      [&] {
        return controller->FindDevice(1)->RecCount >= 4 && controller->FindDevice(2)->RecCount >= 4;
      },
      90000));
  controller->Disconnect();

  const int timeOuts = Count(1, dcNoAnswer) + Count(2, dcNoAnswer);
  EXPECT_GT(timeOuts, 0);
  // A doubled answer leaves a stray copy without costing a time-out, so here the stray answers
  // outnumber the time-outs, unlike on the gateway link, where they cannot.
  EXPECT_GT(controller->StrayCount(), timeOuts) << "the late answers and the copies";
  EXPECT_TRUE(errorLog.Text().contains(" Stray answers : 1 from address "));
  const struct {
    int address, model, version;
  } plant[] = {{1, 110, 12}, {2, 120, 15}};
  for (const auto& p : plant) {
    SCOPED_TRACE(p.address);
    TKVRDevice* device = controller->FindDevice(p.address);
    // Seed 5 repeats the simulator's argument. The records are checked in the order they were
    // written, each against the served values for that address.
    testing::SimHistory history(5, uint8_t(p.address), p.model, p.version);
    const TSampleRead read = device->ReadSampleRange(0, device->RecCount);
    ASSERT_EQ(read.Error, "");
    for (size_t i = 0; i < read.Samples.size(); ++i)
      ASSERT_TRUE(history.Next(read.Samples[i])) << "record " << i;
  }
}

TEST_F(SerialStation, ModemDialsThenPolls) {
  StartSim({"--modem", "--device", "7:24:15"});
  // PortKind 1 turns to the modem, which has its own time-out and pull delay keys; the rs keys
  // from SetUp do not stand in for them.
  cfg->WriteInteger("Communication", "PortKind", 1);
  cfg->WriteInteger("Communication", "MCS", 1);
  cfg->WriteInteger("Communication", "modTimeOut", 500);
  cfg->WriteInteger("Communication", "modPullDelay", 20);
  MakeController();
  controller->SetPhoneNo("0221234567");
  controller->AddDevice(7);
  controller->Connect();
  // Checked without pumping messages first: dialling has to be finished when Connect returns.
  EXPECT_TRUE(controller->Active);
  ASSERT_EQ(prompts.Infos.size(), 1) << "the modem's reply is shown once";
  EXPECT_TRUE(prompts.Infos[0].contains("CONNECT")) << prompts.Infos[0].toStdString();
  ASSERT_TRUE(WaitFor(7, dcPassDone, 2));
  controller->Disconnect();
  EXPECT_FALSE(controller->Active);
  // Hanging up adds no message to the one shown on connecting.
  EXPECT_EQ(prompts.Infos.size(), 1);
}

TEST_F(SerialStation, SurvivesTheSimulatorDyingAndReconnects) {
  StartSim({"--device", "1:23:10"});
  MakeController();
  // This name appears in the question about the lost link, checked below.
  controller->ConnectionName = "COM1";
  controller->AddDevice(1);
  controller->Connect();
  ASSERT_TRUE(WaitFor(1, dcPassDone, 1));

  sim->Kill();
  // The answer is set before messages are pumped, because the question comes up during the wait
  // and is answered from this list.
  prompts.Answers = {true};  // Yes: leave the link off and check the settings
  ASSERT_TRUE(PumpUntil([&] { return !prompts.Questions.isEmpty(); }, 20000));
  EXPECT_FALSE(controller->Active);
  EXPECT_TRUE(prompts.Questions[0].startsWith("Brak połączenia z COM1"));

  // The new process serves the same link path, so the controller can open COM1 again with its
  // configuration and device unchanged.
  StartSim({"--device", "1:23:10"});
  controller->Connect();  // what the connection watch does every 15 s
  ASSERT_TRUE(controller->Active);
  // Asks for a pass counted after the reconnection; the one from before the kill does not count.
  ASSERT_TRUE(WaitFor(1, dcPassDone, 1));
}

}  // namespace
}  // namespace scopera
