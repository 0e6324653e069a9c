// "Ustawienia monitoringu": the estimate, what OK stores, the question before a re-index and
// the panel that shows its progress.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "devices/device.h"
#include "devices/sample_record.h"
#include "link/controller.h"
#include "platform/autostart_entry.h"
#include "platform/program_folder.h"
#include "storage/controller_options_dialog.h"
#include "support/env_guard.h"
#include "support/link_rig.h"
#include "support/test_text.h"

namespace scopera {
namespace {

using testing::LocaleGuard;
using testing::Polish;

// Compared whole with what the scripted prompts recorded, so a change to the wording or to a \r\n
// in the dialog has to be made here too.
const QString kQuestion = QString::fromUtf8(
    "Zmiana wielkości pliku, wymaga pełnego przeindeksowania.\r\n"
    "Może to potrwać parę minut.\r\n"
    "W tym czasie, monitorowanie będzie nieaktywne.\r\n"
    "Czy napewno chcesz zmienić wielkość plików?");

// Writes into the line edit inside the spin box, because setValue() can't leave a box empty. The
// ASSERT ends only this helper, not the test that called it.
void Type(QSpinBox* box, const QString& text) {
  QLineEdit* edit = box->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  edit->setText(text);
}

// Most tests set the controller's FileSize and SavePeriod, fill the boxes, call ActEnterExecute()
// as the OK button would, and then look at the controller, the ini file and the recorded prompts.
// FileSize is a count of records, while the size box holds megabytes; SavePeriod is in days, while
// its box holds seconds.
class StorageOptions : public ::testing::Test {
 protected:
  StorageOptions()
      : locale(Polish()),
        config("XDG_CONFIG_HOME", rig.Home.Path("config").toUtf8()),
        dialog(*rig.Controller, rig.Prompts) {
    // QDialog starts with result 0, which equals Rejected, so -1 lets a test tell an untouched
    // dialog from a cancelled one.
    dialog.setResult(-1);  // neither accepted nor rejected yet
  }

  // A device whose sample file holds records at times 1 ... count (in days, as stored).
  TKVRDevice* DeviceWithSamples(int address, int count) {
    // The file is the records' raw bytes one after another with no header, and it must be on disk
    // before OpenSampleFile() below.
    QByteArray bytes;
    for (int t = 1; t <= count; ++t) {
      TSampleRecord record;
      record.SampleTime = t;
      bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
    }
    const QString name = QString("Monitoring/device_%1.irm").arg(address);
    rig.Home.WriteFile(name, bytes);
    TKVRDevice* device = rig.Controller->AddDevice(address);
    device->Name = QString("Hala %1").arg(address);
    // The same relative name serves for writing and opening, so the rig's home has to be the
    // program folder.
    device->OpenSampleFile(ProgramFolder() + name);
    return device;
  }
  // The ini file keeps the period as a fraction of a day. A missing key reads as 0 seconds.
  double StoredSeconds() { return rig.Cfg.ReadFloat("System", "SavePeriod", 0) * 86400; }

