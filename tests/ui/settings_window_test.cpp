// The device settings window "Ustawienia": values and their words, hidden set values, "+" and
// "−" pressed and held, typing, gear and mode, rights and connection, alarms and their reset,
// the operating state, renaming, closing, the font and the layout. The mouse and the keyboard
// are simulated and the event loop runs; the link queues what the window sends.

#include "settings/settings_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <vector>

#include "devices/device.h"
#include "link/controller.h"
#include "link/operator_write.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"
#include "settings/name_change_dialog.h"
#include "settings/register_tree.h"
#include "settings/set_value_area.h"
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

constexpr uint32_t kStateOn = 5u << 24;

struct TWrite {
  int Address;
  int Index;
  int Value;  // as sent to the controller
  bool operator==(const TWrite& other) const {
    return Address == other.Address && Index == other.Index && Value == other.Value;
  }
};

void PrintTo(const TWrite& w, std::ostream* out) {
  *out << "{" << w.Address << ", " << w.Index << ", " << w.Value << "}";
}

// The set-value writes in the link's queue, in order.
std::vector<TWrite> Writes(const TController& controller) {
  std::vector<TWrite> writes;
  for (int i = 0; i < controller.QueueLength(); ++i) {
    const TKVRCommand& c = controller.Queued(i);
    if (c.Cmd != fnWriteSetValue) continue;
    writes.push_back({c.Addr, c.Byte(1) - 0xC0, int16_t(c.Byte(2) << 8 | c.Byte(3))});
  }
  return writes;
}

class SettingsWindow : public ::testing::Test {
 protected:
  SettingsWindow() : names(rig.Session) {
    device = rig.Controller->AddDevice(5);
    device->SetRegisterCounts(/*B*/ 4, /*X*/ 2, /*E*/ 3, /*Y*/ 2, /*Q*/ 3, /*D*/ 2, /*P*/ 2);
    device->SetModel(23);
    device->Rename("Hala 5");
    device->Connected = true;
    TSampleRecord& s = device->Sample;
    s.SV[kSV1] = 200;
    s.SV[kHUM] = 450;
    s.SV[kSV2] = 180;
    s.SV[kGEAR] = 2;
    s.SV[kMODE] = 1;
    s.StatusWord = kStateOn;
    device->RunState = 5;
    rig.Session.Rights = 1;
  }
  ~SettingsWindow() override { delete window.data(); }

  TFSettings& Open() {
    window = new TFSettings(*device, *rig.Controller, rig.Session, names);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    return *window;
  }
  TSetValueArea* Area(int index) { return window->Area(index); }
  QString Shown(int index) {
    TSetValueArea* area = Area(index);
    return area->Edit() ? area->Edit()->text() : area->ValueLabel()->text();
  }
  bool Bold(int index) { return Area(index)->ValueControl()->font().bold(); }
  QTreeWidgetItem* Node(int slot) {
    QTreeWidgetItem* node = window->InRegs()->NodeOf(slot);
    return node ? node : window->OutRegs()->NodeOf(slot);
  }
  QListWidgetItem* AlarmItem(int bit) {
    for (int i = 0; i < window->Alarms()->count(); ++i)
      if (window->Alarms()->item(i)->data(Qt::UserRole).toInt() == bit)
        return window->Alarms()->item(i);
    return nullptr;
  }
  QListWidgetItem* ProcessItem(int bit) {
    for (int i = 0; i < window->Processes()->count(); ++i)
      if (window->Processes()->item(i)->data(Qt::UserRole).toInt() == bit)
        return window->Processes()->item(i);
    return nullptr;
  }
  std::vector<TWrite> Writes() const { return scopera::Writes(*rig.Controller); }
  // A double click that opens the rename dialog once the click is over; `answer` fills it in
  // and closes it.
  void RenameBy(const std::function<void(TNameChangeDlg*)>& answer, QWidget* widget,
                QPoint at = {}) {
    bool answered = false;
    testing::WhenModalShows([&](QWidget* modal) {
      auto* dialog = qobject_cast<TNameChangeDlg*>(modal);
      if (dialog) answer(dialog);
      if (!dialog || dialog->isVisible()) {
        ADD_FAILURE() << "the rename dialog was not answered";
        modal->close();
      }
      answered = true;
    });
    // The operator works in the window: it is the active one again after a dialog.
    widget->window()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(widget->window()));
    testing::DoubleClick(widget, at);
    EXPECT_TRUE(PumpUntil([&] { return answered; }, 10000));
  }
  bool WaitForWrites(size_t count) {
    return PumpUntil([&] { return Writes().size() >= count; }, 10000);
  }

  LocaleGuard locale{Polish()};
  LinkRig rig;
  TNameChangeDlg names;
  TKVRDevice* device;
  QPointer<TFSettings> window;
};

TEST_F(SettingsWindow, CaptionListsAndTreesFollowTheDevice) {  // #14
  TFSettings& w = Open();
  EXPECT_EQ(w.windowTitle(), "Ustawienia - Hala 5");
  EXPECT_EQ(w.Alarms()->count(), 17);
  EXPECT_EQ(w.Processes()->count(), 20) << "bits 0-15 and 20-23";
  // Sorted by text as Polish sorts it: "ł" between "l" and "m", so the six "Błąd ..." come
  // before "Brak ...", after the five "Alarm ..." and "Awaria pomp".
  QStringList alarms;
  for (int i = 0; i < w.Alarms()->count(); ++i) alarms << w.Alarms()->item(i)->text();
  EXPECT_EQ(alarms.first(), "Alarm przeciwpożarowy");
  EXPECT_EQ(alarms.indexOf("Awaria pomp"), 5);
  EXPECT_EQ(alarms.indexOf("Błąd regulacji -regulator 2, pętla 1"), 6);
  EXPECT_EQ(alarms.indexOf("Brak sprężu wentylatora nawiewu"), 12);
  EXPECT_EQ(alarms.last(), "Zabrudzenie filtrów");

  // Output tree: the digital root with Q then D, then the modulated and analogue roots.
  QTreeWidget* out = w.OutRegs();
  ASSERT_EQ(out->topLevelItemCount(), 3);
  EXPECT_EQ(out->topLevelItem(0)->text(0), "Cyfrowe");
  EXPECT_EQ(out->topLevelItem(0)->childCount(), 5);
  EXPECT_EQ(out->topLevelItem(1)->text(0), "Modulowane");
  EXPECT_EQ(out->topLevelItem(2)->text(0), "Analogowe");
  EXPECT_TRUE(out->topLevelItem(2)->isExpanded());
  QTreeWidget* in = w.InRegs();
  ASSERT_EQ(in->topLevelItemCount(), 3);
  EXPECT_EQ(in->topLevelItem(1)->text(0), "Rezystancyjne");
  EXPECT_EQ(TRegisterTree::SlotOf(out->topLevelItem(0)->child(3)), kSlotQD + 3) << "D1";
  // The state line starts unknown; the first status shows the state.
  EXPECT_EQ(w.StateLine()->text(), "Stan ukladu: Układ włączony");
}

