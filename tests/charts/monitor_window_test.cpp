// The chart window's model: its series tree with monitoring.cfg, check images and menus, the
// alarm tree and the node texts of the live view.

#include "charts/monitor_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>

#include "charts/alarm_tree.h"
#include "charts/chart_fixture.h"
#include "charts/colour_menu.h"
#include "charts/series_tree.h"
#include "charts/time_bar.h"
#include "kit/image_lists.h"
#include "platform/ini_file.h"
#include "support/test_text.h"
#include "ui/modal_driver.h"

namespace scopera {
namespace {

using testing::ChartRig;

// Opens the chart window on a test device, without the station's main window, and compares its
// trees and menus with the series in its model. Clicks and menu entries change a series,
// UpdateFromDevice writes the sample's values into the node texts and the alarm tree, and closing
// saves the series to monitoring.cfg, which a window reads when it is created. The tests reach a
// series by its slot number. Shape turns a tree into one line, a parent followed by its children
// in brackets, so that one comparison covers the whole structure.
QString Shape(const QTreeWidgetItem* item) {
  QString text = item->text(0);
  if (item->childCount() == 0) return text;
  QStringList children;
  for (int i = 0; i < item->childCount(); ++i) children << Shape(item->child(i));
  return text + "(" + children.join(", ") + ")";
}

// Joins the top-level items with commas, leaving what lies below them to the other overload; an
// empty tree gives an empty string.
QString Shape(const QTreeWidget* tree) {
  QStringList top;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) top << Shape(tree->topLevelItem(i));
  return top.join(", ");
}

// The Polish locale is held for the whole test because the expected texts are Polish, decimal
// comma included, as in "45,5%".
class MonitorWindow : public ::testing::Test {
 protected:
  QString ConfigPath() const { return LibraryDir() + "monitoring.cfg"; }
  // Without a device the rig's own one is used. The size is set before the window is shown, and
  // the splitter test counts on these 800 pixels.
  std::unique_ptr<TFMonitor> Open(TKVRDevice* device = nullptr) {
    auto window = std::make_unique<TFMonitor>(device ? *device : *chart.device,
                                              images.IOMon.mid(0, 3), ConfigPath());
    window->resize(800, 500);
    window->show();
    return window;
  }
  // The reference points into the window's model, so a test can change a series through it and
  // sees later changes without fetching it again; it must not outlive the window.
  TChartSeries& Series(TFMonitor& window, int slot) { return window.Model().Series[slot]; }

