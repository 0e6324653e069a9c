// The controller's settings, queue, connection and operator commands.

#include <gtest/gtest.h>

#include <QLocale>

#include <optional>

#include "link/serial_port.h"
#include "platform/message_pump.h"
#include "sim_modem.h"
#include "support/link_rig.h"
#include "support/test_text.h"

namespace scopera {
namespace {

using testing::LinkRig;

// Runs TController against the parts LinkRig gives it: an ini file, a simulated serial port and
// bus, a fake gateway, and recorders for prompts, logins and alarms. Settings go into the ini
// first, because LoadConfig is what copies them to the timers and the port. A queue test that
// never connects leaves its requests in place, so they can be read with Queued. After Connect the
// poll timer sends them, and tests that need an answer pump messages until a flag or a record
// appears.
TEST(ControllerConfig, LoadUsesDefaultsAndWritesTheTimingsBack) {
  LinkRig rig;
  rig.Controller->LoadConfig();
  EXPECT_EQ(rig.Controller->PortKind, pkSerial);
  EXPECT_EQ(rig.Controller->AnswerTimer.interval(), 1000);
  EXPECT_EQ(rig.Controller->PollTimer.interval(), 200);
  EXPECT_EQ(rig.Port->Port(), 2);
  EXPECT_EQ(rig.Port->BaudRate(), cbr9600);
  EXPECT_EQ(rig.Gateway->Port(), 80);
  for (const char* key : {"ethTimeOut", "ethPullDelay", "rsTimeOut", "rsPullDelay", "modTimeOut",
                          "modPullDelay"}) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(rig.Cfg.ValueExists("Communication", key));
  }
  EXPECT_EQ(rig.Cfg.ReadInteger("Communication", "ethTimeOut", 0), 2000);
}

// Each row gets its own rig, so one stored key meets the defaults of the others. The gateway
// limits raise a low value, 1000 to 1500 and 50 to 100, and leave a higher one such as 2500; the
// corrected value is what SaveConfig stores.
TEST(ControllerConfig, RoundTrips) {
  struct Case {
    const char* name;
    const char* key;
    const char* stored;
    const char* writtenBack;  // after LoadConfig and SaveConfig
  } cases[] = {
      {"19200 is used as 9600", "BRate", "19200", "9600"},
      {"2400 stays", "BRate", "2400", "2400"},
      {"4800 stays", "BRate", "4800", "4800"},
      {"the gateway time-out has a lower bound", "ethTimeOut", "1000", "1500"},
      {"the gateway pull delay has a lower bound", "ethPullDelay", "50", "100"},
      {"a longer time-out stays", "ethTimeOut", "2500", "2500"},
      {"port number", "Port", "7", "7"},
      {"parity", "Parity", "2", "2"},
      {"stop bits", "StopBits", "2", "2"},
      {"data bits", "ByteSize", "7", "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    rig.Cfg.WriteString("Communication", c.key, c.stored);
    rig.Controller->LoadConfig();
    ASSERT_TRUE(rig.Controller->SaveConfig());
    EXPECT_EQ(rig.Cfg.ReadString("Communication", c.key, ""), c.writtenBack);
  }
}

// Kinds 0, 1 and 2 take the rs, mod and eth pair. The six values differ, so a wrong pair shows,
// and the eth values lie above their lower limits of 1500 and 100, so they come through unchanged.
TEST(ControllerConfig, TimingsFollowThePortKind) {
  struct Case {
    int kind;
    int answer, poll;
  } cases[] = {{0, 1100, 210}, {1, 3300, 310}, {2, 2200, 260}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    LinkRig rig;
    rig.Cfg.WriteInteger("Communication", "PortKind", c.kind);
    rig.Cfg.WriteInteger("Communication", "rsTimeOut", 1100);
    rig.Cfg.WriteInteger("Communication", "rsPullDelay", 210);
    rig.Cfg.WriteInteger("Communication", "modTimeOut", 3300);
    rig.Cfg.WriteInteger("Communication", "modPullDelay", 310);
    rig.Cfg.WriteInteger("Communication", "ethTimeOut", 2200);
    rig.Cfg.WriteInteger("Communication", "ethPullDelay", 260);
    rig.Controller->LoadConfig();
    EXPECT_EQ(rig.Controller->AnswerTimer.interval(), c.answer);
    EXPECT_EQ(rig.Controller->PollTimer.interval(), c.poll);
  }
}

// Periods are fractions of a day, so one second is 1/86400. Half a second is raised before it is
// stored: the member and the ini file both hold the full second.
TEST(ControllerConfig, SavePeriodIsAtLeastOneSecond) {
  LinkRig rig;
  rig.Controller->SetSavePeriod(0.5 * kOneSecond);
  EXPECT_DOUBLE_EQ(rig.Controller->SavePeriod, kOneSecond);
  EXPECT_NEAR(rig.Cfg.ReadFloat("System", "SavePeriod", 0), kOneSecond, 1e-15);
  rig.Controller->SetSavePeriod(10 * kOneSecond);
  EXPECT_NEAR(rig.Cfg.ReadFloat("System", "SavePeriod", 0), 10 * kOneSecond, 1e-15);
}

TEST(ControllerConfig, CreationReadsSavePeriodAndPhoneNumber) {
  testing::TempHome home;
  TIniFile cfg(home.Path("Library/Main.cfg"));
  cfg.WriteString("System", "SavePeriod", "2,31481481481481E-5");  // two seconds, comma notation
  cfg.WriteString("Modem", "PhoneNo", "0221234567");
  kvrsim::TSimBus bus;
  // The constructor reads both keys without a LoadConfig. cfg is declared before the controller
  // and so is still there for the setters below, which write to it at once.
  TController controller(cfg, std::make_unique<kvrsim::TSimSerialPort>(bus),
                         std::make_unique<testing::FakeGateway>());
  EXPECT_NEAR(controller.SavePeriod, 2 * kOneSecond, 1e-15);
  EXPECT_EQ(controller.PhoneNo, "0221234567");
  controller.SetPhoneNo("123");
  controller.SetFileSize(5000);
  EXPECT_EQ(cfg.ReadString("Modem", "PhoneNo", ""), "123");
  EXPECT_EQ(cfg.ReadInteger("System", "FileSize", 0), 5000);
}

TEST(ControllerDisplay, RefreshTimeText) {
  // In an optional because emplace destroys the old guard before it builds the new one, so the two
  // locales never overlap.
  std::optional<testing::LocaleGuard> locale(QLocale::c());
  LinkRig rig;
  EXPECT_EQ(rig.Controller->RefreshTimeText(), "0.0s");
  for (int address : {1, 2, 3}) rig.Controller->AddDevice(address);
  // 3 devices x 200 ms x 9 requests x 1.1 = 5.94 s
  EXPECT_EQ(rig.Controller->RefreshTimeText(), "5.9s");
  locale.emplace(testing::Polish());
  EXPECT_EQ(rig.Controller->RefreshTimeText(), "5,9s");
}

// The queue, its mirror in the command stack window, and what the operator can queue.
class ControllerQueue : public ::testing::Test {
 protected:
  // A known model with its counts is what turns a poll pass from a mere identification into nine
  // reads. The counts are in the order B, X, E, Y, Q, D, P.
  TKVRDevice* AddKnown(int address) {
    TKVRDevice* device = rig.Controller->AddDevice(address);
    device->Model = 23;
    device->SetRegisterCounts(4, 2, 6, 4, 2, 1, 2);
    return device;
  }
  LinkRig rig;
};

// The counts come from AddKnown: Q 2 + D 1 gives the 3 of the first request and E 6 that of the
// second. The last three rows have fixed lengths and stay in the plan when all the counts are
// zero, as the next test shows.
TEST_F(ControllerQueue, PollPassFollowsThePlan) {
  TKVRDevice* device = AddKnown(5);
  rig.Controller->QueuePollPass();
  const char* expected[] = {
      "05 01 0000 0003",  // Q + D
      "05 02 0000 0006", "05 03 FFC0 0002", "05 03 FF80 0004", "05 04 0000 0004",
      "05 04 0100 0002", "05 03 FF01 0002", "05 03 FEC0 0004", "05 03 FE80 0002",
  };
  ASSERT_EQ(rig.Controller->QueueLength(), 9);
  for (int i = 0; i < 9; ++i) {
    const TKVRCommand& c = rig.Controller->Queued(i);
    // Bytes 0 and 1 are the start address, 2 and 3 the count, high byte first: FFC0 0002 asks for
    // two registers from FFC0.
    EXPECT_EQ(QString::asprintf("%02X %02X %02X%02X %02X%02X", c.Addr, c.Cmd, c.Byte(0), c.Byte(1),
                                c.Byte(2), c.Byte(3)),
              expected[i]);
  }
  EXPECT_EQ(rig.Controller->CurrentIndex, 0);
  (void)device;
}

TEST_F(ControllerQueue, ZeroCountsAreNeverRead) {
  TKVRDevice* device = AddKnown(5);
  device->SetRegisterCounts(0, 0, 0, 0, 0, 0, 0);
  rig.Controller->QueuePollPass();
  ASSERT_EQ(rig.Controller->QueueLength(), 3) << "alarm word, set values, status word";
  EXPECT_EQ(rig.Controller->Queued(0).Byte(1), 0x01);
  EXPECT_EQ(rig.Controller->Queued(2).Byte(1), 0x80);
  TKVRCommand c;
  // A read of length zero is refused with -1 and the queue stays as it was.
  EXPECT_EQ(rig.Controller->QueueRead(c, 3, 0xFFC0, 0), -1);
  EXPECT_EQ(rig.Controller->QueueLength(), 3);
}

// A device without a known model has no counts to plan reads from, so the pass only asks what it
// is.
TEST_F(ControllerQueue, UnknownModelIsOnlyIdentified) {
  rig.Controller->AddDevice(9);
  rig.Controller->QueuePollPass();
  ASSERT_EQ(rig.Controller->QueueLength(), 1);
  EXPECT_EQ(rig.Controller->Queued(0).Cmd, fnIdentify);
  EXPECT_EQ(rig.Controller->Queued(0).Addr, 9);
}

// Unidentified devices add one request a pass, so the last entry tells which device the pass took.
// Nothing is sent, and the queue grows from 1 to 5.
TEST_F(ControllerQueue, RoundRobinVisitsDevicesInTurn) {
  for (int a : {1, 2, 3}) rig.Controller->AddDevice(a);
  std::vector<int> order;
  for (int i = 0; i < 5; ++i) {
    rig.Controller->QueuePollPass();
    order.push_back(rig.Controller->Queued(rig.Controller->QueueLength() - 1).Addr);
  }
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 1, 2}));
}

