// Device reports reaching the alarm records and the notification; the scan of the bus.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QTreeWidget>

#include "alarms/alarm_notifier.h"
#include "alarms/media_files_dialog.h"
#include "commsetup/scan_dialog.h"
#include "devices/device.h"
#include "devicetree/device_list.h"
#include "devicetree/device_tree_view.h"
#include "kit/tray_icon.h"
#include "link/controller.h"
#include "link/link_views.h"
#include "platform/ini_file.h"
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

class RecordingTone : public TToneGenerator {
 public:
  void Beep(int hertz, int ms) override { Beeps.emplace_back(hertz, ms); }
  std::vector<std::pair<int, int>> Beeps;
};

class Alarms : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("SCOPERA_FAST_START", "1");
    main = std::make_unique<TFMain>(QStringList{});
    main->SetPrompts(&prompts);
    main->SetTone(&tone);
    main->RunStartup();
  }
  void TearDown() override {
    main.reset();
    qunsetenv("SCOPERA_FAST_START");
  }

  TKVRDevice* Device(int address, uint32_t alarm) {
    TKVRDevice* device = main->Controller()->FindDevice(address);
    if (!device) {
      device = main->Controller()->AddDevice(address);
      device->SetModel(23);
    }
    device->Sample.AlarmWord = alarm;
    return device;
  }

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
  EXPECT_EQ(HistoryRecords(), 2);
}

TEST_F(Alarms, RecordsTheDiskRefusesAreLoggedOnce) {
  struct : TRichLog {
    void Append(const QString& text, TColor) override { Text += text; }
    QString Text;
  } errors;
  main->Controller()->ErrorLog = &errors;
  QDir().mkpath(home.Path("data.dsh"));  // in the history's way
  TKVRDevice* device = Device(4, 0);
  main->DeviceUpdated(device, dcNoAnswer);
  main->DeviceUpdated(device, dcNoAnswer);
  EXPECT_EQ(errors.Text.count("Alarm record not written"), 1) << errors.Text.toStdString();
  main->Controller()->ErrorLog = nullptr;
}

TEST_F(Alarms, StatusRefreshKeepsTheTrayInAlarm) {
  main->DeviceUpdated(Device(1, 0x10), dcAlarmCode);
  main->RefreshStatus();
  EXPECT_EQ(main->Tray().State(), TTrayIcon::tsAlarm);
}

TEST_F(Alarms, SpeakerBurstsAndBlinking) {
  TAlarmNotifier& notifier = main->Notifier();
  notifier.NotifyAlarm(true);
  notifier.SpeakerTick();
  ASSERT_EQ(tone.Beeps.size(), 6u);
  for (const auto& beep : tone.Beeps) EXPECT_EQ(beep, std::make_pair(2500, 50));
  main->Action("OptPCSpeaker")->setChecked(false);
  notifier.SpeakerTick();
  EXPECT_EQ(tone.Beeps.size(), 6u) << "unticked: no beep";

  const QColor first = (notifier.BlinkTick(), notifier.LabelColour());
  const QColor second = (notifier.BlinkTick(), notifier.LabelColour());
  EXPECT_EQ(first, QColor(255, 255, 0));
  EXPECT_EQ(second, QColor(128, 0, 0));
  notifier.NotifyAlarm(false);
  EXPECT_FALSE(notifier.Active());
}

TEST_F(Alarms, SoundFileChoice) {
  TMMFilesDlg& dialog = main->MediaDialog();
  dialog.SetSirenFile(home.Path("no-such.wav"));
  dialog.OKBtnClick();
  EXPECT_EQ(dialog.result(), 0) << "a file that does not exist keeps the dialog open";
  dialog.SetSirenFile("");
  dialog.OKBtnClick();
  EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
}

TEST_F(Alarms, ChosenSoundFileIsStoredAndSwitchesTheSoundOption) {
  const QString wav = home.Path("syrena.wav");
  home.WriteFile("syrena.wav", SilentWav());
  QAction* wave = main->Action("OptWave");
  const struct {
    const char* name;
    QString file;
    bool enabled, checked;
  } cases[] = {
      {"a sound file", wav, true, true}, {"no file", "", false, true},  // the tick stays as it was
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::WhenModalShows([&](QWidget*) {
      main->MediaDialog().SetSirenFile(c.file);
      main->MediaDialog().OKBtnClick();
    });
    main->ChooseSoundFile();
    EXPECT_EQ(TIniFile(LibraryDir() + "Main.cfg").ReadString("Media", "AlarmWav", "?"), c.file);
    EXPECT_EQ(main->Notifier().SoundFile(), c.file);
    EXPECT_EQ(wave->isEnabled(), c.enabled);
    EXPECT_EQ(wave->isChecked(), c.checked);
  }
}

TEST_F(Alarms, OptionClicksAreStored) {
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
    EXPECT_EQ(main.Notifier().SoundFile(), wav);
    qunsetenv("SCOPERA_FAST_START");
  }
}

TEST_F(Alarms, ScanDialogPutsTheRangeInOrder) {
  TScanMBusDlg& dialog = main->ScanDialog();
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
  for (int i = 0; i < 2; ++i) {
    TKVRCommand answer = testing::Identity(7, 23, 10);
    main->Controller()->DispatchAnswer(answer);
  }
  EXPECT_EQ(main->Controller()->DeviceCount(), 1);
  EXPECT_EQ(main->DeviceList()->Tree()->topLevelItemCount(), 1) << "one node for it";
}

}  // namespace
}  // namespace scopera
