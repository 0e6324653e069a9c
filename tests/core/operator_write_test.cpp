// The operator's commands followed to their outcome through real frame text against a simulated
// controller: carried out, refused with an exception, unanswered, never sent. What was not
// carried out is put back, told, and journaled as such.

#include "link/operator_write.h"

#include <gtest/gtest.h>

#include "devices/device.h"
#include "integrity/journal.h"
#include "platform/message_pump.h"
#include "support/link_rig.h"
#include "support/test_text.h"

namespace scopera {
namespace {

using testing::LinkRig;

// The link stays closed until a test first waits for outcomes. Commands given before that remain
// queued, which lets a test look at the state between command and answer, or change the user or
// the simulator first.
class OperatorWrites : public ::testing::Test {
 protected:
  OperatorWrites() {
    rig.Session.Rights = 2;
    rig.Session.UserName = "Operator";
    rig.Controller->Journal = &journal;
    // The two lists grow together: outcomes[i] belongs to outcomeDevices[i].
    rig.Controller->OnWriteDone = [this](TKVRDevice* device, const TOperatorWrite& write) {
      outcomes.push_back(write);
      outcomeDevices.push_back(device);
    };
    controller = &rig.Bus.Add(5, 23, 23);
    device = rig.Controller->AddDevice(5);
    device->SetModel(23);
    device->Rename("Hala 5");
    // What the station last read: SV1 21,5°C, "II bieg", "Auto".
    device->Sample.SV[kSV1] = 215;
    device->Sample.SV[kGEAR] = 2;
    device->Sample.SV[kMODE] = 1;
  }
  // The callback writes into members declared after the rig, which are therefore destroyed before
  // it. It is taken off here so that a write ended during the rig's own teardown cannot reach
  // them.
  ~OperatorWrites() override { rig.Controller->OnWriteDone = nullptr; }

  // Follows the path of an edited field: the value is placed in Pending and WriteSetValue picks it
  // up from there, deciding whether it is queued at all.
  void Write(int index, int16_t value) {
    device->Params[index].Pending = value;
    rig.Controller->WriteSetValue(device, index);
  }
  // The count is a total since the start of the test, not the number of new outcomes. The first
  // call opens the link, which lets the queued commands go out.
  bool WaitForOutcomes(size_t count) {
    if (!rig.Controller->Active) rig.Controller->Connect();
    return PumpUntil([&] { return outcomes.size() >= count; }, 10000);
  }
  // User, device, action and details of each journal line.
  QStringList Lines() const {
    QStringList lines;
    // Read back from the file through the parser, so the checks see what was really stored.
    for (const TJournalRecord& r : ParseJournal(rig.Home.ReadFile("data.dsj")))
      lines << r.User + " | " + r.Device + " | " + r.Action + " | " + r.Details;
    return lines;
  }
  // Counts announcements rather than looking for one, so a test can compare before and after:
  // sending a value may already have announced it once.
  int SetValueUpdates() const {
    int n = 0;
    for (const auto& update : rig.Updates)
      if (update.Device == device && (update.Flags & dcSetValues)) ++n;
    return n;
  }

