// The device tree window "Urządzenia": tree.dtf, node pictures, the menu and its validation,
// groups, renaming, deleting, switching, alarm resets, drag and drop, selection and hints.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QHelpEvent>
#include <QInputDialog>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolTip>
#include <vector>

#include "devices/device.h"
#include "devicetree/device_list.h"
#include "devicetree/device_tree_view.h"
#include "devicetree/tree_node.h"
#include "kit/image_lists.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"
#include "support/answers.h"
#include "support/link_rig.h"
#include "support/sync_hooks.h"
#include "support/test_text.h"
#include "ui/modal_driver.h"

namespace scopera {
namespace {

using testing::Answer;
using testing::Identity;
using testing::LinkRig;

// Builds the answer to a holding register read: the byte count 4, then the word with its highest
// byte first, so StatusWord(5, 5u << 24) carries 4, 5, 0, 0, 0. The register itself is not in the
// data; the caller names it through the first argument of Dispatch.
TKVRCommand StatusWord(uint8_t addr, uint32_t word) {
  return Answer(addr, fnReadHolding,
                {4, uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)});
}

// 5 in the highest byte of the status word. The picture cases below use the same 5 as the run
// state of a device that is on.
constexpr uint32_t kStateOn = 5u << 24;
// Bit 21 lies in the second byte, so it can be joined with kStateOn without touching the state:
// the two together are 0x05200000.
constexpr uint32_t kStartDelay = 1u << 21;

// One section of tree.dtf; address -1 makes a group.
QByteArray Section(int n, int parent, const char* name, int address = -1, int model = 23) {
  // The text ends with a line break and has no closing mark, so a test can append further keys,
  // such as MonFile, and they land in this same section. Level is left out, so these tests also
  // show that loading does without it.
  QByteArray text = "[" + QByteArray::number(n) + "]\r\nParent=" + QByteArray::number(parent) +
                    "\r\nName=" + name + "\r\n";
  // Address 0 is a valid address, hence the comparison with zero and not a test for a nonzero
  // value. The Out counts are not written; a test that needs them writes its section by hand.
  if (address >= 0)
    text += "Address=" + QByteArray::number(address) + "\r\nDeviceID=" + QByteArray::number(model) +
            "\r\nVersion=23\r\nInB=4\r\nInX=2\r\nInE=6\r\n";
  return text;
}

// The tree as text: "A(x, B(y)), z".
QString Shape(const QTreeWidgetItem* item) {
  // Works down the children recursively. A node without children gives its bare text, so an empty
  // group and a device look alike here: "G, D5" does not tell which is which.
  QString text = item->text(0);
  if (item->childCount() == 0) return text;
  QStringList children;
  for (int i = 0; i < item->childCount(); ++i) children << Shape(item->child(i));
  return text + "(" + children.join(", ") + ")";
}

// Joins the top-level nodes in the order they stand in the tree, so a comparison with the result
// checks the order of siblings as well as the nesting.
QString Shape(const QTreeWidget* tree) {
  QStringList top;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) top << Shape(tree->topLevelItem(i));
  return top.join(", ");
}

// Gives each test its own controller rig and device list window. Tests feed it in two ways: Load
// puts a tree file on the disk and reads it, Dispatch hands the controller an answer as if it came
// from the bus. Reports then reach the tree through the handler set in the constructor.
class DeviceTree : public ::testing::Test {
 protected:
  DeviceTree() : list(*rig.Controller, rig.Session, images, rig.Cfg, rig.Prompts) {
    // As the main window's update entry point passes the reports on.
    rig.Controller->OnDeviceUpdate = [this](TKVRDevice* device, TChangeFlags flags) {
      // A report with no flags leaves the tree untouched.
      if (flags) list.UpdateDeviceNode(device, flags);
      // dcNoAnswer is a flag like the others, so such a report passes through both calls. The mark
      // comes second and is therefore what the node shows in the end: an off device goes to
      // picture 6 first and ends at 5.
      if (flags & dcNoAnswer) list.MarkNoAnswer(device);
    };
  }
  // The handler captures this fixture and uses list, which is destroyed before rig. Clearing it
  // here, while both still exist, keeps a late report from reaching a list that is gone. The
  // controller may already be null, since one test resets it.
  ~DeviceTree() override {
    if (rig.Controller) rig.Controller->OnDeviceUpdate = nullptr;
  }

  QString TreePath() const { return LibraryDir() + "tree.dtf"; }
  // Writes the text to the file that TreePath names, so the two paths must stay in step. Returns
  // what LoadTree returns: the number of devices loaded, groups not counted.
  int Load(const QByteArray& text) {
    rig.Home.WriteFile("Library/tree.dtf", text);
    return list.LoadTree(TreePath());
  }
  // An answer does not say which register it starts at, so the controller has to know it from
  // LastStart. It must be set before the answer is dispatched, or the bytes would be read as some
  // other register's values.
  void Dispatch(uint16_t lastStart, TKVRCommand answer) {
    rig.Controller->LastStart = lastStart;
    rig.Controller->DispatchAnswer(answer);
  }
  TKVRDevice* Device(int address) { return rig.Controller->FindDevice(address); }
  QTreeWidgetItem* Node(int address) { return list.NodeOf(Device(address)); }
  // Matches the whole text at any depth and gives the first hit, or null if there is none. Where
  // two nodes bear the same text, as with two fresh groups, a test has to reach the node another
  // way.
  QTreeWidgetItem* Named(const QString& text) {
    const auto found = list.Tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
  }
  // The numbers the tests compare with: for devices -1 none yet, 0 on, 3 new run, 4 alarm, 5 no
  // answer, 6 off; for groups 7 closed, 8 closed with an alarm, 9 closed with no answer, 10
  // expanded.
  int Picture(const QTreeWidgetItem* item) { return TDeviceTreeView::Picture(item); }
  // Selects the items in this order, the last one focused.
  void Select(const std::vector<QTreeWidgetItem*>& items) {
    // With an empty list this clears the selection and does not touch the current item.
    list.Tree()->clearSelection();
    for (QTreeWidgetItem* item : items) item->setSelected(true);
    // NoUpdate moves the focus alone. Without it the call would also apply the selection mode of
    // the view and could reduce a selection of several nodes to this one.
    if (!items.empty()) list.Tree()->setCurrentItem(items.back(), 0, QItemSelectionModel::NoUpdate);
  }
  // Logging in revalidates the menu, as the main window has it done.
  void LogIn(int rights) {
    // Rights are -1 for nobody, 0, 1 or 2. In the tests below switching and alarm resets are done
    // with 1, while adding, renaming and deleting need 2.
    rig.Session.Rights = rights;
    list.ValidateMenu();
  }
  void AnswerName(const QString& text) {
    // Takes the place of the name dialog and ignores the two texts it is given. The answer is
    // captured by value and stays in force for later renames until it is replaced.
    list.AskNewName = [text](const QString&, const QString&, QString* answer) {
      *answer = text;
      // True stands for a dialog that was accepted; false would be a cancel, and the text in
      // answer would then be ignored.
      return true;
    };
  }
  // The rectangle is in viewport coordinates and needs a laid out, visible row, so tests that use
  // the mouse call ShowWindow first and keep the parents of the node expanded.
  QPoint Center(QTreeWidgetItem* item) { return list.Tree()->visualItemRect(item).center(); }
  // Four pixels above the lower edge of the viewport. This is empty space as long as the rows do
  // not reach that far down, which holds for the three rows the mouse tests use.
  QPoint EmptySpace() { return QPoint(20, list.Tree()->viewport()->height() - 4); }
  void ShowWindow() {
    list.show();
    // Lets the show and layout events run, so that item rectangles and the viewport height are
    // valid when positions are taken.
    QApplication::processEvents();
  }

