// Device reports reaching the alarm records and the notification; the scan of the bus.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QStatusBar>
#include <QTreeWidget>
#include <cmath>

#include "alarms/alarm_field.h"
#include "alarms/alarm_notifier.h"
#include "alarms/media_files_dialog.h"
#include "commsetup/scan_dialog.h"
#include "devices/device.h"
#include "devicetree/device_list.h"
#include "devicetree/device_tree_view.h"
#include "kit/tray_icon.h"
#include "link/controller.h"
#include "link/link_views.h"
#include "link/operator_write.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"
#include "platform/tone_generator.h"
#include "shell/main_window.h"
#include "support/answers.h"
#include "support/fakes.h"
#include "support/temp_home.h"
#include "ui/modal_driver.h"
#include "ui/silent_wav.h"

namespace scopera {
namespace {

using testing::SilentWav;

// Runs the real main window in a temporary home, with prompts and beeps going to recorders instead
// of the screen and the speaker. Most alarm tests write an alarm word into a device's sample and
// then report it through DeviceUpdated, in that order, because the outcome is judged from the
// word. The effects are read back from the tray, the alarm field, the notifier, the history file
// and Main.cfg. Further tests cover the sound file, the stored options, failed commands and the
// bus scan. Timer work such as blinking is driven by calling the tick methods directly, so no test
// waits for a timer.
class RecordingTone : public TToneGenerator {
 public:
  void Beep(int hertz, int ms) override { Beeps.emplace_back(hertz, ms); }
  std::vector<std::pair<int, int>> Beeps;
};

// Gives each test a freshly started main window. The window is handed pointers to prompts and
// tone, so both have to outlive it, as does the home folder its files are in.
class Alarms : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the window is built, so that both the constructor and RunStartup run with it in
    // place.
    qputenv("SCOPERA_FAST_START", "1");
    main = std::make_unique<TFMain>(QStringList{});
    // Prompts and tone are replaced before RunStartup, so that anything start-up asks or sounds
    // reaches the recorders too.
    main->SetPrompts(&prompts);
    main->SetTone(&tone);
    main->RunStartup();
  }
  void TearDown() override {
    // The window goes first, while the prompts, the tone and the home folder it uses still exist.
    main.reset();
    qunsetenv("SCOPERA_FAST_START");
  }

  // Finds the device or adds it with model 23, then sets its alarm word. Nothing is announced
  // here; the test does that with DeviceUpdated. A second call for the same address changes just
  // the word and keeps the name and model.
  TKVRDevice* Device(int address, uint32_t alarm) {
    TKVRDevice* device = main->Controller()->FindDevice(address);
    if (!device) {
      device = main->Controller()->AddDevice(address);
      device->SetModel(23);
    }
    device->Sample.AlarmWord = alarm;
    return device;
  }

  // A history record takes 32 bytes, so a data.dsh of 64 bytes counts as 2. The division drops a
  // remainder, so a record cut short is not counted.
  int HistoryRecords() const { return int(home.ReadFile("data.dsh").size() / 32); }

  testing::TempHome home;
  testing::ScriptedPrompts prompts;
  RecordingTone tone;
  std::unique_ptr<TFMain> main;
};

TEST_F(Alarms, NotificationStaysOnWhileAnotherDeviceIsStillInAlarm) {  // #8
  TKVRDevice* a = Device(1, 0x04);
  TKVRDevice* b = Device(2, 0);
  main->DeviceUpdated(a, dcAlarmCode);
  EXPECT_TRUE(main->AlarmActive());
  EXPECT_EQ(main->Tray().State(), TTrayIcon::tsAlarm);
  EXPECT_EQ(main->Tray().ToolTip(), QString::fromUtf8("Wystąpił alarm"));
  // The update comes from B, which has no alarm word set. The notification must depend on all the
  // devices, not on the one reported last, or this call would switch A's alarm off.
  main->DeviceUpdated(b, dcNoAnswer);
  EXPECT_TRUE(main->AlarmActive()) << "A is still in alarm";
  a->Sample.AlarmWord = 0;
  main->DeviceUpdated(a, dcAlarmCode);
  EXPECT_FALSE(main->AlarmActive());
  EXPECT_EQ(main->Tray().State(), TTrayIcon::tsOffline);
  EXPECT_EQ(main->Tray().ToolTip(), "Program pracuje w trybie Off-Line");
}

