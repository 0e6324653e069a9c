// The station's link over TCP against the kvr-sim program acting as the Nexoda gateway, and
// the client against a gateway that misbehaves.

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <random>

#include "devices/device.h"
#include "link/controller.h"
#include "link/eth_client.h"
#include "link/srv_cmd.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"
#include "sim_serial_port.h"
#include "support/fakes.h"
#include "support/sim_history.h"
#include "support/sim_process.h"
#include "support/temp_home.h"

namespace scopera {
namespace {

using testing::SimProcess;

// Joins a simulator process and a controller through a real TCP socket. A test calls StartSim
// first, because MakeController writes the port it found into the configuration, then adds devices
// and connects.
class GatewayStation : public ::testing::Test {
 protected:
  void StartSim(QStringList arguments) {
    // Port 0 lets the system choose a free port, so runs side by side do not collide. The
    // simulator prints the address it got, and the text after the awaited prefix is the port
    // number.
    sim = std::make_unique<SimProcess>(KVR_SIM_PATH, QStringList{"--tcp", "0"} + arguments);
    const std::optional<QByteArray> address = sim->StartAndWaitFor("tcp 127.0.0.1:");
    ASSERT_TRUE(address) << sim->Output().constData();
    port = uint16_t(address->toUInt());
    ASSERT_GT(port, 0);
  }

  // The settings are written before LoadConfig, which reads them at the end. A test that changes a
  // key later has to call LoadConfig again.
  void MakeController() {
    cfg = std::make_unique<TIniFile>(LibraryDir() + "Main.cfg");
    cfg->WriteInteger("Communication", "PortKind", 2);
    cfg->WriteString("Communication", "ethHost", "127.0.0.1");
    cfg->WriteInteger("Communication", "ethPort", port);
    cfg->WriteInteger("Communication", "ethPullDelay", 100);
    auto client = std::make_unique<TEthClient>();
    // The plain pointer is taken before the client is moved into the controller, so eth is valid
    // only as long as the controller lives.
    eth = client.get();
    controller = std::make_unique<TController>(*cfg, std::make_unique<kvrsim::TSimSerialPort>(bus),
                                               std::move(client));
    controller->Prompts = &prompts;
    // Counts finished passes by address. A test that assigns its own OnDeviceUpdate replaces this
    // handler, and WaitForPasses would then never see a new pass.
    controller->OnDeviceUpdate = [this](TKVRDevice* device, TChangeFlags flags) {
      if (flags & dcPassDone) ++passes[device->Address];
    };
    controller->LoadConfig();
  }

  bool WaitForPasses(int address, int count, int timeoutMs = 15000) {
    // The target counts from now: with 2 passes already seen and a count of 1, it waits for the
    // third. An address not seen yet starts at 0.
    const int target = passes[address] + count;
    return PumpUntil([&] { return passes[address] >= target; }, timeoutMs);
  }