  // The order of these members matters. The Polish locale is in force before the rig is built, and
  // the journal takes the address of the rig's session, so it has to come after the rig.
  testing::LocaleGuard locale{testing::Polish()};
  LinkRig rig;
  TJournal journal{&rig.Session};
  kvrsim::TSimController* controller;
  TKVRDevice* device;
  std::vector<TOperatorWrite> outcomes;
  std::vector<TKVRDevice*> outcomeDevices;
};

TEST_F(OperatorWrites, AnAnsweredWriteIsJournaledAsDone) {  // #24
  // Values are in tenths: 215 to 230 is journaled as 21,5°C -> 23,0°C.
  Write(kSV1, 230);
  EXPECT_TRUE(Lines().isEmpty()) << "nothing is journaled before the answer";
  ASSERT_TRUE(WaitForOutcomes(1));
  EXPECT_EQ(outcomes[0].Outcome, TWriteOutcome::Done);
  EXPECT_EQ(outcomeDevices[0], device);
  EXPECT_EQ(controller->Values().SetValues[kSV1], 230);
  EXPECT_EQ(WriteFailureText(outcomes[0]), "");
  EXPECT_EQ(Lines(),
            QStringList{QString::fromUtf8("Operator | Hala 5 (adres 5) | Zmiana wartości zadanej | "
                                          "SV1: 21,5°C -> 23,0°C")});
}

// The controller takes MODE only up to "Auto" and SV1 only up to 30,0°C: "Ręczny" and 40,0°C
// come back as exception 3.
TEST_F(OperatorWrites, ARefusedWriteIsPutBackToldAndJournaledWithItsException) {  // #24
  // The limits are narrowed in the simulator alone. The station's own check still passes MODE 2
  // and SV1 400, so both really go out and the refusal comes from the controller.
  controller->Ranges[kMODE].Max = 1;
  controller->Ranges[kSV1].Max = 300;
  const struct {
    int index;
    int16_t before, sent;
    const char* told;
    const char* line;
  } cases[] = {
      {kMODE, 1, 2, "Regulator odrzucił zmianę MODE (wyjątek 3)",
       "Operator | Hala 5 (adres 5) | Tryb | Auto -> Ręczny; odrzucone przez regulator "
       "(wyjątek 3)"},
      {kSV1, 215, 400, "Regulator odrzucił zmianę SV1 (wyjątek 3)",
       "Operator | Hala 5 (adres 5) | Zmiana wartości zadanej | SV1: 21,5°C -> 40,0°C; "
       "odrzucone przez regulator (wyjątek 3)"},
  };
  // Outcomes and journal lines pile up over the cases, so the second case waits for two outcomes
  // and reads the line at index 1.
  size_t done = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    const int updates = SetValueUpdates();
    Write(c.index, c.sent);
    EXPECT_EQ(device->Sample.SV[c.index], c.sent) << "shown as sent until the answer";
    ASSERT_TRUE(WaitForOutcomes(++done));
    const TOperatorWrite& write = outcomes.back();
    EXPECT_EQ(write.Outcome, TWriteOutcome::Refused);
    EXPECT_EQ(write.Exception, 3);
    EXPECT_EQ(device->Sample.SV[c.index], c.before) << "back to what the controller reported";
    // The count was taken before the write, so this holds only if the set values were announced
    // again since then.
    EXPECT_GT(SetValueUpdates(), updates) << "the windows are told to show it again";
    EXPECT_EQ(controller->Values().SetValues[c.index], c.index == kMODE ? 1 : 215);
    EXPECT_EQ(WriteFailureText(write), QString::fromUtf8(c.told));
    EXPECT_EQ(Lines().value(int(done) - 1), QString::fromUtf8(c.line));
  }
  EXPECT_TRUE(rig.ErrorLog.Text().contains("ErrCode : 3")) << "the error log has it too";
}

TEST_F(OperatorWrites, AnUnansweredCommandIsToldAsSuchAndRecordsNoReset) {  // #24
  controller->Muted = true;
  // Two alarm bits are set, 0x0200 and 0x0001, and so the journal line below names two alarms.
  device->Sample.AlarmWord = 0x0201;
  rig.Controller->SwitchDevice(device, false);
  rig.Controller->ResetAlarms(device, 0);
  // All three commands are queued before the link opens. Each must reach its own outcome: a silent
  // controller may not hold up or swallow the ones behind it.
  Write(kGEAR, 1);
  ASSERT_TRUE(WaitForOutcomes(3));
  const char* told[] = {"Regulator nie odpowiedział na wyłączenie",
                        "Regulator nie odpowiedział na kasowanie alarmów",
                        "Regulator nie odpowiedział na zmianę GEAR"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(outcomes[size_t(i)].Outcome, TWriteOutcome::NoAnswer);
    EXPECT_EQ(WriteFailureText(outcomes[size_t(i)]), QString::fromUtf8(told[i]));
  }
  EXPECT_TRUE(rig.Alarms.Resets.empty()) << "a reset nobody confirmed is no reset";
  EXPECT_EQ(device->Sample.SV[kGEAR], 2) << "the gear shown before";
  // The lines stand in the order in which the commands were given.
  EXPECT_EQ(Lines(),
            (QStringList{QString::fromUtf8("Operator | Hala 5 (adres 5) | Wyłączenie | brak "
                                           "odpowiedzi regulatora"),
                         QString::fromUtf8("Operator | Hala 5 (adres 5) | Kasowanie alarmów | "
                                           "Kod alarmu 0201 -> 0000 (Alarm przeciwzamarzaniowy "
                                           "nagrzewnic, Zabrudzenie filtrów); brak odpowiedzi "
                                           "regulatora"),
                         QString::fromUtf8("Operator | Hala 5 (adres 5) | Bieg | II bieg -> I "
                                           "bieg; brak odpowiedzi regulatora")}));
}

TEST_F(OperatorWrites, AResetCarriedOutIsRecordedInTheAlarmLog) {  // #24
  controller->Values().AlarmWord = 0x0201;
  device->Sample.AlarmWord = 0x0201;
  // The second argument is the word to be left, not the bits to clear: 0x0201 with 0x0200 clears
  // bit 0 and keeps bit 9. The alarm log receives the same 0x0200.
  rig.Controller->ResetAlarms(device, 0x0200);
  EXPECT_TRUE(rig.Alarms.Resets.empty());
  ASSERT_TRUE(WaitForOutcomes(1));
  EXPECT_EQ(outcomes[0].Outcome, TWriteOutcome::Done);
  ASSERT_EQ(rig.Alarms.Resets.size(), 1u);
  EXPECT_EQ(rig.Alarms.Resets[0].second, 0x0200u);
  EXPECT_EQ(controller->Values().AlarmWord, 0x0200u);
}

// The line names who gave the command, not whoever is logged in when the answer comes.
TEST_F(OperatorWrites, TheJournalNamesWhoGaveTheCommand) {  // #24
  rig.Controller->SwitchDevice(device, true);
  // The user changes while the command is still queued, as the link opens only in the wait below.
  // The name must therefore have been kept with the command.
  rig.Session.UserName = "Inny";
  ASSERT_TRUE(WaitForOutcomes(1));
  EXPECT_EQ(Lines(), QStringList{QString::fromUtf8("Operator | Hala 5 (adres 5) | Włączenie | ")});
}

TEST_F(OperatorWrites, CommandsThatNeverWentOutAreToldSo) {  // #24
  Write(kSV1, 220);
  rig.Controller->SwitchDevice(device, false);
  // Both are still waiting because nothing has opened the link in this test.
  ASSERT_EQ(rig.Controller->PendingWrites(), 2);
  // The station closes with both still queued.
  rig.Controller->AbandonWrites();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0].Outcome, TWriteOutcome::NotSent);
  EXPECT_EQ(WriteFailureText(outcomes[0]), QString::fromUtf8("Nie wysłano zmiany SV1"));
  EXPECT_EQ(WriteFailureText(outcomes[1]), QString::fromUtf8("Nie wysłano wyłączenia"));
  // The value shown as sent goes back to the last one read, just as after a refusal.
  EXPECT_EQ(device->Sample.SV[kSV1], 215);
  EXPECT_EQ(rig.Controller->QueueLength(), 0);
  EXPECT_EQ(Lines().value(0), QString::fromUtf8("Operator | Hala 5 (adres 5) | Zmiana wartości "
                                                "zadanej | SV1: 21,5°C -> 22,0°C; nie wysłano"));

  // A device removed with its commands still queued.
  rig.Controller->SwitchDevice(device, true);
  // Removal has to end the device's queued writes itself. The checks that follow read the stored
  // outcome and the controller, and no longer touch the device.
  rig.Controller->RemoveDevice(device);
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_EQ(outcomes[2].Outcome, TWriteOutcome::NotSent);
  EXPECT_EQ(rig.Controller->PendingWrites(), 0);
}