TEST_F(SettingsWindow, ResistiveInputsBeyondTheirRangeAreWords) {  // #14
  TFSettings& w = Open();
  TSampleRecord& s = device->Sample;
  s.B[0] = 706;
  s.B[1] = 705;
  s.B[2] = -256;
  s.B[3] = -255;
  s.X[0] = 706;
  device->RegInfo(kSlotX + 1)->SetUser("Nawiew");
  s.X[1] = 455;
  w.RefreshFromDevice(dcInputRegs);
  EXPECT_EQ(Node(kSlotB)->text(0), "B1 : WYSOKI");
  EXPECT_EQ(Node(kSlotB + 1)->text(0), "B2 : 70,5°C");
  EXPECT_EQ(Node(kSlotB + 2)->text(0), "B3 : NISKI");
  EXPECT_EQ(Node(kSlotB + 3)->text(0), "B4 : -25,5°C");
  EXPECT_EQ(Node(kSlotX)->text(0), "X1 : 70,6%") << "only a resistive input is a word";
  EXPECT_EQ(Node(kSlotX + 1)->text(0), "Nawiew : 45,5%");
}

TEST_F(SettingsWindow, ASetValueTheControllerLacksIsHidden) {  // #14
  device->Sample.SV[kHUM] = -32768;
  Open();
  EXPECT_TRUE(Area(kHUM)->Edit()->isHidden());
  EXPECT_TRUE(Area(kHUM)->Plus()->isHidden());
  EXPECT_TRUE(Area(kHUM)->Minus()->isHidden());
  EXPECT_TRUE(Area(kSV1)->Edit()->isVisible());
  EXPECT_TRUE(Area(kSV1)->Plus()->isVisible());
  EXPECT_EQ(Shown(kSV1), "20,0°C");
  EXPECT_EQ(Shown(kSV2), "18,0°C");
  EXPECT_EQ(Shown(kGEAR), "II bieg");
  EXPECT_EQ(Shown(kMODE), "Auto");
  // The controller reports it again: it shows.
  device->Sample.SV[kHUM] = 455;
  window->RefreshFromDevice(dcSetValues);
  EXPECT_TRUE(Area(kHUM)->Edit()->isVisible());
  EXPECT_TRUE(Area(kHUM)->Plus()->isVisible());
  EXPECT_EQ(Shown(kHUM), "45,5%");
}

TEST_F(SettingsWindow, PlusAtTheMaximumDoesNothing) {  // #14
  device->Sample.SV[kSV1] = 1200;
  Open();
  QTest::mousePress(Area(kSV1)->Plus(), Qt::LeftButton);
  EXPECT_EQ(Shown(kSV1), "120,0°C");
  EXPECT_FALSE(Bold(kSV1));
  EXPECT_FALSE(device->Params[kSV1].Editing);
  EXPECT_FALSE(Area(kSV1)->SendTimer().isActive());
  QTest::mouseRelease(Area(kSV1)->Plus(), Qt::LeftButton);
  EXPECT_EQ(window->HeldIndex(), -1);
  // "−" from the maximum steps down.
  QTest::mouseClick(Area(kSV1)->Minus(), Qt::LeftButton);
  EXPECT_EQ(Shown(kSV1), "119,9°C");
  EXPECT_TRUE(Bold(kSV1));
  EXPECT_TRUE(Writes().empty()) << "sent a second after the last step";
}

// Held from 117.9: one step at once, the next after 500 ms, ten more 200 ms apart, then every
// 100 ms, until the maximum: a held button never carries the value past it (the value beyond
// would never be sent). Nothing goes out while the button is held.
TEST_F(SettingsWindow, HeldPlusRepeatsUpToTheMaximum) {  // #14 #24
  device->Sample.SV[kSV1] = 1179;
  Open();
  QToolButton* plus = Area(kSV1)->Plus();
  const TParamReg& param = device->Params[kSV1];
  QTest::mousePress(plus, Qt::LeftButton);
  EXPECT_EQ(window->HeldIndex(), kSV1);
  EXPECT_EQ(param.Pending, 1180);
  EXPECT_TRUE(window->TmrInc.isActive());
  EXPECT_EQ(window->TmrInc.interval(), 500);
  ASSERT_TRUE(PumpUntil([&] { return param.Pending == 1181; }, 10000));
  EXPECT_EQ(window->TmrInc.interval(), 200);
  ASSERT_TRUE(PumpUntil([&] { return param.Pending == 1191; }, 10000));
  EXPECT_EQ(window->TmrInc.interval(), 100);
  ASSERT_TRUE(PumpUntil([&] { return param.Pending == 1200; }, 10000));
  // Three more ticks of the repeat, and the value stays at the maximum.
  for (int tick = 0; tick < 3; ++tick) {
    bool ticked = false;
    const QMetaObject::Connection c =
        QObject::connect(&window->TmrInc, &QTimer::timeout, [&] { ticked = true; });
    ASSERT_TRUE(PumpUntil([&] { return ticked; }, 10000));
    QObject::disconnect(c);
  }
  EXPECT_EQ(param.Pending, 1200);
  EXPECT_EQ(Shown(kSV1), "120,0°C");
  EXPECT_TRUE(Bold(kSV1));
  EXPECT_TRUE(plus->isDown());
  EXPECT_TRUE(Writes().empty()) << "nothing is sent while the button is held";
  QTest::mouseRelease(plus, Qt::LeftButton);
  EXPECT_FALSE(window->TmrInc.isActive());
  EXPECT_EQ(window->HeldIndex(), -1);
  const int16_t last = param.Pending;
  EXPECT_TRUE(Area(kSV1)->SendTimer().isActive());
  ASSERT_TRUE(WaitForWrites(1));
  EXPECT_EQ(Writes(), (std::vector<TWrite>{{5, kSV1, last}}));
  EXPECT_FALSE(Bold(kSV1));
  EXPECT_EQ(device->Sample.SV[kSV1], last) << "the copy the next read-back will confirm";
}

