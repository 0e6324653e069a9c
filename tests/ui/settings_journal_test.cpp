// The journal lines of the device settings window and of "Ustawienia zbiorowe": what was
// written, from what to what, by whom, as the operator does it with the mouse and the keyboard.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <vector>

#include "devices/device.h"
#include "integrity/journal.h"
#include "link/controller.h"
#include "platform/message_pump.h"
#include "settings/macro_settings.h"
#include "settings/name_change_dialog.h"
#include "settings/set_value_area.h"
#include "settings/settings_window.h"
#include "settings/value_edit.h"
#include "support/link_rig.h"
#include "support/test_text.h"
#include "ui/double_click.h"
#include "ui/modal_driver.h"

namespace scopera {
namespace {

using testing::LinkRig;
using testing::LocaleGuard;
using testing::Polish;

QString Utf8(const char* text) {
  return QString::fromUtf8(text);
}

// The Hala 5 of the settings window's own tests: SV1 20,0°C, HUM 45,0%, SV2 18,0°C, "II bieg",
// "Auto", switched on; the user "Operator" with rights 2 writes to the journal. A simulated
// controller with the same values answers on the link: a command is journaled with its answer.
class SettingsJournal : public ::testing::Test {
 protected:
  // The window, the journal and the rename dialog share this one session, so the name and rights
  // set here reach all of them. Rights 2 is the lowest level at which the rename dialog enables
  // its OK button, which the rename test clicks.
  SettingsJournal() : names(rig.Session) {
    rig.Session.Rights = 2;
    rig.Session.UserIndex = 0;
    rig.Session.UserName = "Operator";
    rig.Controller->Journal = &journal;
    device = AddDevice(5, "Hala 5");
    // Connected last, once both the station's device and its simulated counterpart exist to talk
    // to each other.
    rig.Controller->Connect();
  }
  // A QPointer does not own its window, so one still open is deleted here, while the device,
  // dialog and controller it refers to are alive. After a close that has freed the window the
  // pointer is null and the delete does nothing.
  ~SettingsJournal() override { delete window.data(); }

  // Sets up both ends of the link at one address: the station's record of the device and the
  // simulated controller that answers for it. The two must agree, or a read-back could change the
  // sample and with it the old value a journal line reports.
  TKVRDevice* AddDevice(int address, const char* name) {
    TKVRDevice* added = rig.Controller->AddDevice(address);
    added->SetModel(23);
    added->Rename(name);
    added->Connected = true;
    TSampleRecord& s = added->Sample;
    // Temperatures and humidity are held in tenths: 200 is 20,0°C and 450 is 45,0%.
    s.SV[kSV1] = 200;
    s.SV[kHUM] = 450;
    s.SV[kSV2] = 180;
    s.SV[kGEAR] = 2;
    s.SV[kMODE] = 1;
    s.StatusWord = 5u << 24;
    added->RunState = 5;
    // The controller holds what the station last read (GEAR one lower, as it numbers it).
    kvrsim::TSimValues& held = rig.Bus.Add(uint8_t(address), 23, 23).Values();
    for (int index : {kSV1, kHUM, kSV2, kMODE}) held.SetValues[index] = s.SV[index];
    // The gear is left out of the loop above because of its offset: "II bieg" is 2 in the sample
    // and 1 in the controller.
    held.SetValues[kGEAR] = int16_t(s.SV[kGEAR] - 1);
    return added;
  }
  // The simulated controller at an address, to set what it holds.
  kvrsim::TSimValues& Held(int address) { return rig.Bus.Find(uint8_t(address))->Values(); }
  TFSettings& Open() {
    window = new TFSettings(*device, *rig.Controller, rig.Session, names);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    return *window;
  }
  // User, device, action and details of each line, in order.
  QStringList Lines() const {
    QStringList lines;
    // Read from the file afresh on each call, so the tests see what has reached the disk.
    for (const TJournalRecord& r : ParseJournal(rig.Home.ReadFile("data.dsj")))
      lines << r.User + " | " + r.Device + " | " + r.Action + " | " + r.Details;
    return lines;
  }
  // Keeps the event loop running, which the send timers and the link need, until enough lines
  // exist. More lines than asked for also satisfy it, so the tests compare the whole list
  // afterwards.
  bool WaitForLines(int count) {
    return PumpUntil([&] { return Lines().size() >= count; }, 10000);
  }
  void RenameBy(const std::function<void(TNameChangeDlg*)>& answer, QWidget* widget) {
    bool answered = false;
    // Set up before the double click, since the dialog runs its own event loop and has to be
    // answered from inside it.
    testing::WhenModalShows([&](QWidget* modal) {
      if (auto* dialog = qobject_cast<TNameChangeDlg*>(modal)) answer(dialog);
      // A dialog the answer left open, or one of another type, is closed here so that it cannot
      // block the test.
      if (modal->isVisible()) modal->close();
      answered = true;
    });
    widget->window()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(widget->window()));
    testing::DoubleClick(widget, {});
    EXPECT_TRUE(PumpUntil([&] { return answered; }, 10000));
  }