// Values outside the register's range, and a gear the controller does not have, never reach the
// line: the windows refuse them where they are typed, and the link does not send them either.
TEST_F(OperatorWrites, AValueOutsideItsRangeIsNeverQueued) {  // #24
  // Set values are in tenths, so 2255 would be 225,5°C, and -351 lies one step below the lower
  // limit of -350. The large negative gear shows that the lower side is tested as well as the
  // upper.
  const struct {
    int index;
    int16_t pending;
  } cases[] = {{kSV1, 22550},   {kSV1, 2255}, {kSV1, -351}, {kHUM, 1001},
               {kGEAR, -32767}, {kGEAR, 5},   {kMODE, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + ": " + std::to_string(c.pending));
    Write(c.index, c.pending);
    // The queue is empty after each case, so a value that slipped through is reported under its
    // own trace.
    EXPECT_EQ(rig.Controller->QueueLength(), 0);
    EXPECT_FALSE(device->Params[c.index].Editing);
  }
  EXPECT_EQ(device->Sample.SV[kSV1], 215);
  EXPECT_TRUE(rig.ErrorLog.Text().contains("SV1 = 22550 is outside -350 ... 1200, not sent"));
  // The limits themselves go out.
  Write(kSV1, 1200);
  Write(kSV1, -350);
  // Two writes to the same register both stay queued; the later one does not replace the earlier.
  EXPECT_EQ(rig.Controller->QueueLength(), 2);
}

}  // namespace
}  // namespace scopera