  // The order of these members matters: list is built from rig and images, so it must be declared
  // after them, and it is then destroyed before them.
  LinkRig rig;
  TImageLists images;
  TFDeviceList list;
};

TEST_F(DeviceTree, SavesGroupsAndDevicesDepthFirstAndLoadsThemBack) {
  LogIn(2);
  // Three identifications from the bus make three top-level nodes in the order 5, 7, 9, since no
  // tree was loaded.
  for (uint8_t address : {5, 7, 9}) Dispatch(regNone, Identity(address));
  Dispatch(regStatusWord, StatusWord(9, kStateOn));
  // A with device 5 and group B, B with device 7, then device 9, arranged as an operator does.
  list.ActNewGroup->trigger();
  // A new group gets a fixed text, so each one is renamed before the next is made; otherwise Named
  // could find the wrong one of two.
  Select({Named("Nowa grupa")});
  AnswerName("A");
  list.ActRename->trigger();
  QTreeWidgetItem* a = Named("A");
  Select({Node(5)});
  // Moves the selected nodes, not a node passed in, so the selection has to be made just before
  // each drop.
  list.Tree()->DropOn(a);
  Select({a});
  list.ActNewSubgroup->trigger();
  Select({Named("Nowa grupa")});
  AnswerName("B");
  list.ActRename->trigger();
  Select({Node(7)});
  list.Tree()->DropOn(Named("B"));
  Select({Node(9)});
  // A null target means the top level, at its end. Before this call device 9 stands ahead of A,
  // because A was added after it; afterwards it follows A.
  list.Tree()->DropOn(nullptr);
  const QString shape = "A(KVR23 v2.3 (5), B(KVR23 v2.3 (7))), KVR23 v2.3 (9)";
  ASSERT_EQ(Shape(list.Tree()), shape);

  list.SaveTree(TreePath());
  const TIniFile file(TreePath());
  // Sections are numbered depth first from 0: A is 0, device 5 is 1, B is 2, device 7 is 3 and
  // device 9 is 4. Parent holds such a section number, so device 7 has Parent=2, and -1 stands for
  // the top level.
  EXPECT_EQ(file.ReadSections(), QStringList({"0", "1", "2", "3", "4"}));
  const struct {
    const char* section;
    int parent, level;
    const char* name;
    int address;  // -1: a group, written without Address
  } sections[] = {
      {"0", -1, 0, "A", -1},
      {"1", 0, 1, "KVR23 v2.3 (5)", 5},
      {"2", 0, 1, "B", -1},
      {"3", 2, 2, "KVR23 v2.3 (7)", 7},
      {"4", -1, 0, "KVR23 v2.3 (9)", 9},
  };
  for (const auto& s : sections) {
    SCOPED_TRACE(s.section);
    // The defaults 99 and "?" are values the file does not hold, so a missing key fails the
    // comparison instead of passing by chance.
    EXPECT_EQ(file.ReadInteger(s.section, "Parent", 99), s.parent);
    EXPECT_EQ(file.ReadInteger(s.section, "Level", 99), s.level);
    EXPECT_EQ(file.ReadString(s.section, "Name", "?"), s.name);
    EXPECT_EQ(file.ValueExists(s.section, "Address"), s.address >= 0);
    if (s.address >= 0) {
      EXPECT_EQ(file.ReadInteger(s.section, "Address", 0), s.address);
    }
  }
  // Compares the keys in file order as well. A group has just these three; the device keys follow
  // after Level.
  EXPECT_EQ(file.ReadSection("0"), QStringList({"Parent", "Name", "Level"}));
  EXPECT_EQ(file.ReadSection("1"),
            QStringList({"Parent", "Name", "Level", "Address", "Enabled", "DeviceID", "Version",
                         "InB", "InX", "InE", "OutY", "OutQ", "OutD", "OutP"}));
  // Enabled follows the run state at the time of saving: device 5 had no status answer, device 9
  // got one that says it is on.
  EXPECT_EQ(file.ReadString("1", "Enabled", "?"), "0");
  EXPECT_EQ(file.ReadString("4", "Enabled", "?"), "1");
  EXPECT_EQ(file.ReadInteger("3", "DeviceID", 0), 23);
  EXPECT_EQ(file.ReadInteger("3", "Version", 0), 23);
  EXPECT_EQ(file.ReadInteger("3", "InE", 0), 6);
  EXPECT_EQ(file.ReadInteger("3", "OutD", 0), 1);

  // Deleting A takes devices 5 and 7 below it along, so with device 9 the controller is empty and
  // the load that follows has to create every device anew.
  Select({a, Node(9)});
  list.ActDelete->trigger();
  ASSERT_EQ(rig.Controller->DeviceCount(), 0);
  ASSERT_EQ(list.Tree()->topLevelItemCount(), 0);

  EXPECT_EQ(list.LoadTree(TreePath()), 3);
  EXPECT_EQ(Shape(list.Tree()), shape);
  TKVRDevice* seven = Device(7);
  ASSERT_NE(seven, nullptr);
  // The nodes were all created again by the load, so pointers from before the delete, such as a,
  // must not be used here; both nodes are looked up afresh.
  EXPECT_EQ(Node(7)->parent(), Named("B"));
  EXPECT_EQ(seven->Model, 23);
  EXPECT_EQ(seven->Version, 23);
  EXPECT_EQ(seven->InB, 4);
  EXPECT_EQ(seven->OutY, 4);
  // The file names no MonFile, so the sample file gets its default name from the address, and it
  // exists once the device is loaded.
  EXPECT_EQ(seven->SampleFileName, rig.Controller->SampleFolder + "device_7.irm");
  EXPECT_TRUE(QFile::exists(seven->SampleFileName));
  // Requests queued for the deleted devices went with them, so just the three new identifications
  // are left.
  ASSERT_EQ(rig.Controller->QueueLength(), 3) << "each loaded device is identified";
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rig.Controller->Queued(i).Cmd, fnIdentify);
    // The requests stand in file order: 5, 7, 9 for i = 0, 1, 2.
    EXPECT_EQ(rig.Controller->Queued(i).Addr, 5 + 2 * i);
  }
}

TEST_F(DeviceTree, LoadingStopsAtTheFirstMissingSection) {
  // There is no section 2, so section 3 is not read although it is complete. The result 1 counts
  // D3; the group G is not a device.
  EXPECT_EQ(Load(Section(0, -1, "G") + Section(1, 0, "D3", 3) + Section(3, -1, "D4", 4)), 1);
  EXPECT_EQ(Shape(list.Tree()), "G(D3)");
  EXPECT_EQ(rig.Controller->DeviceCount(), 1);
  EXPECT_EQ(Device(4), nullptr);
}

TEST_F(DeviceTree, ANodeWithoutNameIsDevAndItsSectionNumber) {
  Load(Section(0, -1, "G") +
       "[1]\r\nParent=0\r\nAddress=3\r\n"
       "[2]\r\nParent=-1\r\n");
  // The number comes from the section, not the address: section 1 holds address 3 and is still
  // named Dev1.
  EXPECT_EQ(Shape(list.Tree()), "G(Dev1), Dev2");
  EXPECT_EQ(Node(3)->text(0), "Dev1");
}

TEST_F(DeviceTree, MissingTreeFileGivesAnEmptyTree) {
  EXPECT_EQ(list.LoadTree(TreePath()), 0);
  EXPECT_EQ(list.Tree()->topLevelItemCount(), 0);
}

TEST_F(DeviceTree, SampleFileNamedInTheTreeIsUsedButNeverSaved) {
  const QString elsewhere = rig.Home.Path("elsewhere/six.irm");
  // The appended key falls into section 0, the last one in the text, and so belongs to D6.
  Load(Section(0, -1, "D6", 6) + "MonFile=" + elsewhere.toUtf8() + "\r\n");
  EXPECT_EQ(Device(6)->SampleFileName, elsewhere);
  list.SaveTree(TreePath());
  EXPECT_FALSE(rig.Home.ReadFile("Library/tree.dtf").contains("MonFile"));
  EXPECT_TRUE(rig.Home.ReadFile("Library/tree.dtf").contains("Address=6"));
}