  // The order of these members matters: config takes its path from rig, and dialog refers to the
  // rig's controller and prompts, so rig comes first and goes last. The locale stands before the
  // dialog because the expected estimates have a decimal comma.
  testing::LinkRig rig;
  LocaleGuard locale;
  testing::EnvGuard config;  // the autostart folder is the test's own
  TControlerOptionsDlg dialog;
};

TEST_F(StorageOptions, CaptionsAndRanges) {  // #16
  EXPECT_EQ(dialog.windowTitle(), "Ustawienia monitoringu");
  EXPECT_EQ(dialog.SE_SavePeriod->minimum(), 1);
  EXPECT_EQ(dialog.SE_SavePeriod->maximum(), 3600);
  EXPECT_EQ(dialog.SE_MaxFileSize->minimum(), 1);
  EXPECT_EQ(dialog.SE_MaxFileSize->maximum(), 2048);
  EXPECT_EQ(dialog.CkBAutoErase->title(), QString::fromUtf8("Ogranicz wielkość plików"));
  EXPECT_TRUE(dialog.CkBAutoErase->isChecked());
  // The dialog isn't shown in this test, so isVisible() would be false for every child;
  // isVisibleTo() asks whether the panel would appear along with it.
  EXPECT_FALSE(dialog.P_PleaseWait->isVisibleTo(&dialog));
  QStringList texts;
  for (QLabel* label : dialog.findChildren<QLabel*>()) texts << label->text();
  for (const char* text :
       {"Przybliżony okres próbkowania:", "sek.", "Maksymalny rozmiar pojedyńczego pliku:", "MB",
        "Szacunkowy okres zapisu:", "Trwa przeindeksowywanie, proszę czekać..."})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
  EXPECT_EQ(dialog.BOk->text(), "OK");
  EXPECT_TRUE(dialog.BOk->isDefault());
  EXPECT_EQ(dialog.BCancel->text(), "Anuluj");
}

TEST_F(StorageOptions, OpensWithTheControllersSettings) {  // #16
  // At 152 bytes a record, 1520 x 1048576 / 152 gives exactly 10485760 records, so this size
  // survives the way to megabytes and back without rounding.
  rig.Controller->FileSize = 10485760;                     // 1520 MB
  rig.Controller->SavePeriod = 9.6 / 86400;
  dialog.LoadSettings();
  EXPECT_EQ(dialog.SE_MaxFileSize->value(), 1520);
  EXPECT_EQ(dialog.SE_SavePeriod->value(), 10) << "whole seconds, rounded";
  // 1520 MB at 10 s: 29127 hours, 39.8 months.
  EXPECT_EQ(dialog.L_StorageTime->text(), QString::fromUtf8("39,8 miesięcy"));
}

TEST_F(StorageOptions, EstimateFollowsBothBoxes) {  // #16
  dialog.SE_MaxFileSize->setValue(100);
  dialog.SE_SavePeriod->setValue(1);
  EXPECT_EQ(dialog.L_StorageTime->text(), "8,0 dni");  // 191.6 hours
  dialog.SE_MaxFileSize->setValue(2048);
  dialog.SE_SavePeriod->setValue(3600);
  // 2048 x 3600 / 152 x 1048576 / 3600 = 14128181.9 hours, 19300.8 months of 732 hours.
  EXPECT_EQ(dialog.L_StorageTime->text(), QString::fromUtf8("19300,8 miesięcy"));
  dialog.SE_MaxFileSize->setValue(1);
  dialog.SE_SavePeriod->setValue(1);
  EXPECT_EQ(dialog.L_StorageTime->text(), "1,9 godzin");
  // The period box loses its number here while the size box still holds 1, so the label has to
  // keep its last text rather than show a time for period 0.
  Type(dialog.SE_SavePeriod, "");
  EXPECT_EQ(dialog.L_StorageTime->text(), "1,9 godzin") << "a box without a number leaves it";
  Type(dialog.SE_SavePeriod, "13");
  EXPECT_EQ(dialog.L_StorageTime->text(), "1,0 dni");  // 24.9 hours
}

TEST_F(StorageOptions, ABoxWithoutANumberKeepsTheDialogOpen) {  // #16
  dialog.show();
  const double before = StoredSeconds();
  // A valid period next to an empty size: the check below that nothing was stored shows that both
  // boxes are examined before either value is written.
  dialog.SE_SavePeriod->setValue(30);
  Type(dialog.SE_MaxFileSize, "");
  dialog.ActEnterExecute();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.focusWidget(), dialog.SE_MaxFileSize);
  EXPECT_EQ(StoredSeconds(), before) << "nothing stored";
  // Now the other way round, so that the focus is seen to go to whichever box lacks its number.
  Type(dialog.SE_MaxFileSize, "10");
  Type(dialog.SE_SavePeriod, "");
  dialog.ActEnterExecute();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.focusWidget(), dialog.SE_SavePeriod);
  dialog.reject();
}

