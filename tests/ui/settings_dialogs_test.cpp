// The group dialogs of the device tree: "Ustawienia zbiorowe" writing to every device of the
// selection, "Zbiorowe wł./wył.", and the rename dialog "Zmiana nazwy" with its rights rule.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "devices/device.h"
#include "devices/name_tables.h"
#include "devicetree/device_list.h"
#include "devicetree/device_tree_view.h"
#include "kit/image_lists.h"
#include "link/controller.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"
#include "settings/macro_settings.h"
#include "settings/name_change_dialog.h"
#include "settings/settings_window.h"
#include "support/link_rig.h"
#include "support/test_text.h"
#include "ui/modal_driver.h"

namespace scopera {
namespace {

using testing::LinkRig;
using testing::LocaleGuard;
using testing::Polish;

// One section of tree.dtf; address -1 makes a group.
QByteArray Section(int n, int parent, const char* name, int address = -1) {
  QByteArray text = "[" + QByteArray::number(n) + "]\r\nParent=" + QByteArray::number(parent) +
                    "\r\nName=" + name + "\r\n";
  if (address >= 0)
    text += "Address=" + QByteArray::number(address) + "\r\nDeviceID=23\r\nVersion=23\r\n";
  return text;
}

// A write of a set value as it goes to the controller: address, register index, value.
struct TWrite {
  int Address;
  int Index;
  int Value;
  bool operator==(const TWrite& o) const {
    return Address == o.Address && Index == o.Index && Value == o.Value;
  }
};
void PrintTo(const TWrite& w, std::ostream* out) {
  *out << "{" << w.Address << ", " << w.Index << ", " << w.Value << "}";
}

class GroupDialogs : public ::testing::Test {
 protected:
  GroupDialogs() : list(*rig.Controller, rig.Session, images, rig.Cfg, rig.Prompts) {
    list.OpenMacroSettings = [this](const QList<QTreeWidgetItem*>& selection) {
      OpenMacroSettings(*rig.Controller, selection, &list);
    };
    // The group "Hala" holds devices 1, 2 and 3; device 4 stands alone.
    rig.Home.WriteFile("Library/tree.dtf", Section(0, -1, "Hala") + Section(1, 0, "D1", 1) +
                                               Section(2, 0, "D2", 2) + Section(3, 0, "D3", 3) +
                                               Section(4, -1, "D4", 4));
    list.LoadTree(LibraryDir() + "tree.dtf");
    rig.Session.Rights = 1;
    list.show();
  }

  QTreeWidgetItem* Named(const QString& text) {
    const auto found = list.Tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
  }
  void Select(const std::vector<QTreeWidgetItem*>& items) {
    list.Tree()->clearSelection();
    for (QTreeWidgetItem* item : items) item->setSelected(true);
    list.Tree()->setCurrentItem(items.back(), 0, QItemSelectionModel::NoUpdate);
    list.ValidateMenu();
  }
  std::vector<TWrite> Writes() const {
    std::vector<TWrite> writes;
    for (int i = 0; i < rig.Controller->QueueLength(); ++i) {
      const TKVRCommand& c = rig.Controller->Queued(i);
      if (c.Cmd == fnWriteSetValue)
        writes.push_back({c.Addr, c.Byte(1) - 0xC0, int16_t(c.Byte(2) << 8 | c.Byte(3))});
    }
    return writes;
  }
  void ClearQueue() {
    while (rig.Controller->QueueLength() > 0) rig.Controller->RemoveCommand(0);
  }
  // Opens "Ustawienia zbiorowe" from the menu and fills it in.
  void Apply(const QString& sv1, const QString& hum, const QString& gear) {
    testing::WhenModalShows([&](QWidget* modal) {
      auto* dialog = qobject_cast<TFMacroSettings*>(modal);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->windowTitle(), "Ustawienia zbiorowe");
      EXPECT_EQ(dialog->CB_GEAR->currentIndex(), -1) << "a fresh dialog each time";
      EXPECT_TRUE(dialog->ED_SV1->text().isEmpty());
      QTest::keyClicks(dialog->ED_SV1, sv1);
      QTest::keyClicks(dialog->ED_HUM, hum);
      if (!gear.isEmpty()) dialog->CB_GEAR->setCurrentIndex(dialog->CB_GEAR->findText(gear));
      QTest::mouseClick(dialog->B_Apply, Qt::LeftButton);
    });
    ASSERT_TRUE(list.ActMacroSettings->isEnabled());
    list.ActMacroSettings->trigger();
  }