TEST_F(ControllerQueue, EmptyDeviceListQueuesNothing) {
  rig.Controller->QueuePollPass();
  EXPECT_EQ(rig.Controller->QueueLength(), 0);
  EXPECT_EQ(rig.Controller->CurrentIndex, -1);
}

// Two passes leave 18 requests. The first switch is refused and adds nothing, the second adds one
// for device 1, and removing that device takes its nine reads and the switch, ten in all.
TEST_F(ControllerQueue, RemoveDeviceDropsItsRequestsAndRestartsTheRoundRobin) {
  TKVRDevice* a = AddKnown(1);
  AddKnown(2);
  TKVRDevice* c = AddKnown(3);
  rig.Controller->QueuePollPass();  // device 1
  rig.Controller->QueuePollPass();  // device 2
  rig.Controller->SwitchDevice(a, true);
  ASSERT_EQ(rig.Prompts.Errors.size(), 1) << "nobody logged in";
  rig.Session.Rights = 1;
  rig.Controller->SwitchDevice(a, true);
  const int before = rig.Controller->QueueLength();
  rig.Controller->RemoveDevice(a);
  EXPECT_EQ(rig.Controller->QueueLength(), before - 10);
  for (int i = 0; i < rig.Controller->QueueLength(); ++i)
    EXPECT_EQ(rig.Controller->Queued(i).Addr, 2);
  EXPECT_EQ(rig.Controller->DeviceCount(), 2);
  EXPECT_EQ(rig.Controller->Device(0), c) << "the last device moves into the gap";
  // Before the removal the next turn was that of index 2, which a list of two no longer has; back
  // at 0 it finds device 3, moved there from the end.
  EXPECT_EQ(rig.Controller->NextIndex, 0);
  rig.Controller->QueuePollPass();
  EXPECT_EQ(rig.Controller->Queued(rig.Controller->QueueLength() - 1).Addr, 3)
      << "the next pass starts at the first device of the list";
  EXPECT_EQ(rig.Prompts.BusyCalls, (std::vector<bool>{true, false}));
}