// Each case opens the dialog on a file size of 1520 MB and a period of 1 s, types the size and
// the period and presses OK, answering the question as given.
TEST_F(StorageOptions, TheQuestionComesOnlyForANewSizeWithDevices) {  // #16
  // fileSize is the expected count in records, rounded down: 100 MB is 100 x 1048576 / 152 =
  // 689852.6, stored as 689852. In the cancel case it stays at 10485760.
  struct Case {
    const char* name;
    bool devices;
    int megabytes;
    bool answer;
    bool asked;
    int fileSize;
  } cases[] = {
      {"period only", true, 1520, true, false, 10485760},
      {"no devices: stored without asking", false, 100, true, false, 689852},
      {"cancel keeps the size", true, 100, false, true, 10485760},
      {"OK re-indexes and stores", true, 100, true, true, 689852},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A rig for each case, so that devices, recorded questions and stored settings don't carry
    // over to the next one. The fixture's own dialog isn't used here.
    testing::LinkRig local;
    if (c.devices) local.Controller->AddDevice(1);
    local.Controller->FileSize = 10485760;
    local.Controller->SavePeriod = kOneSecond;
    local.Prompts.Answers = {c.answer};
    TControlerOptionsDlg options(*local.Controller, local.Prompts);
    options.LoadSettings();
    options.SE_MaxFileSize->setValue(c.megabytes);
    options.SE_SavePeriod->setValue(45);
    options.ActEnterExecute();
    // Refusing the question gives up only the new size: the dialog still closes as accepted and
    // the period is still stored.
    EXPECT_EQ(options.result(), QDialog::Accepted);
    EXPECT_EQ(local.Prompts.Questions, c.asked ? QStringList{kQuestion} : QStringList{});
    EXPECT_EQ(local.Controller->FileSize, c.fileSize);
    EXPECT_NEAR(local.Cfg.ReadFloat("System", "SavePeriod", 0) * 86400, 45, 1e-9)
        << "the period is stored in every case";
  }
}

// A size stored by hand that is no whole number of megabytes shows rounded; leaving the box as
// it opened must not turn the rounding into a new size and re-index every file.
TEST_F(StorageOptions, AnUntouchedSizeBoxChangesNoSize) {  // #16
  DeviceWithSamples(1, 10);
  // 100 records are 15200 bytes, far below one megabyte, so the box shows its minimum of 1.
  // Converted back, that would be 6898 records, which differs from 100 and would look like a new
  // size.
  rig.Controller->FileSize = 100;  // shown as 1 MB (6898 records)
  dialog.LoadSettings();
  ASSERT_EQ(dialog.SE_MaxFileSize->value(), 1);
  dialog.SE_SavePeriod->setValue(5);
  dialog.ActEnterExecute();
  EXPECT_TRUE(rig.Prompts.Questions.isEmpty());
  EXPECT_EQ(rig.Controller->FileSize, 100);
  EXPECT_NEAR(StoredSeconds(), 5, 1e-9);
}

TEST_F(StorageOptions, UntickingOnlyGreysTheSizeOut) {  // #16
  rig.Controller->FileSize = 10485760;
  dialog.LoadSettings();
  // Unticking a checkable group box disables the widgets inside it. The period box lies outside
  // the group and stays usable.
  dialog.CkBAutoErase->setChecked(false);
  EXPECT_FALSE(dialog.SE_MaxFileSize->isEnabled());
  for (QLabel* label : dialog.CkBAutoErase->findChildren<QLabel*>())
    EXPECT_FALSE(label->isEnabled()) << label->text().toStdString();
  EXPECT_TRUE(dialog.SE_SavePeriod->isEnabled());
  // setValue() works on a disabled box too. 10 MB is 68985.3 records, stored as 68985.
  dialog.SE_MaxFileSize->setValue(10);
  dialog.ActEnterExecute();
  EXPECT_EQ(rig.Controller->FileSize, 68985) << "the size is applied, ticked or not";
}