  LocaleGuard locale{Polish()};
  LinkRig rig;
  TImageLists images;
  TFDeviceList list;
};

// The group's children from the last to the first, then device 3 again.
TEST_F(GroupDialogs, GroupSettingsWriteToEveryDeviceOfTheSelection) {  // #14
  Select({Named("Hala"), Named("D3")});
  ClearQueue();
  Apply("21.5", "", "II");
  const int II = 1;  // "II bieg", one lower on the wire
  EXPECT_EQ(Writes(), (std::vector<TWrite>{{3, kSV1, 215},
                                           {3, kGEAR, II},
                                           {2, kSV1, 215},
                                           {2, kGEAR, II},
                                           {1, kSV1, 215},
                                           {1, kGEAR, II},
                                           {3, kSV1, 215},
                                           {3, kGEAR, II}}))
      << "no humidity: its field was empty";
  TKVRDevice* d2 = rig.Controller->FindDevice(2);
  EXPECT_EQ(d2->Sample.SV[kSV1], 215);
  EXPECT_EQ(GearName(d2->Sample.SV[kGEAR]), "II bieg") << "what the read-back will show";
}

// The entries go to the controller as the positions say: "I" 0, "II" 1, "Auto" 2. The settings
// window names the gears after the read-back's rule, so a 2 read back shows as "III bieg".
TEST_F(GroupDialogs, GearEntriesGoOutAsTheirPositionsMinusOne) {  // #14 #24
  const struct {
    const char* entry;
    std::vector<TWrite> writes;
    const char* shown;
  } cases[] = {
      {"I", {{4, kGEAR, 0}, {1, kGEAR, 0}}, "I bieg"},
      {"II", {{4, kGEAR, 1}, {1, kGEAR, 1}}, "II bieg"},
      {"Auto", {{4, kGEAR, 2}, {1, kGEAR, 2}}, "III bieg"},
      {"bez zmian", {}, nullptr},
      {"", {}, nullptr},  // nothing chosen
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    Select({Named("D4"), Named("D1")});
    ClearQueue();
    Apply("", "", c.entry);
    EXPECT_EQ(Writes(), c.writes);
    if (c.shown) {
      EXPECT_EQ(GearName(rig.Controller->FindDevice(4)->Sample.SV[kGEAR]), c.shown);
    }
  }
}

TEST_F(GroupDialogs, ANumberThatDoesNotConvertIsSkipped) {  // #14
  Select({Named("D4"), Named("D1")});
  ClearQueue();
  Apply("-", "45,5", "");
  EXPECT_EQ(Writes(), (std::vector<TWrite>{{4, kHUM, 455}, {1, kHUM, 455}}));
  // "Anuluj" writes nothing.
  ClearQueue();
  testing::WhenModalShows([](QWidget* modal) {
    auto* dialog = qobject_cast<TFMacroSettings*>(modal);
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->ED_SV1, "20");
    QTest::mouseClick(dialog->B_Cancel, Qt::LeftButton);
  });
  list.ActMacroSettings->trigger();
  EXPECT_TRUE(Writes().empty());
}

// A typed value a device's range refuses is not written to that device: one message names it
// with the range, and the other devices get the value.
TEST_F(GroupDialogs, AValueOutsideADevicesRangeIsNotWrittenToIt) {  // #24
  TKVRDevice* d1 = rig.Controller->FindDevice(1);
  d1->Params[kSV1].Max = 300;  // a unit that takes no more than 30,0°C
  Select({Named("D4"), Named("D1")});
  ClearQueue();
  Apply("35", "409,5", "");
  EXPECT_EQ(Writes(), (std::vector<TWrite>{{4, kSV1, 350}}));
  ASSERT_EQ(rig.Prompts.Infos.size(), 1);
  EXPECT_EQ(rig.Prompts.Infos[0],
            QString::fromUtf8("Wartość SV1 jest poza zakresem i nie została wysłana do: %1.\r\n"
                              "Dozwolony zakres: -35,0 … 30,0 °C\r\n\r\n"
                              "Wartość HUM jest poza zakresem i nie została wysłana do: %2, %1.\r\n"
                              "Dozwolony zakres: 0,0 … 100,0 %")
                .arg(d1->Name + " (adres 1)", rig.Controller->FindDevice(4)->Name + " (adres 4)"));
  EXPECT_NE(d1->Sample.SV[kSV1], 350);
}