TEST_F(SettingsWindow, TypedValueInPolishIsSentASecondAfterLeaving) {  // #14
  TFSettings& w = Open();
  TValueEdit* edit = Area(kSV1)->Edit();
  QTest::mouseClick(edit, Qt::LeftButton);
  ASSERT_TRUE(edit->hasFocus());
  EXPECT_EQ(edit->text(), "20") << "the value to type over, without its unit";
  ASSERT_TRUE(PumpUntil([&] { return edit->selectedText() == "20"; }, 5000));
  QTest::keyClicks(edit, "21.5");
  EXPECT_EQ(edit->text(), "21,5");
  EXPECT_TRUE(Bold(kSV1));
  QTest::keyClicks(edit, "x ");  // not taken
  EXPECT_EQ(edit->text(), "21,5");
  // Leaving for another box.
  QTest::mouseClick(Area(kSV2)->Edit(), Qt::LeftButton);
  EXPECT_EQ(edit->text(), "21,5°C");
  EXPECT_TRUE(Writes().empty()) << "not at once";
  EXPECT_TRUE(Area(kSV1)->SendTimer().isActive());
  EXPECT_EQ(Area(kSV1)->SendTimer().interval(), 1000);
  ASSERT_TRUE(WaitForWrites(1));
  EXPECT_EQ(Writes(), (std::vector<TWrite>{{5, kSV1, 215}}));
  EXPECT_FALSE(Bold(kSV1));
  EXPECT_FALSE(device->Params[kSV1].Editing);
  // Left SV2 without a change: nothing to send.
  QTest::mouseClick(w.Alarms()->viewport(), Qt::LeftButton);
  EXPECT_FALSE(Area(kSV2)->SendTimer().isActive());
  EXPECT_EQ(Shown(kSV2), "18,0°C");
}

TEST_F(SettingsWindow, EnterSendsAsLeavingDoes) {  // #14
  Open();
  TValueEdit* edit = Area(kHUM)->Edit();
  QTest::mouseClick(edit, Qt::LeftButton);
  edit->selectAll();
  QTest::keyClicks(edit, "55,5");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(edit->text(), "55,5%");
  ASSERT_TRUE(WaitForWrites(1));
  EXPECT_EQ(Writes(), (std::vector<TWrite>{{5, kHUM, 555}}));
}

// Text that holds no number would have gone out as 0: nothing is sent instead.
TEST_F(SettingsWindow, EmptyTypedValueSendsNothing) {  // #14
  Open();
  TValueEdit* edit = Area(kSV1)->Edit();
  QTest::mouseClick(edit, Qt::LeftButton);
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(edit->text(), "");
  EXPECT_TRUE(Bold(kSV1));
  QTest::mouseClick(Area(kSV2)->Edit(), Qt::LeftButton);
  EXPECT_EQ(edit->text(), "20,0°C");
  EXPECT_FALSE(Bold(kSV1));
  EXPECT_FALSE(device->Params[kSV1].Editing);
  EXPECT_FALSE(Area(kSV1)->SendTimer().isActive());
  EXPECT_TRUE(Writes().empty());
}

TEST_F(SettingsWindow, GearAndModeStopAtTheirEnds) {  // #14
  device->Sample.SV[kGEAR] = 4;
  device->Sample.SV[kMODE] = 0;
  Open();
  EXPECT_EQ(Shown(kGEAR), "IV bieg");
  EXPECT_EQ(Shown(kMODE), "Regulator");
  QTest::mouseClick(Area(kGEAR)->Plus(), Qt::LeftButton);
  QTest::mouseClick(Area(kMODE)->Minus(), Qt::LeftButton);
  EXPECT_EQ(Shown(kGEAR), "IV bieg");
  EXPECT_EQ(Shown(kMODE), "Regulator");
  EXPECT_FALSE(Bold(kGEAR));
  EXPECT_FALSE(Area(kGEAR)->SendTimer().isActive());
  EXPECT_FALSE(Area(kMODE)->SendTimer().isActive());

  // Two steps down within the second go out together, as the gear picked.
  QTest::mouseClick(Area(kGEAR)->Minus(), Qt::LeftButton);
  EXPECT_EQ(Shown(kGEAR), "III bieg");
  EXPECT_TRUE(Bold(kGEAR));
  QTest::mouseClick(Area(kGEAR)->Minus(), Qt::LeftButton);
  EXPECT_EQ(Shown(kGEAR), "II bieg");
  QTest::mouseClick(Area(kMODE)->Plus(), Qt::LeftButton);
  EXPECT_EQ(Shown(kMODE), "Auto");
  ASSERT_TRUE(WaitForWrites(2));
  // The controller numbers its gears one lower than the names do.
  EXPECT_EQ(Writes(), (std::vector<TWrite>{{5, kGEAR, 1}, {5, kMODE, 1}}));
  EXPECT_EQ(device->Sample.SV[kGEAR], 2);
  EXPECT_FALSE(Bold(kGEAR));
}