TEST_F(DeviceTree, SavingOverABiggerFileLeavesNoSectionsOfIt) {
  Load(Section(0, -1, "D5", 5));
  // Written behind the back of the loaded tree, which still holds D5 alone. The save has to
  // replace all four sections, not merge into them; leftovers 1 to 3 would come back at the next
  // load.
  rig.Home.WriteFile("Library/tree.dtf", Section(0, -1, "G") + Section(1, 0, "D3", 3) +
                                             Section(2, 0, "D4", 4) + Section(3, -1, "D6", 6));
  list.SaveTree(TreePath());
  const TIniFile saved(TreePath());
  EXPECT_EQ(saved.ReadSections(), QStringList({"0"}));
  EXPECT_EQ(saved.ReadString("0", "Name", ""), "D5");
  EXPECT_EQ(saved.ReadInteger("0", "Address", 0), 5);
  EXPECT_FALSE(saved.ValueExists("0", "MonFile"));
}

// One address in two sections would make two device records writing one sample file: the
// first keeps it, the second is left out and told in the controller log. Sections after it
// still find their parents by section number.
TEST_F(DeviceTree, SecondSectionWithTheSameAddressIsSkipped) {  // #12
  // Section 3 repeats address 5 and is left out, so 5, 6 and 7 are loaded: three devices from four
  // device sections.
  EXPECT_EQ(Load(Section(0, -1, "G") + Section(1, 0, "Pierwszy", 5) + Section(2, -1, "H") +
                 Section(3, 2, "Drugi", 5) + Section(4, 2, "D6", 6) + Section(5, 0, "D7", 7)),
            3);
  // Section 4 names parent 2 and finds H; section 5 names parent 0 and finds G. If the skipped
  // section shifted the numbering, nodes after it could end up under the wrong parent.
  EXPECT_EQ(Shape(list.Tree()), "G(Pierwszy, D7), H(D6)");
  EXPECT_EQ(rig.Controller->DeviceCount(), 3);
  EXPECT_EQ(Node(5)->text(0), "Pierwszy");
  const QString log = rig.ErrorLog.Text();
  EXPECT_EQ(log.count("address 5"), 1) << log.toStdString();
  EXPECT_TRUE(log.contains("section [3] names address 5 again; skipped")) << log.toStdString();
  ASSERT_EQ(rig.Controller->QueueLength(), 3) << "one identification per device";

  list.SaveTree(TreePath());
  const TIniFile saved(TreePath());
  // Saving numbers the tree afresh without a gap: G 0, Pierwszy 1, D7 2, H 3, D6 4. This is why H,
  // read from section 2, is now in section 3.
  EXPECT_EQ(saved.ReadSections(), QStringList({"0", "1", "2", "3", "4"}));
  EXPECT_EQ(saved.ReadString("3", "Name", ""), "H");
  EXPECT_EQ(saved.ReadString("4", "Name", ""), "D6");
}

// The saved tree replaces the old file only once it is on the disk: a save that fails at the
// flush leaves the tree of the last save whole.
TEST_F(DeviceTree, SaveThatFailsAtTheFlushLeavesTheOldTree) {  // #12
  Load(Section(0, -1, "D5", 5));
  const QByteArray old = Section(0, -1, "G") + Section(1, 0, "D3", 3);
  rig.Home.WriteFile("Library/tree.dtf", old);
  {
    // The flush fails for as long as this object lives. The inner block ends that before the
    // second save, so the same call then goes through and shows that the failure left nothing
    // behind that blocks it.
    testing::FailingSync failing;
    list.SaveTree(TreePath());
  }
  EXPECT_EQ(rig.Home.ReadFile("Library/tree.dtf"), old);
  list.SaveTree(TreePath());
  EXPECT_EQ(TIniFile(TreePath()).ReadString("0", "Name", ""), "D5");
}

// Hand-edited or damaged files: a parent that is not loaded (yet), a device as parent and
// values that are no numbers put the node at the top level or read as defaults.
TEST_F(DeviceTree, DamagedTreeFileLoadsWhatItCan) {
  const QByteArray text =
      "[0]\r\nName=G\r\n"
      "[1]\r\nName=D11\r\nParent=7\r\nAddress=11\r\n"
      "[2]\r\nName=D12\r\nParent=1\r\nAddress=12\r\nInB=999\r\nDeviceID=abc\r\nVersion=v2\r\n"
      "[3]\r\nName=D0\r\nParent=zz\r\nAddress=xyz\r\nMonFile=\r\n"
      "[4]\r\nName=S\r\nParent=0\r\n"
      "[5]\r\nName=D13\r\nParent=-5\r\nAddress=13\r\nOutQ=-3\r\n";
  // Four sections have an Address key and count as devices. The one with "xyz" is among them and
  // becomes device 0, since the number falls back to its default.
  EXPECT_EQ(Load(text), 4);
  // G has no Parent key, D11 names a section that does not exist, D12 names a device, D0 has no
  // number and D13 a negative one, so all five are at the top level. S names section 0 and goes
  // into G.
  EXPECT_EQ(Shape(list.Tree()), "G(S), D11, D12, D0, D13");
  ASSERT_NE(Device(12), nullptr);
  // InB=999 is limited from above to 12, as OutQ=-3 below is limited to 0. Model and version have
  // no number to cut, so they become -1, the value for not known.
  EXPECT_EQ(Device(12)->InB, 12) << "cut to what a sample holds";
  EXPECT_EQ(Device(12)->Model, -1);
  EXPECT_EQ(Device(12)->Version, -1);
  ASSERT_NE(Device(0), nullptr);
  EXPECT_EQ(Device(0)->SampleFileName, rig.Controller->SampleFolder + "device_0.irm");
  EXPECT_EQ(Device(13)->OutQ, 0);
  // The new numbers follow the tree, not the old file: S moves up from 4 to 1 because it is below
  // G, and D13 stays 5 with its parent -5 now written as -1.
  list.SaveTree(TreePath());
  const TIniFile saved(TreePath());
  EXPECT_EQ(saved.ReadString("1", "Name", ""), "S");
  EXPECT_EQ(saved.ReadInteger("1", "Parent", 99), 0) << "S stays below G";
  EXPECT_EQ(saved.ReadInteger("5", "Parent", 99), -1);
}

