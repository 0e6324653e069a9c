// "Wycisz alarm": the sound, the speaker and the window recall stop while the field, the tray and
// the tree go on; a new alarm sounds again, the same state again does not; the end of the alarms
// ends the silence. Anyone at the station may silence.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "alarms/alarm_notifier.h"
#include "devices/device.h"
#include "integrity/journal.h"
#include "kit/tray_icon.h"
#include "link/controller.h"
#include "platform/date_time.h"
#include "platform/message_pump.h"
#include "platform/tone_generator.h"
#include "shell/main_window.h"
#include "support/fakes.h"
#include "support/temp_home.h"
#include "support/test_text.h"
#include "ui/operator_station.h"
#include "ui/silent_wav.h"

namespace scopera {
namespace {

using testing::SilentWav;

class Silence : public testing::OperatorStation {
 protected:
  void SetUp() override {
    OperatorStation::SetUp();
    ASSERT_TRUE(main->Session().Users.AddUser("Jan Dyżurny", "jan", "tajne1", 0, Now() + 30));
    LogIn("jan", "tajne1");
    ASSERT_TRUE(main->Session().LoggedIn());
  }

  QAction* Entry() const { return main->Action("ActSilenceAlarm"); }
  TAlarmNotifier& Notifier() { return main->Notifier(); }
  // One burst of the speaker timer, as it would come; the number of beeps it gave.
  size_t Burst() {
    const size_t before = tone.Beeps.size();
    Notifier().SpeakerTick();
    return tone.Beeps.size() - before;
  }
};

TEST_F(Silence, EntryIsInTheMainMenuOnTheToolBarAndInTheTrayMenu) {  // #17
  ASSERT_NE(Entry(), nullptr);
  EXPECT_EQ(Entry()->text(), "Wycisz alarm");
  QMenu* mainMenu = main->menuBar()->actions().first()->menu();
  EXPECT_EQ(main->menuBar()->actions().first()->text(), QString::fromUtf8("Menu Główne"));
  EXPECT_TRUE(mainMenu->actions().contains(Entry()));
  EXPECT_TRUE(main->ToolBar("Widok")->actions().contains(Entry()));
  ASSERT_NE(main->Tray().Menu(), nullptr);
  const QList<QAction*> tray = main->Tray().Menu()->actions();
  ASSERT_TRUE(tray.contains(Entry()));
  EXPECT_EQ(tray.first()->text(), QString::fromUtf8("Przywróć"));
  EXPECT_EQ(tray.last()->text(), "Zamknij");
  EXPECT_FALSE(Entry()->icon().isNull());
}

// Anyone at the station may stop the noise; the journal names nobody ("Gość").
TEST_F(Silence, EnabledWhileAnAlarmIsOnWhoeverIsAtTheStation) {  // #17 #24
  EXPECT_FALSE(Entry()->isEnabled()) << "no alarm";
  Report(Device(3, 0x0201), dcAlarmCode);
  EXPECT_TRUE(Entry()->isEnabled());
  LogIn("", "");  // logs Jan out
  ASSERT_FALSE(main->Session().LoggedIn());
  EXPECT_TRUE(Entry()->isEnabled()) << "nobody logged in";
  Entry()->trigger();
  EXPECT_TRUE(Notifier().Silenced());
  EXPECT_FALSE(Entry()->isEnabled()) << "nothing more to silence";
  EXPECT_EQ(Burst(), 0u);
  const std::vector<TJournalRecord> records = ReadJournal();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().User, QString::fromUtf8("Gość"));
  EXPECT_EQ(records.back().Action, "Wyciszenie alarmu");
}

TEST_F(Silence, StopsTheSpeakerAndTheSoundWhileTheLabelBlinksOn) {  // #17
  home.WriteFile("syrena.wav", SilentWav());
  ASSERT_TRUE(Notifier().SetSoundFile(home.Path("syrena.wav")));
  TKVRDevice* device = Device(3, 0x0201);
  TKVRDevice* silent = Device(6, 0);
  Report(device, dcAlarmCode);
  Report(silent, dcNoAnswer);
  EXPECT_EQ(Burst(), 6u) << "the alarm beeps";
  ASSERT_TRUE(PumpUntil([&] { return Notifier().SoundPlaying(); }, 10000)) << "the alarm sounds";

  Entry()->trigger();
  EXPECT_TRUE(Notifier().Silenced());
  EXPECT_FALSE(Notifier().SoundPlaying());
  EXPECT_EQ(Burst(), 0u);
  // The same alarm reported again, and the silent device's unanswered polls, stay silent.
  for (int i = 0; i < 3; ++i) {
    Report(device, dcAlarmCode);
    Report(silent, dcNoAnswer);
    EXPECT_EQ(Burst(), 0u);
  }
  EXPECT_FALSE(Notifier().SoundPlaying());
  // What shows the alarm stays.
  EXPECT_TRUE(Notifier().Active());
  EXPECT_TRUE(main->findChild<QLabel*>("LAlarm")->isVisibleTo(main.get()));
  const QColor first = (Notifier().BlinkTick(), Notifier().LabelColour());
  const QColor second = (Notifier().BlinkTick(), Notifier().LabelColour());
  EXPECT_NE(first, second) << "the label blinks on";
  EXPECT_EQ(main->Tray().State(), TTrayIcon::tsAlarm);
}

TEST_F(Silence, ABurstUnderWayStopsAtTheSilence) {  // #17
  Report(Device(3, 0x0201), dcAlarmCode);
  // The burst pumps messages between its beeps; the operator's click comes in there.
  tone.OnBeep = [this] {
    if (tone.Beeps.size() == 2) Entry()->trigger();
  };
  EXPECT_EQ(Burst(), 2u);
  tone.OnBeep = nullptr;
  EXPECT_EQ(Burst(), 0u);
}

TEST_F(Silence, ANewAlarmSoundsAgain) {  // #17
  struct Case {
    const char* name;
    int address;
    uint32_t bits;
    bool noAnswer;
    bool sounds;
  } cases[] = {
      {"the silenced alarm again", 3, 0x0201, false, false},
      {"fewer bits of it", 3, 0x0001, false, false},
      {"a second device's alarm", 4, 0x0004, false, true},
      {"new bits in the device's word", 3, 0x0203, false, true},
      // Not answering sounds nothing by itself, so it does not end a silence either.
      {"a device newly not answering", 5, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Report(Device(3, 0x0201), dcAlarmCode);
    Entry()->trigger();
    ASSERT_TRUE(Notifier().Silenced());
    Report(Device(c.address, c.bits), c.noAnswer ? dcNoAnswer : dcAlarmCode);
    EXPECT_EQ(Notifier().Silenced(), !c.sounds);
    EXPECT_EQ(Burst(), c.sounds ? 6u : 0u);
    EXPECT_EQ(Entry()->isEnabled(), c.sounds) << "a new alarm can be silenced again";
    // The end of every alarm ends it all, for the next case.
    for (int address : {3, 4, 5}) Report(Device(address, 0), dcAlarmCode);
    ASSERT_FALSE(Notifier().Active());
  }
}

// A device back in the state it was silenced in does not sound again: bits that went and came
// back are the alarm the operator silenced.
TEST_F(Silence, AnAlarmThatWentAndCameBackStaysSilent) {  // #17 #24
  TKVRDevice* device = Device(3, 0x0201);
  Report(device, dcAlarmCode);
  Entry()->trigger();
  device->Sample.AlarmWord = 0x0001;
  Report(device, dcAlarmCode);
  EXPECT_TRUE(Notifier().Silenced());
  device->Sample.AlarmWord = 0x0201;
  Report(device, dcAlarmCode);
  EXPECT_TRUE(Notifier().Silenced());
  EXPECT_EQ(Burst(), 0u);
  // A bit it was not silenced with is a new alarm.
  device->Sample.AlarmWord = 0x0205;
  Report(device, dcAlarmCode);
  EXPECT_FALSE(Notifier().Silenced());
  EXPECT_EQ(Burst(), 6u);
}

// The demo's "Serwerownia" falls silent for 15 s every 45 s while "Wentylacja lakierni" is in
// alarm. Silenced while it answers or while it does not, its going and coming neither sounds nor
// pulls the window back; the first new alarm does both.
TEST_F(Silence, AControllerThatKeepsFallingSilentDoesNotRearmTheSound) {  // #24
  main->show();
  for (const bool silentAtTheSilence : {false, true}) {
    SCOPED_TRACE(silentAtTheSilence);
    TKVRDevice* alarmed = Device(3, 0x0201);
    TKVRDevice* server = Device(6, 0);
    Report(alarmed, dcAlarmCode);
    Report(server, silentAtTheSilence ? dcNoAnswer : dcSetValues);
    Entry()->trigger();
    ASSERT_TRUE(Notifier().Silenced());
    main->setWindowState(Qt::WindowMinimized);
    for (int cycle = 0; cycle < 3; ++cycle) {
      for (int poll = 0; poll < 4; ++poll) Report(server, dcNoAnswer);
      Report(server, dcPassDone);
      Report(alarmed, dcAlarmCode);
    }
    EXPECT_TRUE(Notifier().Silenced());
    EXPECT_EQ(Burst(), 0u);
    EXPECT_TRUE(main->isMinimized()) << "not pulled back";
    Report(Device(4, 0x0004), dcAlarmCode);
    EXPECT_FALSE(Notifier().Silenced());
    EXPECT_EQ(Burst(), 6u);
    EXPECT_FALSE(main->isMinimized());
    for (int address : {3, 4, 6}) Report(Device(address, 0), dcAlarmCode);
    ASSERT_FALSE(Notifier().Active());
  }
}

TEST_F(Silence, TheEndOfTheAlarmsEndsTheSilence) {  // #17
  TKVRDevice* device = Device(3, 0x0201);
  Report(device, dcAlarmCode);
  Entry()->trigger();
  device->Sample.AlarmWord = 0;
  Report(device, dcAlarmCode);
  EXPECT_FALSE(Notifier().Active());
  EXPECT_FALSE(Notifier().Silenced());
  EXPECT_FALSE(main->findChild<QLabel*>("LAlarm")->isVisibleTo(main.get()));
  device->Sample.AlarmWord = 0x0201;
  Report(device, dcAlarmCode);
  EXPECT_EQ(Burst(), 6u) << "the same alarm, begun anew, sounds";
}

TEST_F(Silence, TheWindowIsNotRecalledWhileSilenced) {  // #17
  main->show();
  TKVRDevice* device = Device(3, 0x0201);
  Report(device, dcAlarmCode);
  Entry()->trigger();
  main->setWindowState(Qt::WindowMinimized);
  Report(device, dcAlarmCode);
  EXPECT_TRUE(main->isMinimized()) << "silenced: left where the operator put it";
  Report(Device(4, 0x0004), dcAlarmCode);
  EXPECT_FALSE(main->isMinimized()) << "a new alarm brings the window back";
}

TEST_F(Silence, TheSilenceIsJournaled) {  // #17
  TKVRDevice* a = Device(3, 0x0201);
  a->Rename("Wentylacja lakierni");
  Report(a, dcAlarmCode);
  TKVRDevice* b = Device(6, 0);
  b->Rename("Serwerownia");
  Report(b, dcNoAnswer);
  Entry()->trigger();
  const std::vector<TJournalRecord> records = ReadJournal();
  ASSERT_FALSE(records.empty());
  const TJournalRecord& last = records.back();
  EXPECT_EQ(last.User, QString::fromUtf8("Jan Dyżurny"));
  EXPECT_EQ(last.Device, QString::fromUtf8("—"));
  EXPECT_EQ(last.Action, "Wyciszenie alarmu");
  EXPECT_EQ(last.Details,
            "Wentylacja lakierni (adres 3): kod alarmu 0201; Serwerownia (adres 6): brak "
            "odpowiedzi");
}

}  // namespace
}  // namespace scopera