// The state a controller last reported is not shown as its state once it stops answering: the
// state line says since when it is silent, in red, and shows the state again after the first
// pass it answers in full. A window opened on a silent controller says it at once.
TEST_F(SettingsWindow, TheStateLineSaysWhenTheControllerStopsAnswering) {
  TFSettings& w = Open();
  QLabel* line = w.StateLine();
  const QColor normal = line->palette().color(QPalette::WindowText);
  ASSERT_EQ(line->text(), QString::fromUtf8("Stan ukladu: Układ włączony"));

  device->Connected = false;
  const QTime before = QTime::currentTime();
  w.UpdateEnabling();
  const QTime after = QTime::currentTime();
  const QString text = line->text();
  const QString prefix = QString::fromUtf8("Stan ukladu: brak odpowiedzi od ");
  ASSERT_TRUE(text.startsWith(prefix)) << text.toStdString();
  const QTime since = QTime::fromString(text.mid(prefix.size()), "HH:mm:ss");
  ASSERT_TRUE(since.isValid()) << text.toStdString();
  // Between the two readings of the clock, to the second (over midnight the range wraps).
  const int from = before.msecsSinceStartOfDay() / 1000 * 1000, to = after.msecsSinceStartOfDay();
  const int at = since.msecsSinceStartOfDay();
  EXPECT_TRUE(from <= to ? from <= at && at <= to : from <= at || at <= to) << text.toStdString();
  EXPECT_NE(line->palette().color(QPalette::WindowText), normal) << "told in red";
  // Reports of the stored status change nothing while it is silent.
  w.RefreshFromDevice(dcStatusWord | dcStatusEdge | dcPassDone);
  EXPECT_EQ(line->text(), text);

  // It answers again: unknown until a pass has read its state, then that state, as before.
  device->Connected = true;
  w.UpdateEnabling();
  EXPECT_EQ(line->text(), QString::fromUtf8("Stan układu: nieznany"));
  w.RefreshFromDevice(dcSetValues);
  EXPECT_EQ(line->text(), QString::fromUtf8("Stan układu: nieznany"));
  w.RefreshFromDevice(dcPassDone);
  EXPECT_EQ(line->text(), QString::fromUtf8("Stan ukladu: Układ włączony"));
  EXPECT_EQ(line->palette().color(QPalette::WindowText), normal);

  w.close();
  device->Connected = false;
  TFSettings& again = Open();
  EXPECT_EQ(again.StateLine()->text(), QString::fromUtf8("Stan ukladu: brak odpowiedzi"));
}