  ChartRig chart;
  TImageLists images;
  testing::LocaleGuard locale{testing::Polish()};
};

TEST_F(MonitorWindow, WithoutMonitoringCfgEverySeriesStartsHiddenWithTheSlotDefaults) {  // #15
  auto window = Open();
  TSeriesTree* tree = window->SeriesTree();
  EXPECT_EQ(Shape(tree),
            QString::fromUtf8("Wartości zadane(SV1, HUM, SV2, GEAR), Wyjścia(Cyfrowe(Q1, Q2, D1), "
                              "Modulowane(P1, P2), Analogowe(Y1, Y2)), Wejścia(Cyfrowe(E1, E2), "
                              "Rezystancyjne(B1, B2), Analogowe(X1, X2))"));
  // The kinds start 16 slots apart: Q and D share 0 onwards, then P at 16, Y at 32, E at 48, B at
  // 64, X at 80 and the set values at 96. Colours have red in the lowest byte, so 255 is red,
  // 65280 green, 65535 yellow and 16711680 blue.
  struct Case {
    int slot;
    TColorRef color;
    int style;
  } cases[] = {{0, 65280, 2},     {2, 65535, 2},     {16, 255, 1},
               {32, 16711680, 1}, {48, 65280, 2},    {64, 255, 0},
               {80, 16711680, 0}, {96, 16711680, 0}, {99, 16711680, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    const TChartSeries& s = Series(*window, c.slot);
    EXPECT_EQ(s.Color, c.color);
    EXPECT_EQ(s.Style, c.style);
    EXPECT_EQ(s.Visible, 0);
    EXPECT_EQ(s.Kind, 0);
    // The next check reads the node's image, so a missing node has to end the test here.
    ASSERT_NE(s.Node, nullptr);
    EXPECT_EQ(TSeriesTree::Image(s.Node), ciHidden);
  }
  // Shades: each component divided by three.
  EXPECT_EQ(Series(*window, 2).ShadeColor, ColorRefOf(85, 85, 0));
  EXPECT_EQ(Series(*window, 3).Node, nullptr);  // no Q3/D2: no node
  EXPECT_EQ(window->windowTitle(), "Wizualizacja - " + chart.device->Name);
}

TEST_F(MonitorWindow, InputsWithoutResistiveAndAnalogueRegistersHaveOnlyDigital) {  // #15
  TKVRDevice* device = chart.rig.Controller->AddDevice(6);
  // With all counts at zero the two digital groups stay, though empty, while the modulated,
  // analogue and resistive groups are left out altogether. The four set values do not depend on
  // the counts.
  device->SetRegisterCounts(0, 0, 0, 0, 0, 0, 0);
  device->SetModel(23);
  auto window = Open(device);
  EXPECT_EQ(Shape(window->SeriesTree()),
            QString::fromUtf8("Wartości zadane(SV1, HUM, SV2, GEAR), Wyjścia(Cyfrowe), "
                              "Wejścia(Cyfrowe)"));
}

TEST_F(MonitorWindow, MonitoringCfgIsReadAtCreationAndWrittenAtClosing) {  // #15
  // The key is written in Windows-1250, where the bytes 9C and E6 are the last two letters of
  // "Widoczność". X1 gets a colour, a style and a kind that are all out of range.
  chart.rig.Home.WriteFile("Library/monitoring.cfg",
                           QByteArray("[B1]\r\nKolory=65535\r\nWidoczno\x9C\xE6=1\r\nStyl=3\r\n"
                                      "Rodzaj=1\r\n[X1]\r\nKolory=-5\r\nStyl=9\r\nRodzaj=7\r\n"));
  auto window = Open();
  const TChartSeries& b1 = Series(*window, 64);
  EXPECT_EQ(b1.Color, 65535u);
  EXPECT_EQ(b1.ShadeColor, ColorRefOf(85, 85, 0));
  EXPECT_EQ(b1.Visible, 1);
  EXPECT_EQ(b1.Style, 3);
  EXPECT_EQ(b1.Kind, 1);
  EXPECT_EQ(TSeriesTree::Image(b1.Node), ciShown);
  // B1 is shown and B2, which has no section in the file, stays hidden, so their group is only
  // partly shown.
  EXPECT_EQ(TSeriesTree::Image(b1.Node->parent()), ciPartly);
  // Values no series can have keep the defaults.
  const TChartSeries& x1 = Series(*window, 80);
  EXPECT_EQ(x1.Color, 16711680u);
  EXPECT_EQ(x1.Style, 0);
  EXPECT_EQ(x1.Kind, 0);

  Series(*window, 65).SetColor(ColorRefOf(1, 2, 3));  // B2
  // Closing alone has to write the file: the window object still exists when the file is read
  // back.
  window->close();
  const TIniFile cfg(ConfigPath());
  // Red is the lowest byte: 1 + 2 * 256 + 3 * 65536 = 0x030201.
  EXPECT_EQ(cfg.ReadInteger("B2", "Kolory", 0), 0x030201);
  // The defaults passed in these reads differ from the expected values, so a key that was not
  // written fails the check instead of passing by its default.
  EXPECT_FALSE(cfg.ReadBool("B2", QString::fromUtf8("Widoczność"), true));
  EXPECT_EQ(cfg.ReadInteger("B2", "Styl", -1), 0);
  EXPECT_EQ(cfg.ReadInteger("B2", "Rodzaj", -1), 0);
  EXPECT_TRUE(cfg.ReadBool("B1", QString::fromUtf8("Widoczność"), false));
}

TEST_F(MonitorWindow, ClosingWritesEverySeriesInTheOrderOfTheKinds) {  // #15
  auto window = Open();
  window->close();
  // The order is not that of the slots: the set values, from slot 96, come first and the digital
  // outputs, from slot 0, last. Registers the device does not have get no section.
  EXPECT_EQ(TIniFile(ConfigPath()).ReadSections(),
            (QStringList{"SV1", "HUM", "SV2", "GEAR", "B1", "B2", "X1", "X2", "P1", "P2", "Y1",
                         "Y2", "E1", "E2", "Q1", "Q2", "D1"}));
}

TEST_F(MonitorWindow, ClickOnTheCheckImageOfAPartlyShownGroupShowsAllOfIt) {  // #15
  auto window = Open();
  TSeriesTree* tree = window->SeriesTree();
  QTreeWidgetItem* b1 = Series(*window, 64).Node;
  QTreeWidgetItem* resistive = b1->parent();
  QTreeWidgetItem* inputs = resistive->parent();

  // A real click on B1's check image.
  tree->scrollToItem(b1);
  // Scrolling moves the item, so its rectangle is taken afterwards. It is in viewport coordinates,
  // which is why the event goes to the viewport and not to the tree.
  const QPoint at = tree->IconRect(b1).center();
  QMouseEvent press(QEvent::MouseButtonPress, at, tree->viewport()->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  // The press alone has to switch the series; no release follows.
  QApplication::sendEvent(tree->viewport(), &press);
  EXPECT_EQ(Series(*window, 64).Visible, 1);
  EXPECT_EQ(TSeriesTree::Image(b1), ciShown);
  // One of two children shown makes the group partly shown, and that state passes on to the group
  // above it.
  EXPECT_EQ(TSeriesTree::Image(resistive), ciPartly);
  EXPECT_EQ(TSeriesTree::Image(inputs), ciPartly);

  tree->ClickIcon(resistive);  // partly shown: shows both
  EXPECT_EQ(Series(*window, 65).Visible, 1);
  EXPECT_EQ(TSeriesTree::Image(resistive), ciShown);
  EXPECT_EQ(TSeriesTree::Image(inputs), ciPartly);  // E and X still hidden

  tree->ClickIcon(resistive);  // fully shown: hides both
  EXPECT_EQ(Series(*window, 64).Visible, 0);
  EXPECT_EQ(Series(*window, 65).Visible, 0);
  EXPECT_EQ(TSeriesTree::Image(resistive), ciHidden);
  EXPECT_EQ(TSeriesTree::Image(inputs), ciHidden);

  tree->ShowAll(true);  // "Zaznacz wszystkie"
  // These slots take in at least one series of each kind, with D1 and GEAR besides, so a kind left
  // out by ShowAll would be noticed.
  for (int slot : {0, 2, 16, 32, 48, 64, 80, 96, 99}) EXPECT_EQ(Series(*window, slot).Visible, 1);
  EXPECT_EQ(TSeriesTree::Image(inputs), ciShown);
  tree->ShowAll(false);
  for (int slot : {0, 2, 16, 32, 48, 64, 80, 96, 99}) EXPECT_EQ(Series(*window, slot).Visible, 0);
}

TEST_F(MonitorWindow, ColourMenuRunsThroughFourShadesOfFourColours) {  // #15
  TColourMenu menu;
  // Each colour runs through 255, 205, 155 and 105, in steps of 50, so an item's index is four
  // times the colour's place plus the shade's: item 9 is 4 * 2 + 1, the second red.
  const TColorRef expected[TColourMenu::kColours] = {
      ColorRefOf(0, 255, 0),   ColorRefOf(0, 205, 0),   ColorRefOf(0, 155, 0),
      ColorRefOf(0, 105, 0),   ColorRefOf(255, 255, 0), ColorRefOf(205, 205, 0),
      ColorRefOf(155, 155, 0), ColorRefOf(105, 105, 0), ColorRefOf(255, 0, 0),
      ColorRefOf(205, 0, 0),   ColorRefOf(155, 0, 0),   ColorRefOf(105, 0, 0),
      ColorRefOf(0, 0, 255),   ColorRefOf(0, 0, 205),   ColorRefOf(0, 0, 155),
      ColorRefOf(0, 0, 105)};
  for (int i = 0; i < TColourMenu::kColours; ++i)
    EXPECT_EQ(TColourMenu::Tag(menu.Item(i)), expected[i]) << i;
  // Sixteen colours and "Pozostałe", whose tag of 0 equals none of the colours above.
  EXPECT_EQ(menu.actions().size(), 17);
  EXPECT_EQ(menu.actions().last()->text(), QString::fromUtf8("Pozostałe"));
  EXPECT_EQ(TColourMenu::Tag(menu.Others()), 0u);
}

TEST_F(MonitorWindow, MenuWorksOnTheSelectedSeriesAndTicksItsColourStyleAndKind) {  // #15
  auto window = Open();
  TSeriesTree* tree = window->SeriesTree();
  QTreeWidgetItem* b1 = Series(*window, 64).Node;

  // A group stands for several series and has no colour or style of its own to tick, so both menus
  // are off.
  tree->setCurrentItem(b1->parent());  // a group
  tree->ValidateMenu();
  EXPECT_FALSE(tree->ColourMenu()->menuAction()->isEnabled());
  EXPECT_FALSE(tree->StyleMenu()->menuAction()->isEnabled());
  // Opening the menu away from any row also has to drop the selection, or the menu would still
  // work on the node chosen before.
  tree->OpenMenuAt(QPoint(-5, 100000));  // nothing there: no node selected
  tree->PopupMenu()->hide();
  EXPECT_EQ(tree->SelectedNode(), nullptr);
  EXPECT_FALSE(tree->ColourMenu()->menuAction()->isEnabled());

  tree->setCurrentItem(b1);
  // The ticks are brought up to date by ValidateMenu, so it is called again after each change
  // before they are checked.
  tree->ValidateMenu();
  EXPECT_TRUE(tree->ColourMenu()->menuAction()->isEnabled());
  EXPECT_TRUE(tree->ColourMenu()->Item(8)->isChecked());  // B's red (255,0,0)
  EXPECT_FALSE(tree->ColourMenu()->Item(1)->isChecked());
  EXPECT_TRUE(tree->StyleMenu()->actions()[0]->isChecked());  // "Ciągła"
  EXPECT_TRUE(tree->KindMenu()->actions()[0]->isChecked());   // "Linie"

  tree->ColourMenu()->Item(9)->trigger();
  EXPECT_EQ(Series(*window, 64).Color, ColorRefOf(205, 0, 0));
  // The shade follows the colour in whole numbers: 205 / 3 gives 68.
  EXPECT_EQ(Series(*window, 64).ShadeColor, ColorRefOf(68, 0, 0));
  tree->StyleMenu()->actions()[3]->trigger();  // "Kreska-Kropka"
  tree->KindMenu()->actions()[1]->trigger();   // "Obszary"
  EXPECT_EQ(Series(*window, 64).Style, lsDashDot);
  EXPECT_EQ(Series(*window, 64).Kind, kdAreas);
  tree->ValidateMenu();
  EXPECT_TRUE(tree->ColourMenu()->Item(9)->isChecked());
  EXPECT_FALSE(tree->ColourMenu()->Item(8)->isChecked());
  EXPECT_TRUE(tree->StyleMenu()->actions()[3]->isChecked());
  EXPECT_FALSE(tree->StyleMenu()->actions()[0]->isChecked());
  EXPECT_TRUE(tree->KindMenu()->actions()[1]->isChecked());

  // A colour no item has ticks "Pozostałe".
  tree->ChooseColor = [](QColor* chosen) {
    *chosen = QColor(1, 2, 3);
    // True stands for an accepted dialog, so the colour is taken over without a real dialog
    // opening.
    return true;
  };
  tree->ColourMenu()->Others()->trigger();
  EXPECT_EQ(Series(*window, 64).Color, ColorRefOf(1, 2, 3));
  tree->ValidateMenu();
  EXPECT_TRUE(tree->ColourMenu()->Others()->isChecked());
  EXPECT_FALSE(tree->ColourMenu()->Item(9)->isChecked());
}

TEST_F(MonitorWindow, CancellingTheColourDialogLeavesTheColour) {  // #15
  auto window = Open();
  TSeriesTree* tree = window->SeriesTree();
  tree->setCurrentItem(Series(*window, 80).Node);  // X1, blue
  // The handler is set up before the trigger, because the trigger does not return until the modal
  // dialog is closed. ChooseColor is left alone here, so the real colour dialog appears.
  testing::WhenModalShows([](QWidget* dialog) {
    EXPECT_NE(qobject_cast<QColorDialog*>(dialog), nullptr);
    static_cast<QDialog*>(dialog)->reject();
  });
  tree->ColourMenu()->Others()->trigger();
  EXPECT_EQ(Series(*window, 80).Color, ColorRefOf(0, 0, 255));
  EXPECT_EQ(Series(*window, 80).ShadeColor, ColorRefOf(0, 0, 85));
}

TEST_F(MonitorWindow, LiveViewWritesTheNodeTextsFromTheCurrentValues) {  // #15
  auto window = Open();
  TKVRDevice& d = *chart.device;
  // The sample holds tenths: 455 is shown as 45,5%, 1000 as 100,0% and -15 as -1,5%.
  d.Sample.P[0] = 455;
  d.Sample.Y[1] = 1000;
  d.Sample.X[0] = -15;
  d.Sample.B[0] = 215;
  // 706 has to appear as the word for too high, not as 70,6°C; -256 further down gives the word
  // for too low.
  d.Sample.B[1] = 706;
  // Bit 0 is E1, so E1 reads as on and E2 as off. In OutBits 0x4 is bit 2, the third output, and
  // Q1 stays off.
  d.Sample.InBits = 0x1;
  d.Sample.OutBits = 0x4;  // D1, after Q1 and Q2
  d.Sample.SV[kSV1] = 215;
  d.Sample.SV[kHUM] = 450;
  d.Sample.SV[kSV2] = 180;
  d.Sample.SV[kGEAR] = 2;
  // A short name goes between the register's name and its value, as in "SV2 - Naw : 18,0°C";
  // series without one show the register's name alone.
  d.Params[kSV2].Short = "Naw";
  d.RegInfo(kSlotB)->Short = "Nawiew";
  window->UpdateFromDevice(dcPassDone);
  const struct {
    int slot;
    const char* text;
  } cases[] = {
      {16, "P1 : 45,5%"}, {33, "Y2 : 100,0%"},  {80, "X1 : -1,5%"},  {64, "B1 - Nawiew: 21,5°C"},
      {65, "B2: WYSOKI"}, {48, "E1 : Wł."},     {49, "E2 : Wył."},   {0, "Q1 : Wył."},
      {2, "D1 : Wł."},    {96, "SV1 : 21,5°C"}, {97, "HUM : 45,0%"}, {98, "SV2 - Naw : 18,0°C"},
      {99, "GEAR"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Series(*window, c.slot).Node->text(0), QString::fromUtf8(c.text)) << c.slot;

  d.Sample.B[1] = -256;
  // A whole number of degrees loses its decimal in a B text, so 200 gives "20°C", while 180 in SV2
  // above still gives "18,0°C".
  d.Sample.B[0] = 200;
  window->UpdateFromDevice(dcPassDone);
  EXPECT_EQ(Series(*window, 65).Node->text(0), "B2: NISKI");
  EXPECT_EQ(Series(*window, 64).Node->text(0), QString::fromUtf8("B1 - Nawiew: 20°C"));
}

TEST_F(MonitorWindow, AlarmTreeListsTheActiveAlarmsAndEmptiesAtAZeroWord) {  // #15
  auto window = Open();
  TAlarmTree* alarms = window->AlarmTree();
  EXPECT_EQ(alarms->Root()->text(0), "Alarmy");
  EXPECT_EQ(alarms->Root()->childCount(), 0);

  // 0x201 sets bits 0 and 9; the alarms are listed from the lowest bit up.
  chart.device->Sample.AlarmWord = 0x201;
  window->UpdateFromDevice(dcPassDone);
  ASSERT_EQ(alarms->Root()->childCount(), 2);
  EXPECT_EQ(alarms->Root()->child(0)->text(0),
            QString::fromUtf8("Alarm przeciwzamarzaniowy nagrzewnic"));
  EXPECT_EQ(alarms->Root()->child(1)->text(0), QString::fromUtf8("Zabrudzenie filtrów"));
  EXPECT_EQ(alarms->palette().color(QPalette::Base), QColor(128, 0, 0));
  EXPECT_EQ(alarms->Root()->foreground(0).color(), QColor(Qt::yellow));
  EXPECT_TRUE(alarms->Root()->font(0).bold());
  // The tree is just as high as its rows: one for the root and one for each of the two alarms,
  // with the frame above and below. Without alarms only the root's row is left.
  EXPECT_EQ(alarms->height(), alarms->RowHeight() * 3 + 2 * alarms->frameWidth());

  chart.device->Sample.AlarmWord = 0;
  window->UpdateFromDevice(dcPassDone);
  EXPECT_EQ(alarms->Root()->childCount(), 0);
  EXPECT_EQ(alarms->palette().color(QPalette::Base), QColor(Qt::black));
  EXPECT_EQ(alarms->Root()->foreground(0).color(), QColor(128, 128, 128));
  EXPECT_FALSE(alarms->Root()->font(0).bold());
  EXPECT_EQ(alarms->height(), alarms->RowHeight() + 2 * alarms->frameWidth());
}

// Bit 16 names an alarm too ("Za niska temperatura wody"); a tree of bits 0 to 15 only would
// show an active alarm as a maroon tree with nothing in it.
TEST_F(MonitorWindow, AlarmTreeListsTheSeventeenthAlarmBit) {  // #15
  auto window = Open();
  // 0x10000 is bit 16 alone, so the word must not be cut to 16 bits on its way to the tree.
  chart.device->Sample.AlarmWord = 0x10000;
  window->UpdateFromDevice(dcPassDone);
  ASSERT_EQ(window->AlarmTree()->Root()->childCount(), 1);
  EXPECT_EQ(window->AlarmTree()->Root()->child(0)->text(0),
            QString::fromUtf8("Za niska temperatura wody"));
}

TEST_F(MonitorWindow, TreesKeepTheirWidthButLeaveANarrowWindowToTheChart) {  // #15
  auto window = Open();
  QSplitter* splitter = window->findChild<QSplitter*>("Splitter1");
  ASSERT_NE(splitter, nullptr);
  EXPECT_EQ(splitter->sizes().value(1), 220);
  window->resize(400, 500);
  const QList<int> narrow = splitter->sizes();
  // The trees may take at most two fifths of the two panes together; multiplying both sides keeps
  // the comparison in whole numbers. With panes adding up to 390 pixels the limit is 156.
  EXPECT_LE(narrow.value(1) * 5, (narrow.value(0) + narrow.value(1)) * 2);
  window->resize(1000, 500);
  // The narrow width must not replace the chosen one, so the trees return to 220 once there is
  // room.
  EXPECT_EQ(splitter->sizes().value(1), 220);
}

}  // namespace
}  // namespace scopera