// A line gives address, function code in decimal and data length: Cmd65 is the 0x41 of an
// identification, Len4 a read with its start and count.
TEST_F(ControllerQueue, CommandStackMirrorsTheQueue) {
  TKVRDevice* device = AddKnown(5);
  rig.Controller->QueueIdentify(7);
  rig.Controller->QueueIdentify(8);
  testing::RecordingStack stack;
  rig.Controller->SetCommandStack(&stack);
  EXPECT_EQ(stack.Lines, (QStringList{"Addr7|Cmd65|Len0", "Addr8|Cmd65|Len0"}))
      << "opened with requests queued, the window shows them all at once";
  rig.Controller->QueuePollPass();
  EXPECT_EQ(stack.Lines.size(), 11);
  EXPECT_EQ(stack.Lines[2], "Addr5|Cmd1|Len4");
  rig.Controller->RemoveCommand(0);
  EXPECT_EQ(stack.Lines.first(), "Addr8|Cmd65|Len0");
  // The queue has 10 requests and the window 9 lines now. Removing the head brings out the
  // difference, and the window is filled again from the 9 that are left.
  stack.Lines.removeLast();  // out of step: rebuilt on the next change
  rig.Controller->RemoveCommand(0);
  EXPECT_EQ(stack.Lines.size(), rig.Controller->QueueLength());
  EXPECT_EQ(stack.Lines.last(), "Addr5|Cmd3|Len4");
  rig.Controller->SetCommandStack(nullptr);
  rig.Controller->QueueIdentify(9);
  EXPECT_EQ(stack.Lines.size(), rig.Controller->QueueLength() - 1);
  (void)device;
}