TEST_F(SettingsWindow, DisconnectedDeviceShowsValuesButNoCommands) {  // #14
  device->Connected = false;
  TFSettings& w = Open();
  EXPECT_EQ(w.windowTitle(), "Ustawienia - Hala 5 (Niepodłączony)");
  EXPECT_EQ(Shown(kSV1), "20,0°C");
  EXPECT_TRUE(Area(kSV1)->Edit()->isVisible());
  EXPECT_FALSE(Area(kSV1)->isEnabled());
  EXPECT_FALSE(Area(kSV1)->Plus()->isVisible());
  EXPECT_FALSE(Area(kGEAR)->Minus()->isVisible());
  EXPECT_FALSE(w.OnOffButton()->isVisible());
  EXPECT_FALSE(w.ResetButton()->isVisible());
  EXPECT_FALSE(w.ActOnOff->isEnabled());
  EXPECT_EQ(w.Alarms()->contextMenuPolicy(), Qt::NoContextMenu);
  // The value sits at the right edge of its area.
  EXPECT_EQ(Area(kSV1)->Edit()->geometry().right(), Area(kSV1)->width() - 1);

  // It answers again.
  device->Connected = true;
  w.UpdateEnabling();
  EXPECT_EQ(w.windowTitle(), "Ustawienia - Hala 5");
  EXPECT_TRUE(Area(kSV1)->isEnabled());
  EXPECT_TRUE(Area(kSV1)->Plus()->isVisible());
  EXPECT_TRUE(w.OnOffButton()->isVisible());
  EXPECT_TRUE(w.ResetButton()->isVisible());
  EXPECT_EQ(w.Alarms()->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST_F(SettingsWindow, RightsDecideWhatIsOffered) {  // #14
  const struct {
    int rights;
    bool commands;
    bool values;
  } cases[] = {{-1, false, false}, {0, false, true}, {1, true, true}, {2, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rights);
    rig.Session.Rights = c.rights;
    TFSettings& w = Open();
    EXPECT_EQ(w.OnOffButton()->isVisible(), c.commands);
    EXPECT_EQ(w.ActResetSelectedAlarms->isEnabled(), c.commands);
    EXPECT_EQ(Area(kSV1)->isEnabled(), c.values);
    EXPECT_EQ(Area(kMODE)->Plus()->isVisible(), c.values);
    w.close();
    ASSERT_TRUE(PumpUntil([&] { return window.isNull(); }, 5000));
  }
}

TEST_F(SettingsWindow, ChosenAlarmsAreResetByFlippingTheirBits) {  // #14
  device->Sample.AlarmWord = (1u << 0) | (1u << 5);
  TFSettings& w = Open();
  EXPECT_EQ(TFSettings::Picture(AlarmItem(0)), 4);
  EXPECT_EQ(TFSettings::Picture(AlarmItem(5)), 4);
  EXPECT_EQ(TFSettings::Picture(AlarmItem(3)), 3);
  QListWidget* list = w.Alarms();
  list->scrollToItem(AlarmItem(0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(AlarmItem(0)).center());
  list->scrollToItem(AlarmItem(3));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    list->visualItemRect(AlarmItem(3)).center());
  ASSERT_EQ(list->selectedItems().size(), 2);
  ASSERT_TRUE(w.ActResetSelectedAlarms->isEnabled());
  w.ActResetSelectedAlarms->trigger();
  // (bit 0 + bit 3) xor (bit 0 + bit 5): bits 3 and 5.
  ASSERT_EQ(rig.Controller->QueueLength(), 1);
  const TKVRCommand& reset = rig.Controller->Queued(0);
  EXPECT_EQ(reset.Cmd, fnWriteAlarmWord);
  EXPECT_EQ(reset.Data.right(4), QByteArray::fromHex("00000028"));
  EXPECT_EQ(rig.Session.Confirmations, 1);

  // Leaving the list ends the choice; with nothing chosen nothing is reset.
  QTest::mouseClick(Area(kSV1)->Edit(), Qt::LeftButton);
  EXPECT_TRUE(list->selectedItems().isEmpty());
  w.ActResetSelectedAlarms->trigger();
  EXPECT_EQ(rig.Controller->QueueLength(), 1);
  // "Resetuj wszystkie alarmy" from the button.
  QTest::mouseClick(w.ResetButton(), Qt::LeftButton);
  ASSERT_EQ(rig.Controller->QueueLength(), 2);
  EXPECT_EQ(rig.Controller->Queued(1).Data.right(4), QByteArray::fromHex("00000000"));

  // Both go out; each reset the controller takes is recorded in the alarm log.
  EXPECT_TRUE(rig.Alarms.Resets.empty());
  rig.Bus.Add(5, 23, 23);
  rig.Controller->Connect();
  ASSERT_TRUE(PumpUntil([&] { return rig.Alarms.Resets.size() == 2; }, 10000));
  EXPECT_EQ(rig.Alarms.Resets[0].second, (1u << 3) | (1u << 5));
  EXPECT_EQ(rig.Alarms.Resets[1].second, 0u);
}

// The list is longer than its panel: an alarm that comes on is scrolled into view.
TEST_F(SettingsWindow, AnAlarmThatComesOnIsBroughtIntoView) {  // #14
  TFSettings& w = Open();
  QListWidget* list = w.Alarms();
  list->scrollToTop();
  const auto seen = [&](int bit) {
    return list->viewport()->rect().contains(list->visualItemRect(AlarmItem(bit)));
  };
  ASSERT_FALSE(seen(9)) << "\"Zabrudzenie filtrów\" sorts last, below the panel";
  device->Sample.AlarmWord = 1u << 9;
  w.RefreshFromDevice(dcAlarmCode);
  EXPECT_EQ(TFSettings::Picture(AlarmItem(9)), 4);
  EXPECT_TRUE(seen(9));
}

TEST_F(SettingsWindow, OnOffSwitchesAndWaitsForTheNextStatus) {  // #14
  device->Sample.StatusWord = kStateOn | (1u << 0) | (1u << 10);
  TFSettings& w = Open();
  EXPECT_EQ(w.StateLine()->text(), "Stan ukladu: Układ włączony");
  EXPECT_EQ(w.ActOnOff->text(), "Wyłączony");
  EXPECT_EQ(TFSettings::Picture(ProcessItem(0)), 5);
  EXPECT_EQ(TFSettings::Picture(ProcessItem(10)), 5);
  EXPECT_EQ(TFSettings::Picture(ProcessItem(1)), 3);
  QTest::mouseClick(w.OnOffButton(), Qt::LeftButton);
  ASSERT_EQ(rig.Controller->QueueLength(), 1);
  EXPECT_EQ(rig.Controller->Queued(0).Cmd, fnSwitchOff);
  EXPECT_EQ(w.ActOnOff->text(), "Włącz");
  EXPECT_FALSE(w.ActOnOff->isEnabled());
  w.UpdateEnabling();  // every answer calls it: it does not give the button back
  EXPECT_FALSE(w.ActOnOff->isEnabled());

  // The acknowledgement, then the status of a unit switched off.
  w.RefreshFromDevice(dcStatusEdge);
  EXPECT_TRUE(w.ActOnOff->isEnabled());
  device->Sample.StatusWord = 0;
  device->RunState = 0;
  w.RefreshFromDevice(dcStatusWord | dcStatusEdge);
  EXPECT_EQ(w.StateLine()->text(), "Stan ukladu: Układ wyłączony przez operatora");
  EXPECT_EQ(w.ActOnOff->text(), "Włączony");
  EXPECT_EQ(TFSettings::Picture(ProcessItem(0)), 3);
  QTest::mouseClick(w.OnOffButton(), Qt::LeftButton);
  EXPECT_EQ(rig.Controller->Queued(1).Cmd, fnSwitchOn);

  // No switching while the start delay runs.
  device->Sample.StatusWord = kStateOn | (1u << 21);
  device->RunState = 5;
  w.RefreshFromDevice(dcStatusWord);
  EXPECT_FALSE(w.ActOnOff->isEnabled());
  // A state without a text shows the prefix alone.
  device->RunState = 6;
  w.RefreshFromDevice(dcStatusWord);
  EXPECT_EQ(w.StateLine()->text(), "Stan ukladu: ");
}

TEST_F(SettingsWindow, DigitalRegistersShowTheirStates) {  // #14
  device->Sample.OutBits = 0b01001;                        // Q1 and D1
  device->Sample.InBits = 0b100;                           // E3
  TFSettings& w = Open();
  EXPECT_EQ(Node(kSlotQD)->text(0), "Q1 : Wł.");
  EXPECT_EQ(TRegisterTree::State(Node(kSlotQD)), 2);
  EXPECT_EQ(Node(kSlotQD + 1)->text(0), "Q2 : Wył.");
  EXPECT_EQ(TRegisterTree::State(Node(kSlotQD + 1)), 1);
  EXPECT_EQ(Node(kSlotQD + 3)->text(0), "D1 : Wł.");
  EXPECT_EQ(Node(kSlotE + 2)->text(0), "E3 : Wł.");
  device->Sample.InBits = 0b001;
  w.RefreshFromDevice(dcInputBits);
  EXPECT_EQ(Node(kSlotE)->text(0), "E1 : Wł.");
  EXPECT_EQ(Node(kSlotE + 2)->text(0), "E3 : Wył.");
  EXPECT_EQ(TRegisterTree::State(Node(kSlotE + 2)), 1);
}

// A refresh never overwrites a value the operator is changing.
TEST_F(SettingsWindow, RefreshLeavesAValueBeingChangedAlone) {  // #14
  TFSettings& w = Open();
  QTest::mouseClick(Area(kSV2)->Plus(), Qt::LeftButton);
  EXPECT_EQ(Shown(kSV2), "18,1°C");
  device->Sample.SV[kSV2] = 250;
  device->Sample.SV[kSV1] = 230;
  w.RefreshFromDevice(dcSetValues);
  EXPECT_EQ(Shown(kSV2), "18,1°C");
  EXPECT_EQ(Shown(kSV1), "23,0°C");
}

// Closing drops a value changed less than a second before; the next window shows the reported
// value again.
TEST_F(SettingsWindow, ClosingDropsAValueNotYetSent) {  // #14
  Open();
  QTest::mouseClick(Area(kSV1)->Plus(), Qt::LeftButton);
  ASSERT_TRUE(Area(kSV1)->SendTimer().isActive());
  EXPECT_EQ(device->Params[kSV1].RepeatTimer, &Area(kSV1)->SendTimer());
  EXPECT_EQ(device->Params[kSV1].DisplayControl, Area(kSV1)->Edit());
  window->close();
  EXPECT_EQ(device->Params[kSV1].RepeatTimer, nullptr);
  EXPECT_EQ(device->Params[kSV1].DisplayControl, nullptr);
  EXPECT_FALSE(device->Params[kSV1].Editing);
  ASSERT_TRUE(PumpUntil([&] { return window.isNull(); }, 5000)) << "freed with its timers";
  EXPECT_TRUE(Writes().empty());
  Open();
  EXPECT_EQ(Shown(kSV1), "20,0°C");
  EXPECT_FALSE(Bold(kSV1));
}

TEST_F(SettingsWindow, RenamingARegisterNeedsRightsTwo) {  // #14
  rig.Session.Rights = 1;
  TFSettings& w = Open();
  device->Sample.X[0] = 455;
  w.RefreshFromDevice(dcInputRegs);
  QTreeWidget* tree = w.InRegs();
  tree->scrollToItem(Node(kSlotX));
  const QPoint at = tree->visualItemRect(Node(kSlotX)).center();
  // A dialog, were one opened after the double click, would be closed from inside its event
  // loop by this later one.
  bool shown = false;
  testing::DoubleClick(tree->viewport(), at);
  QTimer::singleShot(0, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      shown = true;
      modal->close();
    }
  });
  PumpMessages();
  PumpMessages();
  EXPECT_FALSE(shown) << "no dialog below rights 2";

  rig.Session.Rights = 2;
  RenameBy(
      [&](TNameChangeDlg* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Ustawienia dla X1");
        EXPECT_TRUE(dialog->CB_Unit->isEnabled());
        EXPECT_EQ(dialog->CB_Unit->currentText(), "%");
        dialog->E_Name->setText("Nawiew");
        dialog->E_SName->setText("Naw");
        dialog->CB_Unit->setCurrentIndex(dialog->CB_Unit->findText("Pa"));
        QTest::mouseClick(dialog->OkButton, Qt::LeftButton);
      },
      tree->viewport(), at);
  EXPECT_EQ(Node(kSlotX)->text(0), "Nawiew : 45,5Pa");
  TIniFile profile(device->ProfileFileName());
  EXPECT_EQ(profile.ReadString("X1", "User", ""), "Nawiew");
  EXPECT_EQ(profile.ReadString("X1", "Short", ""), "Naw");
  EXPECT_EQ(profile.ReadString("X1", "Unit", ""), "Pa");

  // A digital register: no unit, and "Domyślne" takes its names back.
  device->BitInfo(kSlotE)->SetUser("Termostat");
  w.RefreshFromDevice(TFSettings::kFullRefresh);
  EXPECT_EQ(Node(kSlotE)->text(0), "Termostat : Wył.");
  tree->scrollToItem(Node(kSlotE));
  RenameBy(
      [&](TNameChangeDlg* dialog) {
        EXPECT_FALSE(dialog->CB_Unit->isEnabled());
        EXPECT_EQ(dialog->E_Name->text(), "Termostat");
        QTest::mouseClick(dialog->DefaultsButton, Qt::LeftButton);
      },
      tree->viewport(), tree->visualItemRect(Node(kSlotE)).center());
  EXPECT_EQ(Node(kSlotE)->text(0), "E1 : Wył.");
  EXPECT_EQ(device->BitInfo(kSlotE)->User, "");
}