TEST_F(DeviceTree, DevicePictureFollowsNewRunThenAlarmThenState) {
  Dispatch(regNone, Identity(5));
  TKVRDevice* device = Device(5);
  ASSERT_NE(Node(5), nullptr);
  EXPECT_EQ(Picture(Node(5)), -1) << "no report since the device appeared";
  // The cases pin the order of precedence: a new run hides an alarm, an alarm hides on and off.
  // Run state 0x85 is 5 with the top bit set and still counts as on; run state 1 is drawn like
  // off.
  const struct {
    const char* name;
    bool newRun;
    uint32_t alarm;
    uint8_t runState;
    int picture;
  } cases[] = {
      {"new run before alarm and on", true, 0x4, 5, 3},
      {"alarm before on", false, 0x4, 5, 4},
      {"alarm while off", false, 0x10000, 0, 4},
      {"on", false, 0, 5, 0},
      {"on, switch acknowledged", false, 0, 0x85, 0},
      {"off", false, 0, 0, 6},
      {"eco is not on", false, 0, 1, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fields are set directly on the record and the node is then updated by hand, so no answer
    // from the bus can change them in between.
    device->NewRun = c.newRun;
    device->Sample.AlarmWord = c.alarm;
    device->RunState = c.runState;
    list.UpdateDeviceNode(device, dcAlarmCode);
    EXPECT_EQ(Picture(Node(5)), c.picture);
  }
  // The last case left the device off with picture 6. This report goes through the handler of the
  // fixture, where the no answer mark is applied last and replaces it.
  rig.Controller->ReportDevice(device, dcNoAnswer);
  EXPECT_EQ(Picture(Node(5)), 5);
}

TEST_F(DeviceTree, StatusAnswerConsumingNewRunShowsTheAlarm) {
  Dispatch(regNone, Identity(5));
  Dispatch(regStatusWord, StatusWord(5, kStateOn));
  EXPECT_EQ(Picture(Node(5)), 0);
  // The four data bytes make the alarm word 0x00000201. Being on, picture 0, gives way to the
  // alarm.
  Dispatch(regAlarmWord, Answer(5, fnReadHolding, {4, 0, 0, 0x02, 0x01}));
  EXPECT_EQ(Picture(Node(5)), 4);
  // A new firmware version starts a new run; the next report shows it.
  Dispatch(regNone, Identity(5, 23, 24));
  // A report that does not consume the new run: the flag is still set after it, and picture 3
  // hides the alarm and the on state, both of which are still there.
  Dispatch(regSetValues, Answer(5, fnReadHolding, {8, 0, 215, 0, 50, 0, 180, 0, 1}));
  ASSERT_TRUE(Device(5)->NewRun);
  ASSERT_TRUE(Device(5)->IsOn());
  EXPECT_EQ(Picture(Node(5)), 3);
  // The status answer clears the new run. The alarm word has not changed since, so the node falls
  // back to the alarm and not to on.
  Dispatch(regStatusWord, StatusWord(5, kStateOn));
  EXPECT_FALSE(Device(5)->NewRun);
  EXPECT_EQ(Picture(Node(5)), 4);
}

TEST_F(DeviceTree, NewDeviceFromTheBusGetsATopLevelNodeNamedAfterIt) {
  Load(Section(0, -1, "G") + Section(1, 0, "Hala", 3));
  Dispatch(regNone, Identity(8));
  QTreeWidgetItem* node = Node(8);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->parent(), nullptr);
  // Index 1 is right behind G. The device Hala is below G and does not count among the top-level
  // nodes.
  EXPECT_EQ(list.Tree()->indexOfTopLevelItem(node), 1);
  EXPECT_EQ(node->text(0), "KVR23 v2.3 (8)");
  Device(8)->Name = "Nawiew";
  // Setting the name on the record alone does not reach the tree; the report with dcIdentChanged
  // makes the node take it over.
  list.UpdateDeviceNode(Device(8), dcIdentified | dcIdentChanged);
  EXPECT_EQ(node->text(0), "Nawiew");
}