TEST_F(ControllerQueue, SwitchNeedsRightsOfOne) {
  TKVRDevice* device = AddKnown(5);
  struct Case {
    int rights;
    int queued;
    int errors;
  } cases[] = {{-1, 0, 1}, {0, 0, 1}, {1, 1, 0}, {2, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rights);
    LinkRig fresh;
    TKVRDevice* d = fresh.Controller->AddDevice(5);
    fresh.Session.Rights = c.rights;
    fresh.Controller->SwitchDevice(d, false);
    EXPECT_EQ(fresh.Controller->QueueLength(), c.queued);
    EXPECT_EQ(fresh.Prompts.Errors.size(), c.errors);
    if (c.errors) {
      EXPECT_EQ(fresh.Prompts.Errors[0], "Nie masz wystarczających uprawnień!");
    }
    if (c.queued) {
      EXPECT_EQ(fresh.Controller->Queued(0).Cmd, fnSwitchOff);
    }
  }
  (void)device;
}

// Rights of 0 are refused before a password is asked for, hence no confirmation in that row. With
// -1 the confirmation also logs the user in, and then the rights of that login decide. A refused
// password ends the matter without an error.
TEST_F(ControllerQueue, ResetAlarmsAsksForThePasswordAndRecordsTheReset) {
  TKVRDevice* device = AddKnown(5);
  struct Case {
    const char* name;
    int rights, rightsOfLogin;
    bool confirms;
    int confirmations, queued, errors;
  } cases[] = {
      {"rights 0 are refused", 0, 0, true, 0, 0, 1},
      {"nobody is asked to log in", -1, 1, true, 1, 1, 0},
      {"who logs in there needs the right", -1, 0, true, 1, 0, 1},
      {"a refused password stops", 1, 1, false, 1, 0, 0},
      {"confirmed", 1, 1, true, 1, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig fresh;
    TKVRDevice* d = fresh.Controller->AddDevice(5);
    fresh.Session.Rights = c.rights;
    fresh.Session.RightsOfLogin = c.rightsOfLogin;
    fresh.Session.Confirms = c.confirms;
    fresh.Controller->ResetAlarms(d, 0x00010004);
    EXPECT_EQ(fresh.Session.Confirmations, c.confirmations);
    EXPECT_EQ(fresh.Controller->QueueLength(), c.queued);
    EXPECT_TRUE(fresh.Alarms.Resets.empty()) << "recorded once the controller has taken it";
    EXPECT_EQ(fresh.Prompts.Errors.size(), c.errors);
    if (c.queued) {
      TKVRCommand request = fresh.Controller->Queued(0);
      AppendLrc(request);
      // 0x00010004 goes out as two registers, the high word 0001 first; the 21 characters end
      // inside the low word.
      EXPECT_EQ(EncodeFrame(request).left(21), ":0510FF01000204000100");
      fresh.Bus.Add(5, 23, 23);
      fresh.Controller->Connect();
      ASSERT_TRUE(PumpUntil([&] { return !fresh.Alarms.Resets.empty(); }, 10000));
      EXPECT_EQ(fresh.Alarms.Resets[0].second, 0x00010004u);
    }
  }
  (void)device;
}

// The 13 characters are the colon, address, function, register and value. Negative values go out
// in two's complement, -50 as FFCE, and the registers run in the order SV1, HUM, SV2, GEAR, MODE
// from FEC0.
TEST_F(ControllerQueue, WriteSetValueSendsPendingAndKeepsALocalCopy) {
  TKVRDevice* device = AddKnown(5);
  struct Case {
    int index;
    int16_t pending;
    const char* frameStart;
    int16_t localCopy;
  } cases[] = {
      {kSV1, 225, ":0506FEC000E1", 225},
      {kSV2, -50, ":0506FEC2FFCE", -50},
      {kHUM, 555, ":0506FEC1022B", 555},
      // Pending GEAR is the gear as the station shows it, one above the controller's own
      // number (the read-back adds the one): "II bieg" goes out as 1, "Regulator" as -1, and
      // the copy is what the next read will show.  // #14
      {kGEAR, 2, ":0506FEC30001", 2},
      {kGEAR, 0, ":0506FEC3FFFF", 0},
      {kGEAR, 4, ":0506FEC30003", 4},
      {kMODE, 1, ":0506FEC40001", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    device->Params[c.index].Pending = c.pending;
    device->Params[c.index].Editing = true;
    rig.Controller->WriteSetValue(device, c.index);
    TKVRCommand request = rig.Controller->Queued(rig.Controller->QueueLength() - 1);
    AppendLrc(request);
    EXPECT_EQ(EncodeFrame(request).left(13), c.frameStart);
    // The copy changes when the request is queued, not when the station answers, and editing ends
    // with it.
    EXPECT_EQ(device->Sample.SV[c.index], c.localCopy);
    EXPECT_FALSE(device->Params[c.index].Editing);
  }
  const int queued = rig.Controller->QueueLength();
  device->Params[kSV1].Pending = TParamReg::kNoPending;
  rig.Controller->WriteSetValue(device, kSV1);
  EXPECT_EQ(rig.Controller->QueueLength(), queued) << "nothing pending, nothing sent";
}

// Connecting and disconnecting through the three port kinds.
TEST(ControllerConnection, QueryCanRefuseAndStateChangesAreReported) {
  // allow is false for the first Connect, which is asked and refused. Kind 1 is the question
  // before connecting and 2 the one before disconnecting, so three calls of Connect and one
  // Disconnect give 1, 1, 1, 2, while only the real changes give a state.
  LinkRig rig;
  std::vector<int> queries, states;
  bool allow = false;
  rig.Controller->OnQuery = [&](int kind, bool& a) {
    queries.push_back(kind);
    a = allow;
  };
  rig.Controller->OnStateChange = [&](int state) { states.push_back(state); };
  rig.Controller->Connect();
  EXPECT_FALSE(rig.Controller->Active);
  allow = true;
  rig.Controller->Connect();
  EXPECT_TRUE(rig.Controller->Active);
  EXPECT_TRUE(rig.Port->Connected());
  EXPECT_TRUE(rig.Controller->PollTimer.isActive());
  rig.Controller->Connect();  // already open: active again, no new state
  rig.Controller->Disconnect();
  EXPECT_FALSE(rig.Controller->Active);
  EXPECT_FALSE(rig.Port->Connected());
  rig.Controller->Disconnect();  // not active: not even asked
  EXPECT_EQ(queries, (std::vector<int>{1, 1, 1, 2}));
  EXPECT_EQ(states, (std::vector<int>{1, 2}));
}

// A failed Open must not start the polling, or requests would be taken off the queue with no port
// to send them.
TEST(ControllerConnection, PortThatCannotOpenLeavesTheLinkOff) {
  LinkRig rig;
  rig.Port->FailOpen = true;
  rig.Controller->Connect();
  EXPECT_FALSE(rig.Controller->Active);
  EXPECT_FALSE(rig.Controller->PollTimer.isActive());
}

TEST(ControllerConnection, GatewayKind) {
  LinkRig rig;
  rig.Cfg.WriteInteger("Communication", "PortKind", 2);
  rig.Controller->LoadConfig();
  rig.Controller->Connect();
  EXPECT_TRUE(rig.Controller->Active);
  EXPECT_FALSE(rig.Port->Connected());
  // After a drop, code 2 leaves the link off and code 1 makes it active again without another
  // Connect.
  rig.Gateway->OnActive(0);  // the gateway dropped the connection
  EXPECT_FALSE(rig.Controller->Active);
  rig.Gateway->OnActive(2);
  EXPECT_FALSE(rig.Controller->Active);
  rig.Gateway->OnActive(1);
  EXPECT_TRUE(rig.Controller->Active);
}

TEST(ControllerConnection, ModemDialsOnlyWhenAllowed) {
  LinkRig rig;
  rig.Cfg.WriteInteger("Communication", "PortKind", 1);
  rig.Controller->LoadConfig();
  rig.Controller->Connect();
  EXPECT_FALSE(rig.Controller->Active) << "MCS bit 0 clear: no dialling";
  EXPECT_EQ(rig.Port->Writes, 0);
}

TEST(ControllerConnection, SendFailuresDisconnectAndAsk) {
  LinkRig rig;
  rig.Controller->ConnectionName = "COM2";
  rig.Controller->Connect();
  // The timer is stopped so that the one SendStep below is the only attempt, and one question is
  // expected.
  rig.Controller->PollTimer.stop();
  rig.Port->FailWrite = true;
  rig.Controller->QueueIdentify(5);
  rig.Prompts.Answers = {true};  // Yes: keep the link off
  rig.Controller->SendStep();
  EXPECT_FALSE(rig.Controller->Active);
  ASSERT_EQ(rig.Prompts.Questions.size(), 1);
  EXPECT_EQ(rig.Prompts.Questions[0],
            "Brak połączenia z COM2\r\nWyłączyć połączenie ?\r\n(Zaleceamy wyłączyć połączenie i "
            "sprawdzić ustawienia.)");
  EXPECT_EQ(rig.Controller->QueueLength(), 0) << "the head goes even when it was not sent";
}

// Pausing stops the sending and not the timer, so the queued request goes out after the pause
// without a new Connect, and its answer puts device 5 in the list.
TEST(ControllerConnection, PausedQueueKeepsItsRequests) {
  LinkRig rig;
  rig.Bus.Add(5, 23, 23);
  rig.Controller->Connect();
  rig.Controller->SetPaused(true);
  rig.Controller->QueueIdentify(5);
  PumpFor(600);
  EXPECT_EQ(rig.Controller->QueueLength(), 1);
  EXPECT_EQ(rig.Port->Writes, 0);
  EXPECT_TRUE(rig.Controller->PollTimer.isActive());
  rig.Controller->SetPaused(false);
  ASSERT_TRUE(rig.WaitForFlag(dcIdentified));
  EXPECT_NE(rig.Controller->FindDevice(5), nullptr);
}

}  // namespace
}  // namespace scopera