TEST_F(SettingsWindow, RenamingASetValueKeepsItsShortNameWithADash) {  // #14
  rig.Session.Rights = 2;
  TFSettings& w = Open();
  EXPECT_EQ(w.NameLabel(kSV1)->text(), "SV1:");
  EXPECT_EQ(w.NameLabel(kGEAR)->text(), "GEAR:");
  EXPECT_EQ(w.NameLabel(kMODE)->text(), "Tryb");
  RenameBy(
      [&](TNameChangeDlg* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Zmiana nazwy dla SV1");
        EXPECT_TRUE(dialog->CB_Unit->isEnabled());
        EXPECT_EQ(dialog->CB_Unit->currentText(), "°C");
        dialog->E_Name->setText("Nawiew");
        dialog->E_SName->setText("NW");
        QTest::mouseClick(dialog->OkButton, Qt::LeftButton);
      },
      w.NameLabel(kSV1));
  EXPECT_EQ(w.NameLabel(kSV1)->text(), "SV1:Nawiew");
  EXPECT_EQ(device->Params[kSV1].Short, "- NW");
  EXPECT_EQ(Shown(kSV1), "20,0°C");
  TIniFile profile(device->ProfileFileName());
  EXPECT_EQ(profile.ReadString("SV1", "User", ""), "Nawiew");
  EXPECT_EQ(profile.ReadString("SV1", "Short", ""), "- NW");
  EXPECT_EQ(profile.ReadString("SV1", "Unit", ""), "°C");

  // The gear has no unit; its short name comes back without the dash.
  RenameBy(
      [&](TNameChangeDlg* dialog) {
        EXPECT_FALSE(dialog->CB_Unit->isEnabled());
        dialog->E_Name->clear();
        QTest::mouseClick(dialog->OkButton, Qt::LeftButton);
      },
      w.NameLabel(kGEAR));
  EXPECT_EQ(w.NameLabel(kGEAR)->text(), "GEAR");
  EXPECT_EQ(Shown(kGEAR), "II bieg");
}

// The value boxes take the window's font, which is the main window's, and only their weight is
// their own.
TEST_F(SettingsWindow, FontFollowsTheMainWindow) {  // #14
  QMdiArea area;
  QFont font("DejaVu Serif");
  font.setPointSize(11);
  area.setFont(font);
  auto* form = new TFSettings(*device, *rig.Controller, rig.Session, names);
  window = form;
  QMdiSubWindow* frame = area.addSubWindow(form);
  area.show();
  frame->show();
  EXPECT_EQ(Area(kSV1)->Edit()->font().family(), "DejaVu Serif");
  EXPECT_EQ(Area(kSV1)->Edit()->font().pointSize(), 11);
  QTest::mouseClick(Area(kSV1)->Plus(), Qt::LeftButton);
  EXPECT_TRUE(Bold(kSV1));
  QFont larger("DejaVu Sans");
  larger.setPointSize(12);
  area.setFont(larger);
  EXPECT_EQ(Area(kSV1)->Edit()->font().family(), "DejaVu Sans");
  EXPECT_EQ(Area(kSV1)->Edit()->font().pointSize(), 12);
  EXPECT_TRUE(Bold(kSV1));
  EXPECT_EQ(Area(kSV2)->Edit()->font().pointSize(), 12);
  EXPECT_FALSE(Bold(kSV2));
  frame->close();
}