TEST_F(Alarms, EveryUnansweredPollIsOneHistoryRecord) {
  TKVRDevice* device = Device(4, 0);
  main->DeviceUpdated(device, dcNoAnswer);
  main->DeviceUpdated(device, dcNoAnswer);
  main->DeviceUpdated(device, dcInputRegs);  // no record for other changes
  // Two unanswered polls in a row give two records: repeats are not merged when they are stored.
  EXPECT_EQ(HistoryRecords(), 2);
}

TEST_F(Alarms, RecordsTheDiskRefusesAreLoggedOnce) {
  // An error log that gathers the text in memory, so that the messages can be counted.
  struct : TRichLog {
    void Append(const QString& text, TColor) override { Text += text; }
    QString Text;
  } errors;
  main->Controller()->ErrorLog = &errors;
  // A folder of that name cannot be opened as a file, so each attempt to write a record fails.
  QDir().mkpath(home.Path("data.dsh"));  // in the history's way
  TKVRDevice* device = Device(4, 0);
  main->DeviceUpdated(device, dcNoAnswer);
  main->DeviceUpdated(device, dcNoAnswer);
  EXPECT_EQ(errors.Text.count("Alarm record not written"), 1) << errors.Text.toStdString();
  // The controller lives until TearDown, but errors ends with this function, so the pointer is
  // cleared before it would dangle.
  main->Controller()->ErrorLog = nullptr;
}

TEST_F(Alarms, StatusRefreshKeepsTheTrayInAlarm) {
  main->DeviceUpdated(Device(1, 0x10), dcAlarmCode);
  // The refresh also decides what the tray shows, and with no link that would be the off-line
  // state. The alarm has to win over it.
  main->RefreshStatus();
  EXPECT_EQ(main->Tray().State(), TTrayIcon::tsAlarm);
}

TEST_F(Alarms, SpeakerBurstsAndBlinking) {
  TAlarmNotifier& notifier = main->Notifier();
  // The alarm is switched on directly, without a device, so what follows tests the notifier alone.
  notifier.NotifyAlarm(true);
  notifier.SpeakerTick();
  // One tick gives a burst of six beeps. The count is asserted first because it is also the
  // baseline for the unticked case, where a second tick must leave it at 6 rather than 12.
  ASSERT_EQ(tone.Beeps.size(), 6u);
  for (const auto& beep : tone.Beeps) EXPECT_EQ(beep, std::make_pair(2500, 50));
  main->Action("OptPCSpeaker")->setChecked(false);
  notifier.SpeakerTick();
  EXPECT_EQ(tone.Beeps.size(), 6u) << "unticked: no beep";

  // The field blinks between maroon on yellow and white on red.
  TAlarmField& field = *main->AlarmField();
  notifier.BlinkTick();
  EXPECT_EQ(notifier.LabelColour(), QColor(128, 0, 0));
  EXPECT_EQ(field.BackgroundColour(), QColor(255, 255, 0));
  notifier.BlinkTick();
  EXPECT_EQ(notifier.LabelColour(), QColor(255, 255, 255));
  EXPECT_EQ(field.BackgroundColour(), QColor(192, 0, 0));
  notifier.NotifyAlarm(false);
  EXPECT_FALSE(notifier.Active());
}

// ---- the alarm field -------------------------------------------------------------------------