// Three files, one above the new size: the panel covers the dialog and names each device in
// turn; afterwards the big file keeps its oldest records and polling runs again.
TEST_F(StorageOptions, ReindexShowsProgressPerDevice) {  // #16
  // The link is switched on first; otherwise the later checks that polling pauses and then resumes
  // would prove nothing.
  rig.Controller->Connect();
  ASSERT_TRUE(rig.Controller->Active);
  TKVRDevice* big = DeviceWithSamples(1, 8000);  // more than 1 MB (6898 records)
  TKVRDevice* small = DeviceWithSamples(2, 10);
  DeviceWithSamples(3, 5);
  rig.Controller->FileSize = 10485760;
  dialog.show();
  dialog.SE_MaxFileSize->setValue(1);

  // The state at one step of the progress bar. It has to be copied during the re-index, because
  // the panel is hidden and the buttons are released by the time ActEnterExecute() returns.
  struct Seen {
    int value;
    bool panel;
    bool formEnabled;
    QString device;
    bool active;
  };
  std::vector<Seen> seen;
  // The slot runs directly inside the re-index, at each change of the bar.
  QObject::connect(dialog.PB_Reindex, &QProgressBar::valueChanged, [&](int value) {
    seen.push_back({value, dialog.P_PleaseWait->isVisible(), dialog.BOk->isEnabled(),
                    dialog.L_ReindexDevice->text(), rig.Controller->Active});
  });
  dialog.ActEnterExecute();

  // The value counts finished files while the label names the one in hand: 0 goes with device 1, 2
  // with device 3, and 3 with an empty label. The size is asserted first because the loop indexes
  // four entries.
  ASSERT_EQ(seen.size(), 4u);
  const char* names[] = {"Urządzenie 1 z 3: Hala 1 [Adres : 1]",
                         "Urządzenie 2 z 3: Hala 2 [Adres : 2]",
                         "Urządzenie 3 z 3: Hala 3 [Adres : 3]", ""};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].value, i);
    EXPECT_TRUE(seen[i].panel);
    EXPECT_FALSE(seen[i].formEnabled) << "OK cannot be pressed again under the panel";
    EXPECT_EQ(seen[i].device, QString::fromUtf8(names[i]));
    EXPECT_FALSE(seen[i].active) << "no polling while files are rewritten";
  }
  EXPECT_EQ(dialog.PB_Reindex->maximum(), 3);
  EXPECT_FALSE(dialog.P_PleaseWait->isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // 8000 records exceed the new limit of 6898, so the file is cut to 6897; the files with 10 and 5
  // records lie below it and need no cutting.
  EXPECT_EQ(big->RecCount, 6897) << "the limit minus one";
  EXPECT_EQ(small->RecCount, 10);
  EXPECT_EQ(rig.Controller->FileSize, 6898);
  EXPECT_EQ(rig.Cfg.ReadInteger("System", "FileSize", 0), 6898);
  EXPECT_TRUE(rig.Controller->Active) << "polling resumes";
}

TEST_F(StorageOptions, NoClosingWhileFilesAreRewritten) {  // #16
  DeviceWithSamples(1, 20);
  DeviceWithSamples(2, 20);
  rig.Controller->FileSize = 10485760;
  dialog.show();
  dialog.SE_MaxFileSize->setValue(1);
  int rejectedDuring = 0;
  QObject::connect(dialog.PB_Reindex, &QProgressBar::valueChanged, [&](int) {
    // Called from within the running re-index. It must neither hide the dialog nor spoil the
    // result, which is still Accepted at the end.
    dialog.reject();  // Escape or the window's close button under the panel
    if (!dialog.isVisible()) ++rejectedDuring;
  });
  dialog.ActEnterExecute();
  EXPECT_EQ(rejectedDuring, 0);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(rig.Controller->FileSize, 6898);
}