  // Members are destroyed in reverse order, so the controller goes before the cfg and bus it was
  // built on, and the home folder goes last.
  testing::TempHome home;
  kvrsim::TSimBus bus;  // unused: the serial side stays idle
  std::unique_ptr<SimProcess> sim;
  uint16_t port = 0;
  std::unique_ptr<TIniFile> cfg;
  std::unique_ptr<TController> controller;
  TEthClient* eth = nullptr;
  testing::ScriptedPrompts prompts;
  std::map<int, int> passes;
};

TEST_F(GatewayStation, PollsThePlantThroughTheGateway) {
  // Each device is given as address:model:version. The version is in tenths: 4:110:12 comes back
  // as "TQ110 v1.2 (4)".
  StartSim({"--device", "3:23:10", "--device", "4:110:12"});
  MakeController();
  controller->AddDevice(3);
  controller->AddDevice(4);
  controller->Connect();
  ASSERT_TRUE(controller->Active);
  ASSERT_TRUE(WaitForPasses(3, 1));
  ASSERT_TRUE(WaitForPasses(4, 1));
  EXPECT_EQ(controller->FindDevice(3)->Model, 23);
  EXPECT_EQ(controller->FindDevice(4)->Model, 110);
  EXPECT_EQ(controller->FindDevice(4)->ModelName, "TQ110 v1.2 (4)");
}

TEST_F(GatewayStation, SettingsAreReadAndWritten) {
  StartSim({"--device", "3:23:10"});
  MakeController();
  controller->Connect();
  ASSERT_TRUE(eth->Active());
  controller->SetPaused(true);  // as the administration dialog does
  const TGatewaySetting& ip = kGatewaySettings[0];
  TSrvCmd read;
  read.Code = scRead;
  read.Param = ip.Address;
  // A read request carries the number of bytes wanted in its first data byte. The answer replaces
  // the request in the same object, which is why Code and Size are checked on it afterwards.
  read.SetByte(0, uint8_t(ip.Length));
  ASSERT_TRUE(eth->SendSrvCmd(read));
  EXPECT_EQ(read.Code, scRead);
  EXPECT_EQ(read.Size(), 4);

  TSrvCmd write;
  write.Code = scWriteSetting;
  write.Param = ip.Address;
  // The address becomes the bytes 0x0D, 0x0A, 0x00 and 0x07, so a client that took CR LF for the
  // end of an answer, or zero for the end of the data, would fail the read-back below.
  ASSERT_TRUE(SettingFromText(ip, "13.10.0.7", &write));  // CR LF among the bytes
  ASSERT_TRUE(eth->SendSrvCmd(write));
  // SendSrvCmd returning true means that an answer came, not that the gateway agreed. A refusal is
  // told by the kFailed bit in Code, as the wrong length below shows.
  EXPECT_EQ(write.Code & TSrvCmd::kFailed, 0);

  TSrvCmd again;
  again.Code = scRead;
  again.Param = ip.Address;
  again.SetByte(0, 4);
  ASSERT_TRUE(eth->SendSrvCmd(again));
  EXPECT_EQ(SettingText(ip, again), "13.10.0.7");

  TSrvCmd wrongLength;
  wrongLength.Code = scWriteSetting;
  wrongLength.Param = ip.Address;
  // Three bytes for a setting of four.
  wrongLength.SetSize(3);
  ASSERT_TRUE(eth->SendSrvCmd(wrongLength));
  EXPECT_NE(wrongLength.Code & TSrvCmd::kFailed, 0) << "a wrong length is refused";
}

TEST_F(GatewayStation, UpdateFileIsUploadedAndItsDateReadBack) {
  StartSim({"--device", "3:23:10"});
  MakeController();
  controller->Connect();
  controller->SetPaused(true);
  QByteArray file(1300, '\0');
  // Since 7 is odd, the low byte of i * 7 takes all 256 values, so the file holds line ends, zeros
  // and '$' as data.
  for (int i = 0; i < file.size(); ++i) file[i] = char(i * 7);
  // 1300 bytes go out at offsets 0, 512 and 1024. The last block is 276 bytes, because mid() stops
  // at the end of the file.
  for (int at = 0; at < file.size(); at += 512) {
    TSrvCmd block;
    block.Code = scWriteBlock;
    block.Param = uint32_t(at);
    block.SetData(file.mid(at, 512));
    ASSERT_TRUE(eth->SendSrvCmd(block));
    EXPECT_EQ(block.Code, scWriteBlock);
  }
  TSrvCmd outside;
  outside.Code = scWriteBlock;
  // Adding the 64 bytes gives 0x80000030, beyond the largest signed 32-bit number, so the refusal
  // also covers an end address that would turn negative.
  outside.Param = 0x7FFFFFF0;
  outside.SetData(file.left(64));
  ASSERT_TRUE(eth->SendSrvCmd(outside));
  EXPECT_NE(outside.Code & TSrvCmd::kFailed, 0) << "an address outside the memory";

  // A one-digit day and hour show that both are padded to two digits in the gateway's text, and
  // the text must parse back to the same moment.
  const QDateTime fileDate(QDate(2026, 12, 1), QTime(9, 15, 30));
  TSrvCmd end;
  end.Code = scEndUpdate;
  end.FromText(GatewayDateText(fileDate));
  ASSERT_TRUE(eth->SendSrvCmd(end));
  TSrvCmd date;
  date.Code = scUpdateDate;
  ASSERT_TRUE(eth->SendSrvCmd(date));
  EXPECT_EQ(date.Code, scUpdateDate);
  EXPECT_EQ(date.AsText(), "Tue, 01 Dec 2026 09:15:30");
  EXPECT_EQ(ParseGatewayDate(date.AsText()), fileDate);
}

TEST_F(GatewayStation, DroppedConnectionComesBackThroughConnect) {
  StartSim({"--device", "3:23:10"});
  MakeController();
  controller->AddDevice(3);
  controller->Connect();
  ASSERT_TRUE(WaitForPasses(3, 1));
  // This ends the connection while the simulator keeps running on the same port, so Connect works
  // again without a new configuration.
  sim->Command("drop");
  ASSERT_TRUE(PumpUntil([&] { return !controller->Active; }, 5000));
  controller->Connect();  // what the connection watch does every 15 s
  ASSERT_TRUE(controller->Active);
  ASSERT_TRUE(WaitForPasses(3, 1));
}

// A gateway behind a slow network whose latency spikes outlast the time-out: answers take
// 150 ms, every seventh 1.6 s more, after the 1.5 s time-out and after the next request would
// have gone. Both controllers have P and Y blocks of the same shape. Nothing recorded may
// differ from what the simulator served for that register. The run lasts until each device has
// had its late answers dropped and its records written.
TEST_F(GatewayStation, EverySeventhAnswerLateRecordsOnlyServedValues) {  // #13
  // The seed must match the one given to SimHistory below, which works out the served values
  // again. A late answer arrives about 150 + 1600 = 1750 ms after its request, 250 ms past the
  // time-out.
  StartSim({"--seed", "11", "--delay", "150", "--late-every", "7", "--late-by", "1.6", "--device",
            "3:110:12", "--device", "4:120:15"});
  MakeController();
  cfg->WriteInteger("Communication", "ethTimeOut", 1500);
  // MakeController has already loaded the configuration, so the new time-out takes effect only
  // through this second load. The check after it proves that it did.
  controller->LoadConfig();
  ASSERT_EQ(controller->AnswerTimer.interval(), 1500);
  controller->SampleFolder = MonitoringDir();
  testing::RecordingLog log;
  controller->ErrorLog = &log;
  std::map<int, int> timeOutsOf;
  int timeOuts = 0;
  controller->OnDeviceUpdate = [&](TKVRDevice* device, TChangeFlags flags) {
    // Other updates arrive here too; only those with the dcNoAnswer bit count as time-outs.
    if (!(flags & dcNoAnswer)) return;
    ++timeOuts;
    ++timeOutsOf[device->Address];
  };
  for (int address : {3, 4})
    controller->AddDevice(address)->OpenSampleFile(controller->SampleFolder + "device_" +
                                                   QString::number(address) + ".irm");
  controller->Connect();
  ASSERT_TRUE(controller->Active);
  // Ends the run on what has been seen rather than on a fixed time: enough time-outs and stray
  // answers in all, and for both devices two time-outs, three records and a logged stray answer.
  const auto enoughSeen = [&] {
    if (timeOuts <= 5 || controller->StrayCount() <= 5) return false;
    for (int address : {3, 4}) {
      if (timeOutsOf[address] < 2 || controller->FindDevice(address)->RecCount < 3) return false;
      if (!log.Text().contains(" Stray answers : 1 from address " + QString::number(address)))
        return false;
    }
    return true;
  };
  ASSERT_TRUE(PumpUntil(enoughSeen, 150000))
      << "time-outs " << timeOuts << ", stray " << controller->StrayCount();
  // Stops the link so that counters and sample files stay still while they are compared.
  controller->Disconnect();

  EXPECT_GT(timeOuts, 5) << "the late answers cost their requests a time-out";
  EXPECT_GT(controller->StrayCount(), 5) << "and were dropped when they came";
  // Only the late answers' own requests timed out (the last late answer may still be due).
  EXPECT_LE(controller->StrayCount(), timeOuts);
  // With 7 time-outs, 6 or 7 stray answers are accepted. Fewer would mean that a late answer was
  // taken for another request's, more that a timely one was dropped.
  EXPECT_GE(controller->StrayCount(), timeOuts - 1);
  EXPECT_TRUE(log.Text().contains(" Stray answers : 1 from address ")) << log.Text().toStdString();
  const struct {
    int address, model, version;
  } plant[] = {{3, 110, 12}, {4, 120, 15}};
  for (const auto& p : plant) {
    SCOPED_TRACE(p.address);
    TKVRDevice* device = controller->FindDevice(p.address);
    testing::SimHistory history(11, uint8_t(p.address), p.model, p.version);
    const TSampleRead read = device->ReadSampleRange(0, device->RecCount);
    ASSERT_EQ(read.Error, "");
    // Without a minimum, an empty file would pass the loop below unchecked.
    ASSERT_GE(read.Samples.size(), 3u);
    for (size_t i = 0; i < read.Samples.size(); ++i)
      ASSERT_TRUE(history.Next(read.Samples[i])) << "record " << i;
  }
}

// A gateway that answers with noise, endless lines and cut-off command answers.
TEST(HostileGateway, IsSurvived) {
  testing::TempHome home;
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  // The server is the Qt parent of the socket. Declared after it, peer is destroyed first and
  // leaves the parent's list, so the socket is not deleted twice.
  std::unique_ptr<QTcpSocket> peer;
  std::mt19937 random(5);
  int requests = 0;
  int sent[4] = {};  // replies of each kind
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    peer.reset(server.nextPendingConnection());
    QObject::connect(peer.get(), &QTcpSocket::readyRead, [&] {
      const QByteArray request = peer->readAll();
      ++requests;
      QByteArray reply;
      const int kind = int(random() % 4);
      switch (kind) {
        case 0:
          // This takes 3000 more numbers from the generator that also picks the kind. Changing the
          // length changes the order of the later replies, and with it how soon all four kinds
          // have come.
          for (int i = 0; i < 3000; ++i) reply.append(char(random()));
          break;
        // 20001 bytes without a line end, which the client must not keep collecting beyond
        // kMaxBuffer.
        case 1: reply = ":" + QByteArray(20000, '7'); break;
        // The explicit length 4 keeps the zero byte; without it the array would end after two
        // bytes. A request that does not start with '$' gets a line too short to be an answer.
        case 2: reply = request.startsWith('$') ? QByteArray("$\x40\x00\x12", 4) : ":01\r\n"; break;
        default: reply = "\r\n\r\n:zz\r\n$"; break;
      }
      ++sent[kind];
      peer->write(reply);
    });
  });
  TIniFile cfg(LibraryDir() + "Main.cfg");
  cfg.WriteInteger("Communication", "PortKind", 2);
  cfg.WriteString("Communication", "ethHost", "127.0.0.1");
  cfg.WriteInteger("Communication", "ethPort", server.serverPort());
  cfg.WriteInteger("Communication", "ethPullDelay", 100);
  cfg.WriteInteger("Communication", "ethTimeOut", 1500);  // each garbled reply costs one
  kvrsim::TSimBus bus;
  auto client = std::make_unique<TEthClient>();
  TEthClient* eth = client.get();
  TController controller(cfg, std::make_unique<kvrsim::TSimSerialPort>(bus), std::move(client));
  int noAnswer = 0;
  controller.OnDeviceUpdate = [&](TKVRDevice*, TChangeFlags flags) {
    if (flags & dcNoAnswer) ++noAnswer;
  };
  controller.LoadConfig();
  for (int a : {1, 2, 3}) controller.AddDevice(a);
  controller.Connect();
  ASSERT_TRUE(controller.Active);
  // Polled until every kind of reply has come (the seventh reply, with this seed).
  ASSERT_TRUE(PumpUntil(
      [&] { return noAnswer > 0 && std::all_of(sent, sent + 4, [](int n) { return n > 0; }); },
      60000))
      << "replies " << sent[0] << " " << sent[1] << " " << sent[2] << " " << sent[3];
  EXPECT_GT(noAnswer, 0) << "garbage is no answer";
  EXPECT_LE(eth->GetAnswer().size(), TEthClient::kMaxBuffer);
  controller.SetPaused(true);
  TSrvCmd command;
  command.Code = scUpdateDate;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(eth->SendSrvCmd(command)) << "cut-off or garbled answers fail, never hang";
  }
  // If the link was given up, the client must be closed as well: an inactive controller with an
  // open socket fails here.
  EXPECT_TRUE(controller.Active || !eth->Active());
  // Taken before polling is released, so only a request sent after the pause satisfies the wait.
  const int before = requests;
  controller.SetPaused(false);
  EXPECT_TRUE(PumpUntil([&] { return requests > before; }, 30000)) << "polling resumes";
}

}  // namespace
}  // namespace scopera