// The relative luminance and the contrast ratio of WCAG 2.1; 4.5 is its level AA for text.
double Luminance(const QColor& c) {
  // Turns a channel of 0 to 255 into linear light from 0 to 1: a short straight part near black, a
  // power curve above it. A value of 128 gives about 0.216, not a half.
  const auto linear = [](double v) {
    v /= 255;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}
// The lighter colour goes on top, so the order of the arguments does not matter and the result is
// at least 1. Black and white give 1.05 / 0.05 = 21; white on (192, 0, 0) gives 1.05 / 0.162,
// about 6.5.
double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// "Alarm!" stands in the status line, where it covers no window, the tree or a chart, and names
// the device in alarm; more devices are counted, all named in its tooltip.
TEST_F(Alarms, TheAlarmFieldIsInTheStatusLineAndNamesTheDevice) {  // #24
  main->resize(900, 700);
  main->show();
  TAlarmField* field = main->AlarmField();
  // isVisibleTo asks whether the field itself is hidden, whatever the state of the main window, so
  // it can be checked at once without waiting for the window to appear.
  EXPECT_FALSE(field->isVisibleTo(main.get()));
  TKVRDevice* paint = Device(3, 0x0201);
  paint->Rename("Wentylacja lakierni");
  main->DeviceUpdated(paint, dcAlarmCode);
  ASSERT_TRUE(field->isVisibleTo(main.get()));
  EXPECT_EQ(field->parentWidget(), main->statusBar());
  EXPECT_EQ(field->text(), "Alarm!  Wentylacja lakierni (adres 3)");
  // The field has its real place and size once the layout has run. The rectangle taken before that
  // could miss the client area by accident and prove nothing.
  ASSERT_TRUE(PumpUntil([&] { return field->isVisible() && field->width() > 0; }, 5000));
  const QRect fieldRect(field->mapTo(main.get(), QPoint(0, 0)), field->size());
  EXPECT_FALSE(fieldRect.intersects(main->Mdi()->geometry()))
      << "the windows of the client area stay uncovered";

  TKVRDevice* office = Device(5, 0x0004);
  office->Rename("Biurowiec");
  main->DeviceUpdated(office, dcAlarmCode);
  // Two devices are in alarm: one is named and the other is counted, hence (+1). When the first
  // one clears below, the second takes its place and the count disappears.
  EXPECT_EQ(field->text(), "Alarm!  Wentylacja lakierni (adres 3) (+1)");
  EXPECT_EQ(field->toolTip(), "Wentylacja lakierni (adres 3)\nBiurowiec (adres 5)");
  paint->Sample.AlarmWord = 0;
  main->DeviceUpdated(paint, dcAlarmCode);
  EXPECT_EQ(field->text(), "Alarm!  Biurowiec (adres 5)");
  office->Sample.AlarmWord = 0;
  main->DeviceUpdated(office, dcAlarmCode);
  EXPECT_FALSE(field->isVisibleTo(main.get()));
}

// A device of the tree is named as the tree names it, not by its record's model name.
TEST_F(Alarms, TheAlarmFieldNamesTheDeviceAsTheTreeDoes) {  // #24
  home.WriteFile("Library/tree.dtf",
                 "[0]\r\nParent=-1\r\nName=Hala produkcyjna\r\n"
                 "[1]\r\nParent=0\r\nName=Wentylacja lakierni\r\nAddress=3\r\nDeviceID=240\r\n");
  // Two entries are loaded but 1 is expected back: the second entry alone has an Address. Loading
  // also gives the controller that device, so the test looks it up instead of adding it.
  ASSERT_EQ(main->DeviceList()->LoadTree(LibraryDir() + "tree.dtf"), 1);
  TKVRDevice* device = main->Controller()->FindDevice(3);
  ASSERT_NE(device, nullptr);
  // The record's own name must differ from the tree's; if they were equal, the last check would
  // pass whichever of them the field used.
  ASSERT_NE(device->Name, "Wentylacja lakierni");
  device->Sample.AlarmWord = 0x0201;
  main->DeviceUpdated(device, dcAlarmCode);
  EXPECT_EQ(main->AlarmField()->text(), "Alarm!  Wentylacja lakierni (adres 3)");
}

// The field paints its own background in both phases, so its text reads wherever it stands, and
// the text keeps at least the contrast WCAG asks of text against it.
TEST_F(Alarms, TheAlarmFieldReadsInBothBlinkPhases) {  // #24
  main->show();
  main->DeviceUpdated(Device(3, 0x0201), dcAlarmCode);
  TAlarmField* field = main->AlarmField();
  ASSERT_TRUE(PumpUntil([&] { return field->isVisible() && field->width() > 0; }, 5000));
  QColor backgrounds[2];
  for (int phase = 0; phase < 2; ++phase) {
    SCOPED_TRACE(phase);
    // Each tick moves to the other phase, so two passes see both colour pairs.
    main->Notifier().BlinkTick();
    EXPECT_GE(Contrast(field->TextColour(), field->BackgroundColour()), 4.5);
    // Inside the frame, left of the text: the field's own colour, whatever is behind it.
    const QImage picture = field->grab().toImage();
    // The grabbed picture can have more pixels than the widget has units on a scaled screen, so 3
    // units are converted: with a field 300 wide and a picture 600 wide, x is 3 * 600 / 300 = 6.
    const QPoint inside(3 * picture.width() / field->width(), picture.height() / 2);
    EXPECT_EQ(picture.pixelColor(inside), field->BackgroundColour());
    backgrounds[phase] = field->BackgroundColour();
  }
  EXPECT_NE(backgrounds[0], backgrounds[1]) << "it blinks";
}

// What became of a command is told in the status line when it failed, with the device.
TEST_F(Alarms, AFailedCommandIsToldInTheStatusLine) {  // #24
  TOperatorWrite write;
  write.DeviceText = "Hala 5 (adres 5)";
  write.Kind = TWriteKind::SetValue;
  write.Name = "MODE";
  write.Outcome = TWriteOutcome::Refused;
  write.Exception = 2;
  // No device is passed, so the message has to be put together from the record alone: DeviceText,
  // Name and the exception number.
  main->WriteDone(nullptr, write);
  EXPECT_EQ(main->StatusMessage()->text(),
            QString::fromUtf8("Hala 5 (adres 5): Regulator odrzucił zmianę MODE (wyjątek 2)"));
  // One carried out leaves the last failure told.
  write.Outcome = TWriteOutcome::Done;
  main->WriteDone(nullptr, write);
  EXPECT_EQ(main->StatusMessage()->text(),
            QString::fromUtf8("Hala 5 (adres 5): Regulator odrzucił zmianę MODE (wyjątek 2)"));
}

TEST_F(Alarms, SoundFileChoice) {
  TMMFilesDlg& dialog = main->MediaDialog();
  dialog.SetSirenFile(home.Path("no-such.wav"));
  dialog.OKBtnClick();
  // The dialog was never run, so its result is still 0; it turns to Accepted when the click gets
  // past the file check. An empty name passes that check and means no sound file.
  EXPECT_EQ(dialog.result(), 0) << "a file that does not exist keeps the dialog open";
  dialog.SetSirenFile("");
  dialog.OKBtnClick();
  EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
}

TEST_F(Alarms, ChosenSoundFileIsStoredAndSwitchesTheSoundOption) {
  const QString wav = home.Path("syrena.wav");
  home.WriteFile("syrena.wav", SilentWav());
  QAction* wave = main->Action("OptWave");
  // The cases run on one window and their order matters: the second expects the tick that the
  // first one set, with the option disabled and still checked.
  const struct {
    const char* name;
    QString file;
    bool enabled, checked;
  } cases[] = {
      {"a sound file", wav, true, true}, {"no file", "", false, true},  // the tick stays as it was
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Armed before ChooseSoundFile, which does not return until its dialog closes; the lambda
    // fills in the dialog and confirms it from inside that call.
    testing::WhenModalShows([&](QWidget*) {
      main->MediaDialog().SetSirenFile(c.file);
      main->MediaDialog().OKBtnClick();
    });
    main->ChooseSoundFile();
    // A new TIniFile is made to read what has been stored. The default "?" tells an entry stored
    // as empty from one that is missing.
    EXPECT_EQ(TIniFile(LibraryDir() + "Main.cfg").ReadString("Media", "AlarmWav", "?"), c.file);
    EXPECT_EQ(main->Notifier().SoundFile(), c.file);
    EXPECT_EQ(wave->isEnabled(), c.enabled);
    EXPECT_EQ(wave->isChecked(), c.checked);
  }
}

TEST_F(Alarms, OptionClicksAreStored) {
  // trigger works like a click and flips the tick. Both options start ticked, so false has to be
  // stored, and the default of true below makes a missing entry fail.
  main->Action("OptPCSpeaker")->trigger();
  main->Action("AlarmLog")->trigger();
  const TIniFile cfg(LibraryDir() + "Main.cfg");
  EXPECT_FALSE(cfg.ReadBool("Alarm", "OptPCSpeaker", true));
  EXPECT_FALSE(cfg.ReadBool("Alarm", "AlarmLog", true));
  EXPECT_FALSE(cfg.ValueExists("Alarm", "OptWave")) << "only what was clicked";
  EXPECT_FALSE(main->Notifier().PCSpeaker);
}

// The sound file of the last run comes back at start-up; one that is gone switches the sound
// option off.
TEST(AlarmSound, RestoredAtStartUp) {
  // Start-up reads Main.cfg, so the file has to be there before RunStartup. The Alarms fixture
  // would already have started the window by then, so each pass here builds its own.
  for (const bool present : {true, false}) {
    SCOPED_TRACE(present ? "file present" : "file gone");
    testing::TempHome home;
    qputenv("SCOPERA_FAST_START", "1");
    const QString wav = home.Path("syrena.wav");
    if (present) home.WriteFile("syrena.wav", SilentWav());
    home.WriteFile("Library/Main.cfg", "[Media]\r\nAlarmWav=" + wav.toLocal8Bit() + "\r\n");
    testing::ScriptedPrompts prompts;
    TFMain main(QStringList{});
    main.SetPrompts(&prompts);
    main.RunStartup();
    EXPECT_EQ(main.Action("OptWave")->isEnabled(), present);
    EXPECT_EQ(main.Action("OptWave")->isChecked(), present);
    // The path is kept even when the file is gone; just the option is switched off.
    EXPECT_EQ(main.Notifier().SoundFile(), wav);
    qunsetenv("SCOPERA_FAST_START");
  }
}

TEST_F(Alarms, ScanDialogPutsTheRangeInOrder) {
  TScanMBusDlg& dialog = main->ScanDialog();
  // The range is entered backwards, from 10 to 5; confirming it has to swap the ends.
  dialog.SetRange(10, 5, false);
  dialog.OkClick();
  EXPECT_EQ(dialog.StartAddress(), 5);
  EXPECT_EQ(dialog.StopAddress(), 10);
}

TEST_F(Alarms, ScanQueuesOneRequestPerAddressAndFindsEachDeviceOnce) {
  main->ScanDialog().SetRange(7, 7, false);
  main->ScanMBus();
  ASSERT_EQ(main->Controller()->QueueLength(), 1);
  EXPECT_EQ(main->Controller()->Queued(0).Cmd, fnIdentify);
  EXPECT_EQ(main->Controller()->Queued(0).Addr, 7);
  // The same identity answer arrives twice. The second must find the device made by the first, or
  // there would be two devices and two nodes for address 7.
  for (int i = 0; i < 2; ++i) {
    TKVRCommand answer = testing::Identity(7, 23, 10);
    main->Controller()->DispatchAnswer(answer);
  }
  EXPECT_EQ(main->Controller()->DeviceCount(), 1);
  EXPECT_EQ(main->DeviceList()->Tree()->topLevelItemCount(), 1) << "one node for it";
}

}  // namespace
}  // namespace scopera