// Escape closes the dialog, writing nothing, from each of its fields and buttons.
TEST_F(GroupDialogs, EscapeClosesTheGroupDialogWhereverTheFocusIs) {  // #24
  const char* fields[] = {"ED_SV1", "ED_SV2", "ED_HUM", "CB_GEAR", "B_Apply"};
  for (const char* field : fields) {
    SCOPED_TRACE(field);
    Select({Named("D4"), Named("D1")});
    ClearQueue();
    bool closed = false;
    testing::WhenModalShows([&](QWidget* modal) {
      auto* dialog = qobject_cast<TFMacroSettings*>(modal);
      ASSERT_NE(dialog, nullptr);
      QTest::keyClicks(dialog->ED_SV1, "21");
      auto* widget = dialog->findChild<QWidget*>(field);
      ASSERT_NE(widget, nullptr);
      widget->setFocus();
      ASSERT_TRUE(PumpUntil([&] { return widget->hasFocus(); }, 5000));
      QTest::keyClick(widget, Qt::Key_Escape);
      closed = !dialog->isVisible();
      if (!closed) dialog->reject();
    });
    list.ActMacroSettings->trigger();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(Writes().empty());
  }
}

TEST_F(GroupDialogs, GroupSettingsNeedTwoDevicesAndRightsOne) {  // #14
  Select({Named("D4"), Named("D1")});
  EXPECT_TRUE(list.ActMacroSettings->isEnabled());
  rig.Session.Rights = 0;
  list.ValidateMenu();
  EXPECT_FALSE(list.ActMacroSettings->isEnabled());
  rig.Session.Rights = 1;
  Select({Named("D4")});
  EXPECT_FALSE(list.ActMacroSettings->isEnabled());
}

// Switching all: every device below the selection, each refused on its own without rights.
TEST_F(GroupDialogs, SwitchingAllAsksTheRightsForEachDevice) {  // #14
  Select({Named("Hala"), Named("D4")});
  ClearQueue();
  list.ActSwitchAllOff->trigger();
  QList<int> switched;
  for (int i = 0; i < rig.Controller->QueueLength(); ++i) {
    EXPECT_EQ(rig.Controller->Queued(i).Cmd, fnSwitchOff);
    switched << rig.Controller->Queued(i).Addr;
  }
  EXPECT_EQ(switched, QList<int>({1, 2, 3, 4}));
  // Rights taken away after the menu was shown: four refusals, nothing queued.
  ClearQueue();
  rig.Session.Rights = 0;
  list.ActSwitchAllOn->trigger();
  EXPECT_EQ(rig.Controller->QueueLength(), 0);
  EXPECT_EQ(rig.Prompts.Errors.count("Nie masz wystarczających uprawnień!"), 4);
}

TEST(NameChangeDialog, BelowRightsTwoOnlyCancelAndDefaultsRemain) {  // #14
  testing::FakeSession session;
  TNameChangeDlg dialog(session);
  const struct {
    int rights;
    bool ok;
    const char* title;
  } cases[] = {{1, false, "Zmiana nazwy dla SV1 (Brak uprawnień)"},
               {-1, false, "Zmiana nazwy dla SV1 (Brak uprawnień)"},
               {2, true, "Zmiana nazwy dla SV1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rights);
    session.Rights = c.rights;
    dialog.setWindowTitle("Zmiana nazwy dla SV1");
    testing::WhenModalShows([&](QWidget* modal) {
      EXPECT_EQ(modal, &dialog);
      EXPECT_EQ(dialog.OkButton->isEnabled(), c.ok);
      EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.title));
      EXPECT_TRUE(dialog.CancelButton->isEnabled());
      EXPECT_TRUE(dialog.DefaultsButton->isEnabled());
      QTest::mouseClick(dialog.DefaultsButton, Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), TNameChangeDlg::Defaults);
  }
}

TEST(NameChangeDialog, UnitIsNoneUnlessAListEntry) {  // #14
  testing::FakeSession session;
  TNameChangeDlg dialog(session);
  EXPECT_EQ(dialog.E_SName->maxLength(), 16);
  dialog.ShowUnit("Pa");
  EXPECT_EQ(dialog.Unit(), "Pa");
  dialog.ShowUnit("bar");  // not in the list
  EXPECT_EQ(dialog.CB_Unit->currentText(), "brak");
  EXPECT_EQ(dialog.Unit(), "");
  dialog.CB_Unit->setEditText("kPa");
  EXPECT_EQ(dialog.Unit(), "") << "a typed text that is no entry counts as none";
  dialog.CB_Unit->setEditText("°C");
  EXPECT_EQ(dialog.Unit(), "°C");
}

}  // namespace
}  // namespace scopera