namespace scopera {
namespace {

// Bit 0 of MCS allows the dialling that the modem kind needs, and both have to be stored before
// LoadConfig. The short pull delay keeps the polling quick.
TEST(ControllerModem, DialsShowsTheReplyOnceThenPolls) {
  testing::LinkRig rig;
  kvrsim::TSimModem modem;
  rig.Port->Modem = &modem;
  rig.Bus.Add(5, 23, 23);
  rig.Controller->AddDevice(5);
  rig.Cfg.WriteInteger("Communication", "PortKind", 1);
  rig.Cfg.WriteInteger("Communication", "MCS", 1);
  rig.Cfg.WriteInteger("Communication", "modPullDelay", 20);
  rig.Controller->LoadConfig();
  rig.Controller->SetPhoneNo("0221234567");
  rig.Controller->Connect();
  EXPECT_TRUE(rig.Controller->Active) << "after a dial the link counts as connected";
  EXPECT_EQ(modem.DialledNumber(), "0221234567");
  ASSERT_EQ(rig.Prompts.Infos.size(), 1);
  EXPECT_TRUE(rig.Prompts.Infos[0].contains("CONNECT 9600"));
  EXPECT_FALSE(rig.Prompts.Infos[0].contains("OK")) << "the ATH0 reply is not shown";
  ASSERT_TRUE(rig.WaitForFlag(dcPassDone, 1, 10000));

  rig.Controller->Disconnect();  // hangs up, then closes the port
  EXPECT_FALSE(modem.Connected());
  EXPECT_FALSE(rig.Port->Connected());
  EXPECT_EQ(rig.Port->LastWritten, "ATH0\r\n") << "no poll request slipped into the hang-up";
  EXPECT_EQ(rig.Prompts.Infos.size(), 1);
}

}  // namespace
}  // namespace scopera