// Half the width less 3 for each corner panel, the right ones 6 pixels further; the on/off
// button a third of its panel, the reset button the rest after the panel's margin.
TEST_F(SettingsWindow, PanelsTakeHalfTheWidth) {  // #14
  TFSettings& w = Open();
  w.resize(800, 700);
  const auto panel = [&](const QString& title) -> QRect {
    for (QGroupBox* box : w.findChildren<QGroupBox*>())
      if (box->title() == title) return box->geometry();
    ADD_FAILURE() << title.toStdString();
    return {};
  };
  EXPECT_EQ(panel("Aktualne parametry").width(), 397);
  EXPECT_EQ(panel("Aktualne parametry").left(), 0);
  EXPECT_EQ(panel("Alarmy").left(), 403);
  EXPECT_EQ(panel("Alarmy").width(), 397);
  EXPECT_EQ(panel("Procesy").width(), 800);
  EXPECT_EQ(panel("Rejestry Wejściowe").width(), 397);
  EXPECT_EQ(panel("Rejestry Wyjściowe").left(), 403);
  EXPECT_EQ(panel("Rejestry Wyjściowe").bottom(), 699);
  EXPECT_GT(panel("Procesy").top(), panel("Alarmy").bottom());
  EXPECT_GT(panel("Rejestry Wejściowe").top(), panel("Procesy").bottom());
  EXPECT_EQ(w.OnOffButton()->width(), 397 / 3);
  const int margin = w.OnOffButton()->parentWidget()->geometry().left();
  EXPECT_EQ(w.ResetButton()->x(), 397 / 3 + margin);
  EXPECT_EQ(w.OnOffButton()->mapTo(&w, QPoint(0, 0)).x(), margin);
  EXPECT_EQ(w.ResetButton()->mapTo(&w, QPoint(w.ResetButton()->width(), 0)).x(), 397 - margin);
}

// A height too small for the processes' rows at the window's width (one stored in Main.cfg, or
// dragged) once left the register trees below the window's edge, out of sight; the window now
// grows to show them, at least four of their rows, and every panel stays within it.
TEST_F(SettingsWindow, ThePanelsNeverLieBelowTheWindowsEdge) {
  QMdiArea area;
  area.resize(1200, 900);
  auto* form = new TFSettings(*device, *rig.Controller, rig.Session, names);
  window = form;
  QMdiSubWindow* frame = area.addSubWindow(form);
  area.show();
  frame->show();
  const auto panel = [&](const QString& title) -> QRect {
    for (QGroupBox* box : form->findChildren<QGroupBox*>())
      if (box->title() == title) return box->geometry();
    ADD_FAILURE() << title.toStdString();
    return {};
  };
  const auto expectEveryPanelInView = [&] {
    ASSERT_TRUE(PumpUntil([&] { return form->height() >= form->minimumHeight(); }, 5000));
    const QRect inputs = panel(QString::fromUtf8("Rejestry Wejściowe"));
    const int row = form->InRegs()->sizeHintForRow(0);
    ASSERT_GT(row, 0);
    EXPECT_LT(panel("Procesy").bottom(), inputs.top());
    EXPECT_LE(inputs.bottom(), form->height() - 1) << "the input registers cut by the edge";
    EXPECT_GE(inputs.height(), 4 * row);
    // What the operator sees: the window's frame holds the whole form.
    EXPECT_LE(form->mapTo(frame, QPoint(0, form->height())).y(), frame->height());
  };
  for (const QSize size : {QSize(728, 503), QSize(460, 400), QSize(728, 300)}) {
    SCOPED_TRACE(QString("%1x%2").arg(size.width()).arg(size.height()).toStdString());
    frame->resize(size);
    expectEveryPanelInView();
  }
  // Minimised it is its title bar alone; restored, and made as short as it lets itself be, it
  // holds its panels again.
  frame->showMinimized();
  ASSERT_TRUE(PumpUntil([&] { return frame->isMinimized(); }, 5000));
  EXPECT_LT(frame->height(), form->minimumHeight() / 4);
  frame->showNormal();
  ASSERT_TRUE(PumpUntil([&] { return !frame->isMinimized(); }, 5000));
  frame->resize(728, 300);
  expectEveryPanelInView();
}

// ---- values the controller must never get, and writes it did not carry out -----------------

// Typed as "2255" meaning 22,5°C, or any value outside SV1's -35,0 ... 120,0°C (409,5 among
// them, the tenths of "nothing pending"): never sent, the box shows the reported value again,
// and the operator learns the range.
TEST_F(SettingsWindow, ATypedValueOutsideItsRangeIsRefusedWithTheRange) {  // #24
  const QString sv1 = QString::fromUtf8(
      "Wartość SV1 jest poza zakresem i nie została wysłana.\r\nDozwolony zakres: -35,0 … "
      "120,0 °C");
  const QString hum = QString::fromUtf8(
      "Wartość HUM jest poza zakresem i nie została wysłana.\r\nDozwolony zakres: 0,0 … "
      "100,0 %");
  const struct {
    int index;
    const char* typed;
    QString told;
  } cases[] = {{kSV1, "2255", sv1},  {kSV1, "225,5", sv1}, {kSV1, "409,5", sv1},
               {kSV1, "-35,1", sv1}, {kSV1, "120,1", sv1}, {kSV1, "99999999", sv1},
               {kHUM, "409,5", hum}, {kHUM, "-0,1", hum}};
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    rig.Prompts.Infos.clear();
    TValueEdit* edit = Area(c.index)->Edit();
    const QString reported = Shown(c.index);
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    QTest::keyClicks(edit, c.typed);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->text(), reported) << "the reported value again";
    EXPECT_FALSE(Bold(c.index));
    EXPECT_FALSE(device->Params[c.index].Editing);
    EXPECT_FALSE(Area(c.index)->SendTimer().isActive()) << "nothing waits to be sent";
    ASSERT_TRUE(PumpUntil([&] { return !rig.Prompts.Infos.isEmpty(); }, 5000));
    EXPECT_EQ(rig.Prompts.Infos, QStringList{c.told});
    QTest::mouseClick(window->Alarms()->viewport(), Qt::LeftButton);  // leaves the box
  }
  EXPECT_TRUE(Writes().empty());

  // The limits themselves are values to send.
  TValueEdit* edit = Area(kSV1)->Edit();
  QTest::mouseClick(edit, Qt::LeftButton);
  edit->selectAll();
  QTest::keyClicks(edit, "-35");
  QTest::keyClick(edit, Qt::Key_Return);
  ASSERT_TRUE(WaitForWrites(1));
  EXPECT_EQ(Writes(), (std::vector<TWrite>{{5, kSV1, -350}}));
}