// Collapsed groups show the worst state below them, however deep.
TEST_F(DeviceTree, CollapsedGroupShowsAlarmThenNoAnswer) {
  Load(Section(0, -1, "G") + Section(1, 0, "S") + Section(2, 1, "D5", 5) + Section(3, 0, "D7", 7) +
       Section(4, -1, "D9", 9));
  // With this on, a group that holds an alarm cannot be collapsed, and the closed pictures with an
  // alarm could not be reached.
  list.ActAlarmAutoExpand->setChecked(false);
  QTreeWidgetItem* group = Named("G");
  const struct {
    const char* name;
    uint32_t alarm5;  // in the subgroup
    bool noAnswer7;
    bool expanded;
    int picture;
  } cases[] = {
      {"nothing to report", 0, false, false, 7}, {"alarm below a subgroup", 0x10, false, false, 8},
      {"no answer", 0, true, false, 9},          {"alarm and no answer", 0x10, true, false, 8},
      {"expanded", 0x10, true, true, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the report, since the report draws the group by whether it is open at that
    // moment.
    group->setExpanded(c.expanded);
    Device(5)->Sample.AlarmWord = c.alarm5;
    // A report of D7 redraws the group from all devices below it, so it also brings in the alarm
    // just set on D5, for which no report is made. dcPassDone takes back the no answer of an
    // earlier case.
    rig.Controller->ReportDevice(Device(7), c.noAnswer7 ? dcNoAnswer : dcPassDone);
    EXPECT_EQ(Picture(group), c.picture);
  }
  // A device outside the group changes nothing of it.
  Device(5)->Sample.AlarmWord = 0;
  rig.Controller->ReportDevice(Device(7), dcPassDone);
  group->setExpanded(false);
  // D9 stands beside the group. Its missing answer must not turn the quiet picture 7 into 9.
  rig.Controller->ReportDevice(Device(9), dcNoAnswer);
  EXPECT_EQ(Picture(group), 7);
}

// Expanding shows the closed picture opened until the next report draws the group as 10.
TEST_F(DeviceTree, GroupBeingExpandedShowsItsStateOpened) {
  Load(Section(0, -1, "G") + Section(1, 0, "D5", 5) + Section(2, 0, "D7", 7));
  list.ActAlarmAutoExpand->setChecked(false);
  QTreeWidgetItem* group = Named("G");
  const struct {
    const char* name;
    uint32_t alarm5;
    bool noAnswer7;
    int closed, opened;
  } cases[] = {
      {"quiet", 0, false, npGroup, npGroupExpanded},
      {"alarm", 0x4, false, npGroupAlarm, npGroupAlarmOpened},
      {"no answer", 0, true, npGroupNoAnswer, npGroupNoAnswerOpened},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Closed first, so that the report below draws the closed picture the case starts from.
    group->setExpanded(false);
    Device(5)->Sample.AlarmWord = c.alarm5;
    rig.Controller->ReportDevice(Device(7), c.noAnswer7 ? dcNoAnswer : dcPassDone);
    ASSERT_EQ(Picture(group), c.closed);
    group->setExpanded(true);
    EXPECT_EQ(Picture(group), c.opened);
    // This report draws the open group as plain expanded, whatever is below it; the alarm or
    // missing answer is then seen at the device itself.
    rig.Controller->ReportDevice(Device(5), dcPassDone);
    EXPECT_EQ(Picture(group), npGroupExpanded);
  }
}

TEST_F(DeviceTree, GroupWithAnAlarmCannotBeCollapsedWhileAlarmsAreShown) {
  Load(Section(0, -1, "G") + Section(1, 0, "D5", 5) + Section(2, -1, "Q") + Section(3, 2, "D6", 6));
  QTreeWidgetItem* group = Named("G");
  QTreeWidgetItem* quiet = Named("Q");
  ASSERT_TRUE(list.ActAlarmAutoExpand->isChecked()) << "on by default";
  // The alarm is set on the record and then reported, because the group learns of it through the
  // report and not through the field.
  Device(5)->Sample.AlarmWord = 0x1;
  list.UpdateDeviceNode(Device(5), dcAlarmCode);

  group->setExpanded(false);
  EXPECT_TRUE(group->isExpanded());
  EXPECT_EQ(Picture(group), 10);
  quiet->setExpanded(false);
  EXPECT_FALSE(quiet->isExpanded()) << "a group without alarm collapses";

  // The entry can be checked, so triggering it turns it off. From here on the same group with the
  // same alarm does collapse.
  list.ActAlarmAutoExpand->trigger();
  // The default given here is true, so a false result proves that the value was written and not
  // merely missing.
  EXPECT_FALSE(rig.Cfg.ReadBool("Events", "AlarmAutoExpand", true)) << "stored at once";
  group->setExpanded(false);
  EXPECT_FALSE(group->isExpanded());
  EXPECT_EQ(Picture(group), 8);

  // A second window on the same settings starts with the stored choice instead of the default.
  TFDeviceList another(*rig.Controller, rig.Session, images, rig.Cfg, rig.Prompts);
  EXPECT_FALSE(another.ActAlarmAutoExpand->isChecked());
}

TEST_F(DeviceTree, CollapsingTheWholeTreeKeepsGroupsInAlarmOpen) {
  Load(Section(0, -1, "G") + Section(1, 0, "D5", 5) + Section(2, -1, "Q") + Section(3, 2, "D6", 6));
  Device(5)->Sample.AlarmWord = 0x1;
  // Unlike a plain collapse of every node, this goes by the alarm rule: G holds an alarm and stays
  // open, Q is quiet and closes. The pictures follow without a report.
  list.ActCollapseAll->trigger();
  EXPECT_TRUE(Named("G")->isExpanded());
  EXPECT_FALSE(Named("Q")->isExpanded());
  EXPECT_EQ(Picture(Named("Q")), 7);
  list.ActExpandAll->trigger();
  EXPECT_TRUE(Named("Q")->isExpanded());
  EXPECT_EQ(Picture(Named("Q")), 10);
}

TEST_F(DeviceTree, LoadedDevicesAreMadeVisibleAndGroupsStartClosed) {
  Load(Section(0, -1, "G") + Section(1, 0, "S") + Section(2, 1, "D5", 5) + Section(3, -1, "E"));
  // Both ancestors of D5 are opened by the load so that the device can be seen. E has no device
  // below it and stays closed.
  EXPECT_TRUE(Named("G")->isExpanded());
  EXPECT_TRUE(Named("S")->isExpanded());
  EXPECT_EQ(Picture(Named("G")), 10);
  EXPECT_EQ(Picture(Named("E")), 7);
  EXPECT_EQ(Picture(Node(5)), -1);
}

TEST_F(DeviceTree, DropsLandOnGroupsOrEmptySpaceNeverOnDevices) {
  Load(Section(0, -1, "G") + Section(1, -1, "D5", 5) + Section(2, -1, "D7", 7));
  ShowWindow();
  TDeviceTreeView* tree = list.Tree();
  QMimeData nodes;
  // The data is empty on purpose of the format alone: the type marks the drag as one of this tree,
  // while the nodes to move come from the selection.
  nodes.setData(TDeviceTreeView::kNodesMimeType, QByteArray());
  // Qt hands moves and drops only to the widget that accepted the drag when it entered.
  const auto enter = [&](const QMimeData* data, const QPoint& pos) {
    QDragEnterEvent event(pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &event);
    return event.isAccepted();
  };
  const auto moveOver = [&](const QPoint& pos) {
    // Each move and drop is sent after an enter of its own, so the cases do not depend on what an
    // earlier one left behind.
    enter(&nodes, pos);
    QDragMoveEvent move(pos, Qt::MoveAction, &nodes, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &move);
    return move.isAccepted();
  };
  const auto dropAt = [&](const QPoint& pos) {
    enter(&nodes, pos);
    QDropEvent drop(QPointF(pos), Qt::MoveAction, &nodes, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &drop);
    return drop.isAccepted();
  };

  Select({Node(5)});
  // BeginDrag and EndDrag enclose the events as a real drag would, with the pressed node given to
  // the former.
  tree->BeginDrag(Node(5));
  EXPECT_FALSE(moveOver(Center(Node(7))));
  EXPECT_TRUE(moveOver(Center(Named("G"))));
  EXPECT_TRUE(moveOver(EmptySpace()));
  // A refused drop must also leave the tree as it was, which the shape after it checks.
  EXPECT_FALSE(dropAt(Center(Node(7))));
  EXPECT_EQ(Shape(tree), "G, D5, D7");
  EXPECT_TRUE(dropAt(EmptySpace()));
  tree->EndDrag();
  EXPECT_EQ(Shape(tree), "G, D7, D5") << "the last top-level node";

  // Several nodes go in selection order and the group opens.
  Select({Node(5), Node(7)});
  tree->BeginDrag(Node(7));
  // D7 stands above D5 in the tree at this point, but D5 was selected first, so the group ends up
  // as G(D5, D7).
  EXPECT_TRUE(dropAt(Center(Named("G"))));
  tree->EndDrag();
  EXPECT_EQ(Shape(tree), "G(D5, D7)");
  EXPECT_TRUE(Named("G")->isExpanded());

  // A group cannot go into itself.
  Select({Named("G")});
  tree->BeginDrag(Named("G"));
  EXPECT_FALSE(moveOver(Center(Named("G"))));
  tree->EndDrag();

  QMimeData text;
  text.setText("Hala");
  // Plain text is refused as early as the enter event, even over empty space where a node could be
  // dropped.
  EXPECT_FALSE(enter(&text, EmptySpace())) << "only nodes of this tree";
}

TEST_F(DeviceTree, RightClickSelectsAndReleaseOverEmptySpaceDeselects) {
  Load(Section(0, -1, "D5", 5) + Section(1, -1, "D7", 7) + Section(2, -1, "D9", 9));
  ShowWindow();
  QWidget* viewport = list.Tree()->viewport();
  const auto mouse = [&](QEvent::Type type, Qt::MouseButton button, const QPoint& pos,
                         Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The last argument but one is the state of the buttons after the event: none when a button is
    // released, the pressed one otherwise.
    QMouseEvent event(type, QPointF(pos), QPointF(viewport->mapToGlobal(pos)), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, modifiers);
    QApplication::sendEvent(viewport, &event);
  };
  const auto selected = [&] {
    QStringList texts;
    for (QTreeWidgetItem* item : list.Tree()->selectedItems()) texts << item->text(0);
    // Sorted, so that the comparison does not depend on the order in which the nodes were
    // selected.
    texts.sort();
    return texts.join(",");
  };

  Select({Node(7)});
  mouse(QEvent::MouseButtonPress, Qt::RightButton, Center(Node(5)));
  EXPECT_EQ(selected(), "D5");
  EXPECT_EQ(list.Tree()->FocusedNode(), Node(5));

  Select({Node(5), Node(7)});
  // Select left the focus on D7. The click keeps both nodes selected but moves the focus to D5,
  // the node the menu then acts for.
  mouse(QEvent::MouseButtonPress, Qt::RightButton, Center(Node(5)));
  EXPECT_EQ(selected(), "D5,D7") << "a right click inside the selection keeps it";
  EXPECT_EQ(list.Tree()->FocusedNode(), Node(5));

  // Ctrl is used to extend a selection, so releasing beside the nodes with it held must not lose
  // what is selected.
  mouse(QEvent::MouseButtonRelease, Qt::LeftButton, EmptySpace(), Qt::ControlModifier);
  EXPECT_EQ(selected(), "D5,D7");
  mouse(QEvent::MouseButtonRelease, Qt::LeftButton, EmptySpace());
  EXPECT_EQ(selected(), "");
  // The focus goes along with the selection; otherwise the menu would still act for a node that no
  // longer looks chosen.
  EXPECT_EQ(list.Tree()->FocusedNode(), nullptr);
}

TEST_F(DeviceTree, GroupEntriesCountTheDevicesOfTheSelection) {
  Load(Section(0, -1, "G1") + Section(1, 0, "D5", 5) + Section(2, -1, "G2") +
       Section(3, 2, "D7", 7));
  QTreeWidgetItem* g1 = Named("G1");
  QTreeWidgetItem* g2 = Named("G2");
  QTreeWidgetItem* d5 = Node(5);
  QTreeWidgetItem* d7 = Node(7);
  // The entries need rights of at least 1 and a count of at least 2. The count adds up per
  // selected node: G1 gives 1 for the D5 inside it and D5 gives 1 for itself, so the pair reaches
  // 2 with a single device.
  const struct {
    const char* name;
    std::vector<QTreeWidgetItem*> selection;
    int rights;
    int devices;
    bool enabled;
  } cases[] = {
      {"devices of two groups, rights 1", {d5, d7}, 1, 2, true},
      {"devices of two groups, rights 0", {d5, d7}, 0, 2, false},
      {"nobody logged in", {d5, d7}, -1, 2, false},
      {"one group of one device", {g1}, 1, 1, false},
      {"a group and its own device count twice", {g1, d5}, 1, 2, true},
      {"two groups", {g1, g2}, 1, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogIn(c.rights);
    Select(c.selection);
    const TMenuState state = list.MenuState();
    EXPECT_EQ(state.DeviceCount, c.devices);
    EXPECT_EQ(state.MacroSettings, c.enabled);
    EXPECT_EQ(state.SwitchAll, c.enabled);
  }

  // The dialog comes with its own code: until it is plugged in the entry stays disabled.
  LogIn(1);
  Select({d5, d7});
  EXPECT_FALSE(list.ActMacroSettings->isEnabled());
  QList<QTreeWidgetItem*> handed;
  list.OpenMacroSettings = [&](const QList<QTreeWidgetItem*>& selection) { handed = selection; };
  // Plugging in the handler does not by itself enable the entry, so the menu is validated again.
  list.ValidateMenu();
  EXPECT_TRUE(list.ActMacroSettings->isEnabled());
  list.ActMacroSettings->trigger();
  // The handler gets the selected nodes themselves, in the order of selection.
  EXPECT_EQ(handed, QList<QTreeWidgetItem*>({d5, d7}));
}

TEST_F(DeviceTree, MenuFollowsTheFocusedNodeAndTheRights) {
  // D8 is written with model -1, so it has an address but counts as not identified.
  Load(Section(0, -1, "G") + Section(1, 0, "D5", 5) + Section(2, -1, "D8", 8, -1));
  QTreeWidgetItem* group = Named("G");
  QTreeWidgetItem* known = Node(5);
  QTreeWidgetItem* unknown = Node(8);
  // One field per expectation; settings serves the settings and the table entry alike.
  struct Expect {
    bool settings, monitor, exportSamples, onOff, reset, rename, add, subgroup, remove;
  };
  // The monitor depends on a device being focused and needs no known model or login. Settings and
  // export also need a known model. An unidentified device can still be renamed and deleted with
  // rights 2.
  const struct {
    const char* name;
    QTreeWidgetItem* focused;  // nullptr: nothing selected
    int rights;
    Expect e;
  } cases[] = {
      {"nothing selected",
       nullptr,
       2,
       {false, false, false, false, false, false, true, false, false}},
      {"device, rights 0", known, 0, {true, true, true, false, false, false, false, false, false}},
      {"device, rights 1", known, 1, {true, true, true, true, true, false, false, false, false}},
      {"device, rights 2", known, 2, {true, true, true, true, true, true, true, false, true}},
      {"nobody, device", known, -1, {true, true, true, false, false, false, false, false, false}},
      {"group of one device",
       group,
       2,
       {false, false, false, false, false, true, true, true, true}},
      {"unidentified device",
       unknown,
       2,
       {false, true, false, false, false, true, true, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogIn(c.rights);
    if (c.focused)
      Select({c.focused});
    else
      Select({});
    list.ValidateMenu();
    const TMenuState s = list.MenuState();
    EXPECT_EQ(s.Settings, c.e.settings);
    EXPECT_EQ(s.Table, c.e.settings);
    EXPECT_EQ(s.Monitor, c.e.monitor);
    EXPECT_EQ(s.Export, c.e.exportSamples);
    EXPECT_EQ(s.OnOff, c.e.onOff);
    EXPECT_EQ(s.ResetAlarms, c.e.reset);
    EXPECT_EQ(s.Rename, c.e.rename);
    EXPECT_EQ(s.Add, c.e.add);
    EXPECT_EQ(s.NewSubgroup, c.e.subgroup);
    EXPECT_EQ(s.Delete, c.e.remove);
    // Applied to the entries; the windows that do not exist yet keep theirs disabled.
    EXPECT_EQ(list.ActExportSamplesToXlsForm->isEnabled(), c.e.exportSamples);
    EXPECT_EQ(list.ActDelete->isEnabled(), c.e.remove);
    // A new subgroup needs both the right to add and a node that can take one, while the state
    // holds the two apart.
    EXPECT_EQ(list.ActNewSubgroup->isEnabled(), c.e.add && c.e.subgroup);
    // No factory for these windows is set in this test, so the entries stay disabled even in cases
    // where the state allows them.
    EXPECT_FALSE(list.ActSettingsForm->isEnabled());
    EXPECT_FALSE(list.ActScheduleForm->isEnabled());
  }
}

TEST_F(DeviceTree, DeviceWindowsComeFromTheirFactoriesOncePerDevice) {
  Load(Section(0, -1, "D5", 5));
  Select({Node(5)});
  int created = 0;
  // The window belongs to the test and not to the list; it and the counter are captured by
  // reference and are gone once the test body ends.
  QWidget form;
  list.CreateMonitorForm = [&](TKVRDevice& device) {
    EXPECT_EQ(device.Address, 5);
    ++created;
    return &form;
  };
  list.ValidateMenu();
  ASSERT_TRUE(list.ActMonitorForm->isEnabled());
  list.ActMonitorForm->trigger();
  list.ActMonitorForm->trigger();
  // The second trigger shows the window of the first again. Asking the factory twice would leave
  // two windows for one device.
  EXPECT_EQ(created, 1);
  EXPECT_TRUE(form.isVisible());
  // The window is already open, so its title has to follow the rename: the name first, then the
  // address in brackets.
  Device(5)->Rename("Hala");
  EXPECT_EQ(form.windowTitle(), "Wizualizacja - Hala [Adres : 5]");
}

TEST_F(DeviceTree, OnOffEntryWaitsForTheNextStatusReport) {
  Load(Section(0, -1, "D5", 5));
  LogIn(1);
  Dispatch(regStatusWord, StatusWord(5, kStateOn));
  Select({Node(5)});
  // The entry names the state it will switch to, so it reads "Wyłączony" while the device is on,
  // and the other way round further down.
  EXPECT_EQ(list.ActOnOff->text(), QString::fromUtf8("Wyłączony"));
  ASSERT_TRUE(list.ActOnOff->isEnabled());
  list.ActOnOff->trigger();
  ASSERT_GE(rig.Controller->QueueLength(), 1);
  // Loading has queued a request too, so the switch command is looked for at the end of the queue.
  const TKVRCommand& last = rig.Controller->Queued(rig.Controller->QueueLength() - 1);
  EXPECT_EQ(last.Cmd, fnSwitchOff);
  EXPECT_EQ(last.Addr, 5);
  // Disabled right after the command, so it cannot be sent twice on a state that is out of date.
  // The next status answer enables it again with the text for the new state.
  EXPECT_FALSE(list.ActOnOff->isEnabled());

  Dispatch(regStatusWord, StatusWord(5, 0));
  EXPECT_TRUE(list.ActOnOff->isEnabled());
  EXPECT_EQ(list.ActOnOff->text(), QString::fromUtf8("Włączony"));
  Dispatch(regStatusWord, StatusWord(5, kStateOn | kStartDelay));
  EXPECT_FALSE(list.ActOnOff->isEnabled()) << "not while the start delay runs";
}

TEST_F(DeviceTree, SwitchAllVisitsEveryDeviceOfTheSelection) {
  Load(Section(0, -1, "G") + Section(1, 0, "D5", 5) + Section(2, 0, "S") + Section(3, 2, "D6", 6) +
       Section(4, 0, "D7", 7) + Section(5, -1, "D9", 9));
  LogIn(1);
  while (rig.Controller->QueueLength() > 0) rig.Controller->RemoveCommand(0);
  Select({Node(9), Named("G")});
  list.ValidateMenu();
  list.ActSwitchAllOn->trigger();
  QList<int> switched;
  // The queue was emptied before the trigger, so everything in it now comes from the switch entry.
  for (int i = 0; i < rig.Controller->QueueLength(); ++i) {
    EXPECT_EQ(rig.Controller->Queued(i).Cmd, fnSwitchOn);
    switched << rig.Controller->Queued(i).Addr;
  }
  // The selection order counts first, then the tree order inside a group: 9, then 5, 6 from the
  // subgroup S, and 7. Each device appears once.
  EXPECT_EQ(switched, QList<int>({9, 5, 6, 7}));
}

TEST_F(DeviceTree, RenameAsksWithTheNodeText) {
  Load(Section(0, -1, "Hala 5", 5));
  LogIn(2);
  Select({Node(5)});
  // Set up before the trigger, because the dialog runs its own event loop and the trigger does not
  // return until it is closed.
  testing::WhenModalShows([](QWidget* modal) {
    auto* dialog = qobject_cast<QInputDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Zmień nazwę: Hala 5"));
    EXPECT_EQ(dialog->labelText(), "Nowa nazwa:");
    EXPECT_EQ(dialog->textValue(), "Hala 5");
    dialog->setTextValue(QString::fromUtf8("Sprężarka"));
    dialog->accept();
  });
  list.ActRename->trigger();
  EXPECT_EQ(Node(5)->text(0), QString::fromUtf8("Sprężarka"));
  EXPECT_EQ(Device(5)->Name, QString::fromUtf8("Sprężarka"));
  // The name is stored in the profile of the device as well, not just in the tree.
  EXPECT_EQ(TIniFile(Device(5)->ProfileFileName()).ReadString("Device", "DevName", ""),
            QString::fromUtf8("Sprężarka"));
}

TEST_F(DeviceTree, RenameAnswers) {
  Load(Section(0, -1, "G") + Section(1, -1, "Hala 7", 7));
  LogIn(2);
  const QString modelName = "KVR23 v2.3 (7)";
  // Loading names the node, not the device: the node reads "Hala 7" while the device keeps the
  // name made from its model. The case with the unchanged text relies on this difference.
  ASSERT_EQ(Device(7)->Name, modelName);
  // The cases run on one tree and build on each other. The last one must stay last, since
  // afterwards no node is called "Hala 7" any more.
  const struct {
    const char* name;
    const char* node;
    bool ok;
    const char* answer;
    const char* text;        // the node's text afterwards
    const char* deviceName;  // nullptr: the device keeps its name
  } cases[] = {
      {"a group takes the answer", "G", true, "Piętro 1", "Piętro 1", nullptr},
      {"an empty answer changes nothing", "Hala 7", true, "", "Hala 7", nullptr},
      {"cancel changes nothing", "Hala 7", false, "Hala 8", "Hala 7", nullptr},
      {"the node's own text leaves the device alone", "Hala 7", true, "Hala 7", "Hala 7", nullptr},
      {"a new text renames the device", "Hala 7", true, "Nawiew", "Nawiew", "Nawiew"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTreeWidgetItem* node = Named(QString::fromUtf8(c.node));
    ASSERT_NE(node, nullptr);
    Select({node});
    list.AskNewName = [&c](const QString&, const QString&, QString* answer) {
      *answer = QString::fromUtf8(c.answer);
      return c.ok;
    };
    list.ActRename->trigger();
    EXPECT_EQ(node->text(0), QString::fromUtf8(c.text));
    // Checked for the group case too: renaming G must not touch a device.
    EXPECT_EQ(Device(7)->Name, c.deviceName ? QString::fromUtf8(c.deviceName) : modelName);
  }
  LogIn(1);
  AnswerName("Za mało praw");
  // The node is still selected and a name is waiting, so the missing right is what stops the
  // rename.
  list.ActRename->trigger();
  EXPECT_EQ(Node(7)->text(0), "Nawiew");
}

TEST_F(DeviceTree, NewGroupsGoBesideTheFocusedNodeAndSubgroupsIntoIt) {
  Load(Section(0, -1, "G") + Section(1, 0, "D5", 5) + Section(2, -1, "D9", 9));
  LogIn(2);
  Select({});
  // Nothing is selected, so the group goes to the end of the top level. The next one is made with
  // D5 focused and becomes its sibling inside G.
  list.ActNewGroup->trigger();
  Select({Node(5)});
  list.ActNewGroup->trigger();
  EXPECT_EQ(Shape(list.Tree()), "G(D5, Nowa grupa), D9, Nowa grupa");
  list.ActNewSubgroup->trigger();  // a device has no subgroups
  EXPECT_EQ(Shape(list.Tree()), "G(D5, Nowa grupa), D9, Nowa grupa");

  // Two groups have the same text here, so the one at the top level is taken by its index.
  QTreeWidgetItem* top = list.Tree()->topLevelItem(2);
  EXPECT_EQ(Picture(top), 7);
  Select({top});
  list.ActNewSubgroup->trigger();
  EXPECT_EQ(Shape(list.Tree()), "G(D5, Nowa grupa), D9, Nowa grupa(Nowa grupa)");
  EXPECT_TRUE(top->isExpanded());
  // The parent is opened to show the new subgroup and drawn as expanded at once; the empty
  // subgroup itself is closed.
  EXPECT_EQ(Picture(top), 10);
  EXPECT_EQ(Picture(top->child(0)), 7);

  LogIn(1);
  Select({});
  list.ActNewGroup->trigger();
  EXPECT_EQ(list.Tree()->topLevelItemCount(), 3) << "adding needs rights 2";
}

TEST_F(DeviceTree, DeleteRemovesTheDevicesFromTheControllerWithoutAsking) {
  Load(Section(0, -1, "G") + Section(1, 0, "D5", 5) + Section(2, 0, "S") + Section(3, 2, "D7", 7) +
       Section(4, -1, "D9", 9) + Section(5, -1, "D11", 11));
  LogIn(2);
  Select({Named("G"), Node(9)});
  rig.Session.Rights = 1;  // logged out since the menu was last validated
  // Rights were changed without validating the menu, so the entry is still enabled. The action has
  // to check the rights itself when it runs.
  list.ActDelete->trigger();
  EXPECT_EQ(rig.Controller->DeviceCount(), 4) << "deleting needs rights 2";

  LogIn(2);
  list.ActDelete->trigger();
  // G takes D5, S and D7 with it; D9 was selected by itself. D11 is all that is left, in the tree
  // and in the controller.
  EXPECT_EQ(Shape(list.Tree()), "D11");
  ASSERT_EQ(rig.Controller->DeviceCount(), 1);
  EXPECT_EQ(rig.Controller->Device(0)->Address, 11);
  EXPECT_TRUE(rig.Prompts.Questions.isEmpty());
  for (int i = 0; i < rig.Controller->QueueLength(); ++i)
    EXPECT_EQ(rig.Controller->Queued(i).Addr, 11) << "requests of deleted devices are dropped";
}

TEST_F(DeviceTree, NodeGoesWithItsDevice) {
  Load(Section(0, -1, "G") + Section(1, 0, "D5", 5) + Section(2, -1, "D9", 9));
  // Here the removal starts at the controller and the tree has to follow, or the node would point
  // to a deleted device. The group stays although it is now empty.
  rig.Controller->RemoveDevice(Device(5));
  EXPECT_EQ(Shape(list.Tree()), "G, D9");
  // Destroying the controller removes its remaining devices, and the list outlives it.
  rig.Controller.reset();
  EXPECT_EQ(Shape(list.Tree()), "G");
}

TEST_F(DeviceTree, ResetInAGroupResetsOnlyDevicesInAlarm) {
  Load(Section(0, -1, "G") + Section(1, 0, "D5", 5) + Section(2, 0, "D7", 7) + Section(3, 0, "S") +
       Section(4, 3, "D9", 9) + Section(5, -1, "D11", 11));
  LogIn(1);
  Device(5)->Sample.AlarmWord = 0x1;
  Device(9)->Sample.AlarmWord = 0x200;
  while (rig.Controller->QueueLength() > 0) rig.Controller->RemoveCommand(0);

  Select({Named("G")});
  list.ActResetAllAlarms->trigger();
  // D5 and D9, the latter inside the subgroup S, have an alarm. D7 has none and costs neither a
  // password nor a command.
  EXPECT_EQ(rig.Session.Confirmations, 2) << "the password once per device";
  ASSERT_EQ(rig.Controller->QueueLength(), 2);
  EXPECT_EQ(rig.Controller->Queued(0).Cmd, fnWriteAlarmWord);
  EXPECT_EQ(rig.Controller->Queued(0).Addr, 5);
  // The reset writes zero to the alarm word: the last four data bytes are its new value.
  EXPECT_EQ(rig.Controller->Queued(0).Data.right(4), QByteArray(4, '\0'));
  EXPECT_EQ(rig.Controller->Queued(1).Cmd, fnWriteAlarmWord);
  EXPECT_EQ(rig.Controller->Queued(1).Addr, 9);

  Select({Node(11)});
  list.ActResetAllAlarms->trigger();
  ASSERT_EQ(rig.Controller->QueueLength(), 3);
  EXPECT_EQ(rig.Controller->Queued(2).Addr, 11) << "a selected device is reset anyway";
}

TEST_F(DeviceTree, HintDescribesTheDevice) {
  // The seven counts are all different, so a hint that mixes two of them up fails: InE 3 is the
  // digital, InB 1 the resistive and InX 2 the analog inputs; OutQ 5, OutD 6, OutP 7 and OutY 4
  // follow in that order.
  Load(Section(0, -1, "G") +
       "[1]\r\nParent=-1\r\nName=D5\r\nAddress=5\r\nDeviceID=23\r\nInB=1\r\nInX=2\r\nInE=3\r\n"
       "OutY=4\r\nOutQ=5\r\nOutD=6\r\nOutP=7\r\n" +
       Section(2, -1, "D6", 6, -1) + Section(3, -1, "D7", 7, 0));
  const QString known = QString::fromUtf8(
      "Model : 23\r\nAdres : 5\r\n\r\nWejścia\r\n - Cyfrowe : 3\r\n - Rezystancyjne : 1\r\n"
      " - Analogowe : 2\r\nWyjscia\r\n - Przekaźnikowe : 5\r\n - Triakowe : 6\r\n"
      " - Modulowane : 7\r\n - Analogowe : 4\r\n");
  // Model -1 and model 0 both count as not known, and the counts in the file are then left out of
  // the hint.
  const QString unknown = QString::fromUtf8("Nieznane urządzenie - brak komunikacji");
  const struct {
    const char* name;
    QTreeWidgetItem* node;
    QString hint;
  } cases[] = {
      {"known model", Node(5), known},
      {"model not known", Node(6), unknown},
      {"model 0", Node(7), unknown},
      {"group", Named("G"), QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.node->data(0, Qt::ToolTipRole).toString(), c.hint);
  }

  ShowWindow();
  QWidget* viewport = list.Tree()->viewport();
  const QPoint pos = Center(Node(5));
  QHelpEvent help(QEvent::ToolTip, pos, viewport->mapToGlobal(pos));
  // Sends the help event a resting mouse would cause, which checks that the text also gets from
  // the node to the screen.
  QApplication::sendEvent(viewport, &help);
  EXPECT_EQ(QToolTip::text(), known);
  QToolTip::hideText();
}

TEST_F(DeviceTree, ExportTellsWhetherThereWereSamples) {
  const QString elsewhere = rig.Home.Path("elsewhere/six.irm");
  Load(Section(0, -1, "D5", 5) + Section(1, -1, "D6", 6) + "MonFile=" + elsewhere.toUtf8() +
       "\r\n");
  const struct {
    int address;
    const char* message;
  } cases[] = {
      {5, "Wyeksportowano próbki do pliku!"},
      {6, "Brak pliku z próbkami. Wyeksportowanie nie powiodło się"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    Select({Node(c.address)});
    list.ActExportSamplesToXlsForm->trigger();
    // Stops the test here if there was no message, since taking the last entry of an empty list is
    // not allowed.
    ASSERT_FALSE(rig.Prompts.Infos.isEmpty());
    EXPECT_EQ(rig.Prompts.Infos.takeLast(), QString::fromUtf8(c.message));
  }
  // The export is named after the address and lies in the sample folder.
  QFile csv(rig.Controller->SampleFolder + "device_5.csv");
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  EXPECT_TRUE(csv.readAll().startsWith("Czas\t"));

  // An export the disk refuses is an error, not a missing sample file.
  QFile::remove(rig.Controller->SampleFolder + "device_6.csv");  // the empty export of above
  // A directory with the name of the export file keeps it from being opened for writing, which
  // makes the export fail on any system.
  QDir().mkpath(rig.Controller->SampleFolder + "device_6.csv");
  Select({Node(6)});
  list.ActExportSamplesToXlsForm->trigger();
  ASSERT_FALSE(rig.Prompts.Errors.isEmpty());
  EXPECT_TRUE(rig.Prompts.Errors.last().startsWith(
      QString::fromUtf8("Wyeksportowanie nie powiodło się: ")));
}

TEST_F(DeviceTree, WindowRefusesToClose) {
  ShowWindow();
  // close() gives false when the window turns the close event down.
  EXPECT_FALSE(list.close());
  EXPECT_TRUE(list.isVisible());
  EXPECT_EQ(list.objectName(), "TFDeviceList");
  EXPECT_EQ(list.Tree()->objectName(), "TVDevices");
  EXPECT_EQ(list.windowTitle(), QString::fromUtf8("Urządzenia"));
}

// While a device's sample file is read whole off the window's thread its node is in italics and
// its hint says so; both go back when the check ends.
TEST_F(DeviceTree, NodeShowsItsSampleFileBeingChecked) {  // #27
  // With 0 here the four records below are already enough for the check to run off the window's
  // thread.
  rig.Controller->SyncCheckRecords = 0;
  QByteArray bytes(4 * int(sizeof(TSampleRecord)), 0);
  auto* records = reinterpret_cast<TSampleRecord*>(bytes.data());
  // The third time is earlier than the second, so the file has to be sorted and written again, and
  // that write is where the gate can hold it.
  const TDateTime times[] = {46000.1, 46000.3, 46000.2, 46000.4};  // one out of order
  for (int i = 0; i < 4; ++i) records[i].SampleTime = times[i];
  rig.Home.WriteFile("Monitoring/device_5.irm", bytes);
  const QString line = QString::fromUtf8("Trwa sprawdzanie pliku próbek...");
  // Must exist before Load, because loading the device starts the check.
  testing::GatedSync gate;
  Load(Section(0, -1, "D5", 5));
  // Keeps handling messages while it waits, for at most 10000 ms. From here until the gate opens
  // the check cannot finish, so the state can be looked at without a race.
  ASSERT_TRUE(PumpUntil([&] { return gate.Holding(); }, 10000)) << "the sort is under way";
  ASSERT_EQ(Device(5)->FileState, fsChecking);
  EXPECT_TRUE(Node(5)->font(0).italic());
  // The line is added after the usual text of the hint, which stays readable meanwhile.
  EXPECT_TRUE(Node(5)->data(0, Qt::ToolTipRole).toString().endsWith("\r\n" + line));

  gate.Open();
  // The end of the check reaches the device and its node through the message loop, so it has to be
  // pumped again before the font and hint are compared.
  ASSERT_TRUE(PumpUntil([&] { return Device(5)->FileState == fsIdle; }, 10000));
  EXPECT_FALSE(Node(5)->font(0).italic());
  EXPECT_FALSE(Node(5)->data(0, Qt::ToolTipRole).toString().contains(line));
}

}  // namespace
}  // namespace scopera