  LocaleGuard locale{Polish()};
  LinkRig rig;
  // Keeps a pointer to the session, so it has to stay declared after the rig.
  TJournal journal{&rig.Session};
  TNameChangeDlg names;
  TKVRDevice* device;
  QPointer<TFSettings> window;
};

TEST_F(SettingsJournal, ATypedSetValueIsWrittenWithItsOldAndNewValueAndTheUser) {  // #17
  Open();
  TValueEdit* edit = window->Area(kSV1)->Edit();
  QTest::mouseClick(edit, Qt::LeftButton);
  edit->selectAll();
  QTest::keyClicks(edit, "22,5");
  QTest::keyClick(edit, Qt::Key_Return);
  // A typed value waits a second after Enter before it is sent, and its line comes only with the
  // controller's answer.
  EXPECT_TRUE(Lines().isEmpty()) << "nothing is written before the value goes out";
  ASSERT_TRUE(WaitForLines(1));
  EXPECT_EQ(Lines(), QStringList{Utf8("Operator | Hala 5 (adres 5) | Zmiana wartości zadanej | "
                                      "SV1: 20,0°C -> 22,5°C")});
}

TEST_F(SettingsJournal, GearModeSwitchingAndResetAreWrittenByName) {  // #17
  // Bits 0 and 9 give 0x0201, the alarm code expected in the reset line.
  device->Sample.AlarmWord = (1u << 0) | (1u << 9);
  Held(5).AlarmWord = device->Sample.AlarmWord;
  TFSettings& w = Open();
  QTest::mouseClick(w.Area(kGEAR)->Minus(), Qt::LeftButton);
  QTest::mouseClick(w.Area(kMODE)->Plus(), Qt::LeftButton);
  // Gear and mode go out a second after their last step, while the on/off button queues its
  // command at once. Without this wait the switch could be journaled ahead of them.
  ASSERT_TRUE(WaitForLines(2));
  QTest::mouseClick(w.OnOffButton(), Qt::LeftButton);
  QTest::mouseClick(w.ResetButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitForLines(4));
  EXPECT_EQ(Lines(),
            (QStringList{Utf8("Operator | Hala 5 (adres 5) | Bieg | II bieg -> I bieg"),
                         Utf8("Operator | Hala 5 (adres 5) | Tryb | Auto -> Ręczny"),
                         Utf8("Operator | Hala 5 (adres 5) | Wyłączenie | "),
                         Utf8("Operator | Hala 5 (adres 5) | Kasowanie alarmów | Kod alarmu "
                              "0201 -> 0000 (Alarm przeciwzamarzaniowy nagrzewnic, "
                              "Zabrudzenie filtrów)")}));
}

TEST_F(SettingsJournal, RenamesNameTheValueAndItsNamesBeforeAndAfter) {  // #17
  TFSettings& w = Open();
  RenameBy(
      [](TNameChangeDlg* dialog) {
        dialog->E_Name->setText("Nawiew");
        dialog->E_SName->setText("NW");
        QTest::mouseClick(dialog->OkButton, Qt::LeftButton);
      },
      w.NameLabel(kSV1));
  // Starts from the names the first rename left: only the long name is replaced, so "NW" stays in
  // the line.
  RenameBy(
      [](TNameChangeDlg* dialog) {
        dialog->E_Name->setText("Nawiew główny");
        QTest::mouseClick(dialog->OkButton, Qt::LeftButton);
      },
      w.NameLabel(kSV1));
  // Accepted without a change: no line.
  RenameBy([](TNameChangeDlg* dialog) { QTest::mouseClick(dialog->OkButton, Qt::LeftButton); },
           w.NameLabel(kSV1));
  // Cancelled: no line.
  RenameBy(
      [](TNameChangeDlg* dialog) {
        dialog->E_Name->setText("Inna");
        dialog->reject();
      },
      w.NameLabel(kSV1));
  // Compared without waiting, as a rename needs no answer from the controller. Four dialogs leave
  // two lines.
  EXPECT_EQ(Lines(), (QStringList{Utf8("Operator | Hala 5 (adres 5) | Zmiana nazwy | "
                                       "SV1: \"[°C]\" -> \"Nawiew / NW [°C]\""),
                                  Utf8("Operator | Hala 5 (adres 5) | Zmiana nazwy | "
                                       "SV1: \"Nawiew / NW [°C]\" -> \"Nawiew główny / NW "
                                       "[°C]\"")}));
}

TEST_F(SettingsJournal, TheGroupDialogWritesWhatItAsksAndEachDevicesChange) {  // #17
  TKVRDevice* other = AddDevice(7, "Hala 7");
  // Values unlike those of Hala 5, so that each device's line must show its own old value. They
  // are set at both ends again, with gear 1 held as 0.
  other->Sample.SV[kSV1] = 190;
  other->Sample.SV[kGEAR] = 1;
  Held(7).SetValues[kSV1] = 190;
  Held(7).SetValues[kGEAR] = 0;
  TFMacroSettings dialog(*rig.Controller, {device, other});
  QTest::keyClicks(dialog.ED_SV1, "21.5");
  QTest::keyClicks(dialog.ED_HUM, "x");  // not a number: not asked, not written
  dialog.CB_GEAR->setCurrentIndex(dialog.CB_GEAR->findText("I"));
  QTest::mouseClick(dialog.B_Apply, Qt::LeftButton);
  ASSERT_TRUE(WaitForLines(5));
  EXPECT_EQ(Lines(),
            (QStringList{Utf8("Operator | — | Ustawienia zbiorowe | SV1 = 21,5, GEAR = I bieg; "
                              "urządzeń: 2"),
                         Utf8("Operator | Hala 5 (adres 5) | Zmiana wartości zadanej | "
                              "SV1: 20,0°C -> 21,5°C"),
                         Utf8("Operator | Hala 5 (adres 5) | Bieg | II bieg -> I bieg"),
                         Utf8("Operator | Hala 7 (adres 7) | Zmiana wartości zadanej | "
                              "SV1: 19,0°C -> 21,5°C"),
                         Utf8("Operator | Hala 7 (adres 7) | Bieg | I bieg -> I bieg")}));
}

TEST_F(SettingsJournal, ACancelledGroupDialogWritesNothing) {  // #17
  TFMacroSettings dialog(*rig.Controller, {device});
  QTest::keyClicks(dialog.ED_SV1, "21.5");
  QTest::mouseClick(dialog.B_Cancel, Qt::LeftButton);
  EXPECT_TRUE(Lines().isEmpty());
  // Applying would have put 215 into the sample straight away, so the old 200 shows that no write
  // was made.
  EXPECT_EQ(device->Sample.SV[kSV1], 200);
}

}  // namespace
}  // namespace scopera