// A controller that reports no GEAR (-32768) keeps it hidden, and nothing can step it: its
// "+" would have sent 0x8001.
TEST_F(SettingsWindow, AnAbsentGearCanNeverBeStepped) {  // #24
  device->Sample.SV[kGEAR] = kNoSetValue;
  Open();
  EXPECT_TRUE(Area(kGEAR)->ValueLabel()->isHidden());
  EXPECT_TRUE(Area(kGEAR)->Plus()->isHidden());
  EXPECT_FALSE(Area(kGEAR)->Step(1));
  EXPECT_FALSE(Area(kGEAR)->Step(-1));
  EXPECT_FALSE(Area(kGEAR)->SendTimer().isActive());
  EXPECT_TRUE(Writes().empty());
}

// The window as the station wires it: what becomes of its commands comes back to it.
class SettingsWindowOnTheLink : public SettingsWindow {
 protected:
  SettingsWindowOnTheLink() {
    rig.Controller->rsTimeOut = 300;  // a silent controller's poll pass is soon over
    controller = &rig.Bus.Add(5, 23, 23);
    kvrsim::TSimValues& held = controller->Values();
    held.SetValues[kSV1] = 200;
    held.SetValues[kGEAR] = 1;
    held.SetValues[kMODE] = 1;
    rig.Controller->OnWriteDone = [this](TKVRDevice*, const TOperatorWrite& write) {
      outcomes.push_back(write);
      if (window) window->ShowWriteOutcome(write);
    };
    rig.Controller->OnDeviceUpdate = [this](TKVRDevice* d, TChangeFlags flags) {
      rig.Updates.push_back({d, flags});
      if (window) window->RefreshFromDevice(flags);
    };
  }
  ~SettingsWindowOnTheLink() override {
    rig.Controller->OnWriteDone = nullptr;
    rig.Controller->OnDeviceUpdate = nullptr;
  }
  bool WaitForOutcome() {
    const size_t before = outcomes.size();
    return PumpUntil([&] { return outcomes.size() > before; }, 10000);
  }

  kvrsim::TSimController* controller;
  std::vector<TOperatorWrite> outcomes;
};

// The controller refuses "Ręczny": the window says so in red and shows "Auto" again.
TEST_F(SettingsWindowOnTheLink, ARefusedWriteIsShownInTheWindowAndPutBack) {  // #24
  controller->Ranges[kMODE].Max = 1;
  TFSettings& w = Open();
  rig.Controller->Connect();
  EXPECT_EQ(w.WriteResultLine()->text(), "");
  QTest::mouseClick(Area(kMODE)->Plus(), Qt::LeftButton);
  EXPECT_EQ(Shown(kMODE), QString::fromUtf8("Ręczny"));
  ASSERT_TRUE(WaitForOutcome());
  EXPECT_EQ(outcomes.back().Outcome, TWriteOutcome::Refused);
  EXPECT_EQ(w.WriteResultLine()->text(),
            QString::fromUtf8("Regulator odrzucił zmianę MODE (wyjątek 3)"));
  EXPECT_EQ(Shown(kMODE), "Auto");
  EXPECT_FALSE(Bold(kMODE));
  EXPECT_EQ(controller->Values().SetValues[kMODE], 1);

  // The next command that comes through clears the line.
  QTest::mouseClick(Area(kGEAR)->Minus(), Qt::LeftButton);
  ASSERT_TRUE(WaitForOutcome());
  EXPECT_EQ(outcomes.back().Outcome, TWriteOutcome::Done);
  EXPECT_EQ(w.WriteResultLine()->text(), "");
  EXPECT_EQ(controller->Values().SetValues[kGEAR], 0) << "I bieg, one lower on the wire";
}

// A switch the controller refuses (a unit in local control) offers the on/off button again
// with the device's own state: its status does not change, so no status report would.
TEST_F(SettingsWindowOnTheLink, ARefusedSwitchGivesTheButtonBack) {  // #24
  controller->SwitchException = 4;
  TFSettings& w = Open();
  rig.Controller->Connect();
  ASSERT_TRUE(w.ActOnOff->isEnabled());
  QTest::mouseClick(w.OnOffButton(), Qt::LeftButton);
  EXPECT_FALSE(w.ActOnOff->isEnabled()) << "waiting for the controller";
  EXPECT_EQ(w.ActOnOff->text(), QString::fromUtf8("Włącz"));
  ASSERT_TRUE(WaitForOutcome());
  EXPECT_EQ(outcomes.back().Outcome, TWriteOutcome::Refused);
  EXPECT_EQ(w.WriteResultLine()->text(),
            QString::fromUtf8("Regulator odrzucił wyłączenie (wyjątek 4)"));
  EXPECT_TRUE(w.ActOnOff->isEnabled());
  EXPECT_EQ(w.ActOnOff->text(), QString::fromUtf8("Wyłączony")) << "the device is still on";
}

TEST_F(SettingsWindowOnTheLink, AnUnansweredWriteIsToldAndPutBack) {  // #24
  TFSettings& w = Open();
  controller->Muted = true;
  rig.Controller->Connect();
  QTest::mouseClick(Area(kGEAR)->Plus(), Qt::LeftButton);
  EXPECT_EQ(Shown(kGEAR), "III bieg");
  ASSERT_TRUE(WaitForOutcome());
  EXPECT_EQ(outcomes.back().Outcome, TWriteOutcome::NoAnswer);
  EXPECT_EQ(w.WriteResultLine()->text(),
            QString::fromUtf8("Regulator nie odpowiedział na zmianę GEAR"));
  EXPECT_EQ(Shown(kGEAR), "II bieg");
}

}  // namespace
}  // namespace scopera