// A file that cannot be sorted stops the re-index: the operator is told, the size stays, the
// link stays off (polling would append to a file in an unknown state), the period is kept.
TEST_F(StorageOptions, AFailedReindexIsShownAndKeepsTheSize) {  // #16
  rig.Controller->Connect();
  TKVRDevice* device = DeviceWithSamples(1, 8000);
  // Removed only after the device has opened it, so the failure arises in the re-index itself and
  // not in the set-up.
  ASSERT_TRUE(QFile::remove(device->SampleFileName));
  rig.Controller->FileSize = 10485760;
  dialog.show();
  dialog.SE_MaxFileSize->setValue(1);
  dialog.SE_SavePeriod->setValue(7);
  dialog.ActEnterExecute();
  ASSERT_EQ(rig.Prompts.Errors.size(), 1);
  EXPECT_TRUE(rig.Prompts.Errors[0].startsWith(
      QString::fromUtf8("Przeindeksowanie plików nie powiodło się:\r\n")))
      << rig.Prompts.Errors[0].toStdString();
  EXPECT_EQ(rig.Controller->FileSize, 10485760);
  EXPECT_FALSE(rig.Controller->Active);
  EXPECT_NEAR(StoredSeconds(), 7, 1e-9);
  EXPECT_FALSE(dialog.P_PleaseWait->isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// "Uruchamiaj przy logowaniu": the tick shows whether the entry is there, and OK writes or
// removes it for this program, started in the tray.
TEST_F(StorageOptions, LoginStartWritesTheAutostartEntryAndUntickingRemovesIt) {  // #29
  // The path follows from XDG_CONFIG_HOME, which the fixture points at the config folder in the
  // test's home.
  const QString entry = rig.Home.Path("config/autostart/pl.kvr.scopera.desktop");
  // The space in the folder's name is deliberate: the path has to be written in quotes, with
  // --tray outside them.
  dialog.Program = "/opt/KVR Scopera/scopera";
  dialog.show();
  EXPECT_EQ(dialog.CB_AutoStart->text(), QString::fromUtf8("Uruchamiaj przy logowaniu"));
  EXPECT_FALSE(dialog.CB_AutoStart->isChecked());
  QTest::mouseClick(dialog.CB_AutoStart, Qt::LeftButton);
  ASSERT_TRUE(dialog.CB_AutoStart->isChecked());
  dialog.ActEnterExecute();
  EXPECT_TRUE(rig.Prompts.Errors.isEmpty()) << rig.Prompts.Errors.join('\n').toStdString();
  QFile file(entry);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the entry is written";
  const QByteArray text = file.readAll();
  file.close();
  EXPECT_TRUE(text.contains(" \"/opt/KVR Scopera/scopera\" --tray\n")) << text.constData();

  // The same dialog object is opened again, so its tick must be read afresh at each showing: set
  // while the entry exists, and clear once OK has removed it.
  dialog.hide();
  dialog.show();
  EXPECT_TRUE(dialog.CB_AutoStart->isChecked()) << "the tick comes from the entry";
  QTest::mouseClick(dialog.CB_AutoStart, Qt::LeftButton);
  dialog.ActEnterExecute();
  EXPECT_FALSE(QFile::exists(entry));
  dialog.hide();
  dialog.show();
  EXPECT_FALSE(dialog.CB_AutoStart->isChecked());
}

TEST_F(StorageOptions, AnEntryThatCannotBeWrittenIsToldAndTheRestStillApplies) {  // #29
  // XDG_CONFIG_HOME now names a plain file, so no autostart folder can be made beneath it and
  // writing the entry fails.
  rig.Home.WriteFile("config", "a file where the folder should be");
  dialog.show();
  QTest::mouseClick(dialog.CB_AutoStart, Qt::LeftButton);
  dialog.SE_SavePeriod->setValue(7);
  dialog.ActEnterExecute();
  ASSERT_EQ(rig.Prompts.Errors.size(), 1);
  EXPECT_TRUE(rig.Prompts.Errors[0].startsWith(
      QString::fromUtf8("Nie udało się zmienić uruchamiania przy logowaniu:\r\n")))
      << rig.Prompts.Errors[0].toStdString();
  // The failure costs only the entry: one error is shown, the period of 7 s is stored all the
  // same, and the dialog closes as accepted.
  EXPECT_FALSE(AutostartEnabled());
  EXPECT_NEAR(StoredSeconds(), 7, 1e-9);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace scopera
