// The link's diagnostic windows: the controller error log and its err.log, the Ethernet log,
// the command stack, the HDD monitor, the service information and the about window.

#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTime>
#include <QTimer>

#include "devices/device.h"
#include "diagnostics/about_window.h"
#include "diagnostics/cmd_stack.h"
#include "diagnostics/controller_log.h"
#include "diagnostics/eth_log.h"
#include "diagnostics/hdd_monitor.h"
#include "diagnostics/service_info.h"
#include "platform/date_time.h"
#include "platform/program_folder.h"
#include "support/answers.h"
#include "support/link_rig.h"
#include "support/temp_home.h"

namespace scopera {
namespace {

using testing::LinkRig;
using testing::TempHome;

// Closes a session line: tests expect "Session ", the date text, then this tail. The leading space
// belongs to it.
const QString kSessionTail = " -------------------------------";

// The lines of a document, without the empty block after the last line break.
QStringList Lines(const QTextDocument* document) {
  // toPlainText puts "\n" between blocks, so text that ends in a line break splits into one empty
  // string too many. Only that one is dropped: "a\n\n" gives "a" and "", so a blank line written
  // on purpose still counts. An empty document gives an empty list.
  QStringList lines = document->toPlainText().split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// Each run of text in the document with its colour.
std::vector<std::pair<QString, QColor>> Runs(const QTextDocument* document) {
  // A fragment is a stretch of one format inside one block, so neighbouring parts of the same
  // colour come back as a single run, and an empty block adds no run.
  std::vector<std::pair<QString, QColor>> runs;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      runs.emplace_back(it.fragment().text(), it.fragment().charFormat().foreground().color());
  return runs;
}

QStringList ListLines(const QListWidget* list) {
  QStringList lines;
  for (int i = 0; i < list->count(); ++i) lines.append(list->item(i)->text());
  return lines;
}

class DiagnosticsTest : public ::testing::Test {
 protected:
  // The default locale holds for the whole process, so TearDown has to set it back to C or the
  // tests that run afterwards would inherit the Polish one.
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland)); }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// ---- controller error log ----------------------------------------------------------------

using DiagnosticsControllerLog = DiagnosticsTest;

TEST_F(DiagnosticsControllerLog, WithoutErrLogTheRunStartsWithItsSessionLine) {
  // Declared before the log so that it is destroyed after it: a log that was not closed still
  // writes err.log from its destructor and needs the folder until then.
  TempHome home;
  // The log reads the clock itself, so the time is taken on both sides of the constructor. If the
  // text changes in between, one of the two still matches.
  const QString before = DateTimeText(QDateTime::currentDateTime());
  TFControllerLog log;
  const QString after = DateTimeText(QDateTime::currentDateTime());
  const QStringList lines = Lines(log.RELog->document());
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0] == "Session " + before + kSessionTail ||
              lines[0] == "Session " + after + kSessionTail)
      << lines[0].toStdString();
  EXPECT_EQ(log.windowTitle(), "Controler Log");
  EXPECT_TRUE(log.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(log.RELog->isReadOnly());
}

// The byte literal is broken before "d" because a hex escape swallows every hex digit that
// follows: "\xB9d" would be read as one number instead of the byte 0xB9 and a letter.
TEST_F(DiagnosticsControllerLog, LoadsErrLogInCodePage1250AndAddsItsSession) {
  TempHome home;
  // "błąd" in code page 1250: ł 0xB3, ą 0xB9.
  const QByteArray old =
      "Stary wpis: b\xB3\xB9"
      "d\r\nDruga linia\r\n";
  home.WriteFile("Library/err.log", old);
  TFControllerLog log;
  const QStringList lines = Lines(log.RELog->document());
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], QString::fromUtf8("Stary wpis: błąd"));
  EXPECT_EQ(lines[1], "Druga linia");
  EXPECT_TRUE(lines[2].startsWith("Session ") && lines[2].endsWith(kSessionTail));

  // Closing is what writes the file here, so it has to come before the read; the log object itself
  // is still alive.
  log.close();
  const QByteArray saved = home.ReadFile("Library/err.log");
  EXPECT_TRUE(saved.startsWith(old)) << "the old text goes back byte for byte";
  // Whatever follows the loaded bytes must begin with this run's session line, with no extra line
  // break in between, because the old text already ended in one.
  EXPECT_TRUE(saved.mid(old.size()).startsWith("Session "));
}

TEST_F(DiagnosticsControllerLog, UnfinishedLastLineOfErrLogKeepsTheSessionOnItsOwnLine) {
  TempHome home;
  // Without a closing line break, a session line simply added to the end would give the single
  // line "no line endSession ...". Two lines show that the log put the break in first.
  home.WriteFile("Library/err.log", "no line end");
  TFControllerLog log;
  const QStringList lines = Lines(log.RELog->document());
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], "no line end");
  EXPECT_TRUE(lines[1].startsWith("Session "));
}

TEST_F(DiagnosticsControllerLog, TwoRunsLeaveTwoSessionLinesInErrLog) {
  TempHome home;
  {
    // Each run gets its own scope, so the first has saved and is gone before the second one loads
    // err.log.
    TFControllerLog first;
    first.Append("12:00:00 Error : \r\n", clRed);
    first.show();
    first.close();
    EXPECT_FALSE(first.isVisible()) << "closing hides the window";
  }
  {
    // This window is never shown, yet its session line must be in the file once the scope ends.
    TFControllerLog second;
    second.close();
  }
  const QByteArray saved = home.ReadFile("Library/err.log");
  // Splitting at "\n" leaves "\r" on the end of each line and one empty element after the last
  // break. The file therefore gives four elements: session, error, session and the empty one,
  // which the loop leaves out.
  const QList<QByteArray> lines = saved.split('\n');
  ASSERT_TRUE(saved.endsWith("\r\n"));
  int sessions = 0;
  for (const QByteArray& line : lines.mid(0, lines.size() - 1)) {
    EXPECT_TRUE(line.endsWith('\r')) << "every line ends with CR LF";
    if (line.startsWith("Session ")) ++sessions;
  }
  EXPECT_EQ(sessions, 2);
  ASSERT_EQ(lines.size(), 4);
  EXPECT_TRUE(lines[0].startsWith("Session "));
  EXPECT_EQ(lines[1], "12:00:00 Error : \r");
  EXPECT_TRUE(lines[2].startsWith("Session "));
}

TEST_F(DiagnosticsControllerLog, DestroyedWithoutClosingStillSavesTheRun) {
  TempHome home;
  {
    // No close() here: the scope ends with the text still only in memory, so the destructor has to
    // do the saving.
    TFControllerLog log;
    log.Append("lost link\r\n", clRed);
  }
  const QByteArray saved = home.ReadFile("Library/err.log");
  EXPECT_TRUE(saved.startsWith("Session "));
  EXPECT_TRUE(saved.endsWith("\r\nlost link\r\n"));
}

TEST_F(DiagnosticsControllerLog, AppendedPartsKeepTheirColours) {
  TempHome home;
  // The last case has a different value in each byte, so swapped channels would show: 0x00123456
  // has blue 0x12, green 0x34 and red 0x56.
  struct Case {
    const char* text;
    TColor colour;
    QColor expected;  // the colour word is 0x00BBGGRR
  } cases[] = {
      {"red", clRed, QColor(255, 0, 0)},
      {"green", clGreen, QColor(0, 128, 0)},
      {"olive", clOlive, QColor(128, 128, 0)},
      {"black", clBlack, QColor(0, 0, 0)},
      {"bytes", 0x00123456, QColor(0x56, 0x34, 0x12)},
  };
  TFControllerLog log;
  // The parts carry no line breaks, so they all land in one block. They stay separate runs only
  // because neighbours differ in colour; two equal colours side by side would merge and the search
  // by text below would miss both.
  for (const Case& c : cases) log.Append(c.text, c.colour);
  const auto runs = Runs(log.RELog->document());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto it = std::find_if(runs.begin(), runs.end(),
                           [&](const auto& run) { return run.first == c.text; });
    // Stops the test before the iterator is used, since a part that was not found leaves it at
    // end().
    ASSERT_NE(it, runs.end());
    EXPECT_EQ(it->second, c.expected);
  }
  EXPECT_EQ(Lines(log.RELog->document()).last(), "redgreenoliveblackbytes")
      << "parts follow each other at the end, on the line after the session";
}

TEST_F(DiagnosticsControllerLog, ControllerReportsLandAtTheEndInRed) {
  LinkRig rig;
  TFControllerLog log;
  rig.Controller->ErrorLog = &log;
  rig.Controller->LogError("Brak dysku");
  const QStringList lines = Lines(log.RELog->document());
  // One line is the session line from the constructor, the other is the report. The check on the
  // second looks only at its end, so what the controller puts before the message is left open.
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[1].endsWith(" Brak dysku")) << lines[1].toStdString();
  EXPECT_EQ(Runs(log.RELog->document()).back().second, QColor(255, 0, 0));
}

// ---- Ethernet log ------------------------------------------------------------------------

using DiagnosticsEthLog = DiagnosticsTest;

TEST_F(DiagnosticsEthLog, LogClientWritesTimeCodeAndTextInGreen) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {0, "NOP"},
      {3, "Active = True"},
      {-1, "TXs (12)"},
      {10054, "50% %1 %2"},  // placeholders in the text stay as they are
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new log for each case, so that the whole document is just the one line under test.
    TFEthLog log;
    TEthLog& view = log;
    const QString before = LongTimeText(QTime::currentTime());
    view.LogClient(c.code, c.text);
    const QString after = LongTimeText(QTime::currentTime());
    // Only the code goes through arg(); the text is joined on afterwards, so its own "%1" is not
    // taken for a placeholder. The last case gives " : (10054) 50% %1 %2" and a line break.
    const QString tail = QString(" : (%1) ").arg(c.code) + c.text + "\n";
    const QString text = log.RE1->toPlainText();
    EXPECT_TRUE(text == before + tail || text == after + tail) << text.toStdString();
    for (const auto& run : Runs(log.RE1->document())) EXPECT_EQ(run.second, QColor(0, 128, 0));
  }
}

TEST_F(DiagnosticsEthLog, ClientLinesStartWithTheTimeOfDay) {
  TFEthLog log;
  log.LogClient(1, "x");
  // The separator is a colon with a space on each side, so the cut falls after the whole time and
  // not at the colons inside it. fromString gives an invalid time if the rest does not fit the
  // pattern exactly.
  EXPECT_TRUE(QTime::fromString(log.RE1->toPlainText().section(" : ", 0, 0), "HH:mm:ss").isValid())
      << log.RE1->toPlainText().toStdString();
}

TEST_F(DiagnosticsEthLog, AppendLineEndsEachTextWithALineBreak) {
  TFEthLog log;
  TEthLog& view = log;
  // CR LF inside a text has to become one line break: no "\r" may stay behind and no blank line
  // may appear between the two parts.
  view.AppendLine("Ctrl RX\r\n time = 12:00:01.005", clBlack);
  view.AppendLine(" Incorrect", clRed);
  // An empty text still takes up a line of its own, which is the "" in the expected list.
  view.AppendLine("", clBlack);
  view.AppendLine("Srv Host : 10.0.0.7", clOlive);
  EXPECT_EQ(Lines(log.RE1->document()), (QStringList{"Ctrl RX", " time = 12:00:01.005",
                                                     " Incorrect", "", "Srv Host : 10.0.0.7"}));
  EXPECT_FALSE(log.RE1->toPlainText().contains('\r'));
  EXPECT_TRUE(log.RE1->toPlainText().endsWith("10.0.0.7\n"));
  const auto runs = Runs(log.RE1->document());
  // Gives an invalid colour when no run has exactly this text, which equals none of the expected
  // colours, so a missing line fails the check as well.
  auto colourOf = [&](const QString& text) {
    for (const auto& run : runs)
      if (run.first == text) return run.second;
    return QColor();
  };
  EXPECT_EQ(colourOf(" Incorrect"), QColor(255, 0, 0));
  EXPECT_EQ(colourOf("Srv Host : 10.0.0.7"), QColor(128, 128, 0));
}

TEST_F(DiagnosticsEthLog, KeepsOnlyTheNewestLines) {
  TFEthLog log;
  const int total = TFEthLog::kMaxLines + 250;
  for (int i = 1; i <= total; ++i) log.AppendLine(QString("NOP %1").arg(i), clBlack);
  QStringList lines = Lines(log.RE1->document());
  ASSERT_EQ(lines.size(), TFEthLog::kMaxLines);
  EXPECT_EQ(lines.first(), QString("NOP %1").arg(total - TFEthLog::kMaxLines + 1));
  EXPECT_EQ(lines.last(), QString("NOP %1").arg(total));

  // Multi-line texts count line by line.
  log.AppendLine("Ctrl RX\r\n len  = 7b\r\n data = \":01\"", clBlack);
  lines = Lines(log.RE1->document());
  ASSERT_EQ(lines.size(), TFEthLog::kMaxLines);
  // The text added three lines, so three more old ones went and the first moved from "NOP 251" to
  // "NOP 254". Counting the text as one entry would leave the list two lines too long.
  EXPECT_EQ(lines.first(), QString("NOP %1").arg(total - TFEthLog::kMaxLines + 4));
  EXPECT_EQ(lines.last(), " data = \":01\"");
}

TEST_F(DiagnosticsEthLog, ClearEmptiesTheLogAndTheCapStillHolds) {
  TFEthLog log;
  log.AppendLine("TXs (3)", clGreen);
  QAction* clear = nullptr;
  // The action is looked up by its caption and triggered directly, so no menu has to open during
  // the test.
  for (QAction* action : log.PopupMenu1->actions())
    if (action->text() == "Clear") clear = action;
  ASSERT_NE(clear, nullptr) << "the context menu offers \"Clear\"";
  EXPECT_EQ(log.RE1->contextMenuPolicy(), Qt::CustomContextMenu);
  clear->trigger();
  EXPECT_TRUE(log.RE1->toPlainText().isEmpty());

  // Ten lines more than fit, so 1 to 10 go and "11" comes first. A count left over from the line
  // before the clear would drop one too many and start at "12".
  for (int i = 1; i <= TFEthLog::kMaxLines + 10; ++i) log.AppendLine(QString::number(i), clBlack);
  const QStringList lines = Lines(log.RE1->document());
  EXPECT_EQ(lines.size(), TFEthLog::kMaxLines);
  EXPECT_EQ(lines.first(), "11");
}

TEST_F(DiagnosticsEthLog, CaptionFollowsTheClientAndVisibilityTheWindow) {
  TFEthLog log;
  EXPECT_EQ(log.windowTitle(), "Ethernet Log");
  EXPECT_TRUE(log.windowFlags() & Qt::WindowStaysOnTopHint);
  // Visibility is asked through the const interface, the view of the window that code knowing only
  // TEthLog has.
  const TEthLog& view = log;
  EXPECT_FALSE(view.IsVisible()) << "created hidden";
  log.SetClientActive(true);
  EXPECT_EQ(log.windowTitle(), "ETH Client : Aktywny");
  log.SetClientActive(false);
  EXPECT_EQ(log.windowTitle(), "ETH Client : Nieaktywny");
  log.show();
  EXPECT_TRUE(view.IsVisible());
  log.close();
  EXPECT_FALSE(view.IsVisible());
}

// ---- command stack -----------------------------------------------------------------------

class DiagnosticsCmdStack : public DiagnosticsTest {
 protected:
  // Builds the expected lines from the controller's own queue, in order. Comparing with it proves
  // that the list matches the queue; the literal lines in the tests are what pin down the format
  // itself.
  QStringList QueueLines() const {
    QStringList lines;
    for (int i = 0; i < rig.Controller->QueueLength(); ++i) {
      const TKVRCommand& c = rig.Controller->Queued(i);
      lines.append(QString("Addr%1|Cmd%2|Len%3").arg(c.Addr).arg(c.Cmd).arg(c.Data.size()));
    }
    return lines;
  }
  // As a fixture member the rig outlives a window created in a test body, so the controller still
  // exists when that window detaches from it.
  LinkRig rig;
};

TEST_F(DiagnosticsCmdStack, OpenedWithRequestsQueuedShowsThemAllAtOnce) {
  // Both requests are queued before the window exists, so no change notice can bring them in:
  // show() has to copy the queue as it stands.
  rig.Controller->QueueIdentify(7);
  rig.Controller->QueueIdentify(8);
  TFCmdStack stack(*rig.Controller);
  EXPECT_EQ(stack.objectName(), "TFCmdStack");
  EXPECT_EQ(stack.windowTitle(), "CmdStack");
  EXPECT_EQ(stack.LBCmdStack->count(), 0) << "nothing is mirrored before the window is shown";
  stack.show();
  EXPECT_EQ(ListLines(stack.LBCmdStack), (QStringList{"Addr7|Cmd65|Len0", "Addr8|Cmd65|Len0"}));
  stack.close();
}

TEST_F(DiagnosticsCmdStack, FollowsTheQueueWhileShown) {
  TFCmdStack stack(*rig.Controller);
  stack.show();
  TKVRDevice* device = rig.Controller->AddDevice(5);
  device->Model = 23;
  device->SetRegisterCounts(4, 2, 6, 4, 2, 1, 2);
  rig.Controller->QueueIdentify(7);
  rig.Controller->QueuePollPass();
  rig.Controller->QueueIdentify(9);
  // Two of the eleven are the identify requests at the ends, so the poll pass queued nine. Item 1
  // is then the first of the poll requests.
  ASSERT_EQ(rig.Controller->QueueLength(), 11);
  EXPECT_EQ(ListLines(stack.LBCmdStack), QueueLines());
  EXPECT_EQ(stack.LBCmdStack->item(1)->text(), "Addr5|Cmd1|Len4");

  rig.Controller->RemoveCommand(0);
  EXPECT_EQ(stack.LBCmdStack->item(0)->text(), "Addr5|Cmd1|Len4") << "the removed line goes";
  // The index refers to the queue after the first removal. Ten entries were left, so this one
  // comes from the middle and nine remain.
  rig.Controller->RemoveCommand(4);
  EXPECT_EQ(ListLines(stack.LBCmdStack), QueueLines()) << "a line from the middle";
  EXPECT_EQ(stack.LBCmdStack->count(), 9);
  stack.close();
}

TEST_F(DiagnosticsCmdStack, ListOutOfStepIsRebuiltOnTheNextChange) {
  TFCmdStack stack(*rig.Controller);
  stack.show();
  for (int address : {1, 2, 3}) rig.Controller->QueueIdentify(address);
  // takeItem hands the item over to the caller, hence the delete. Taking two leaves the list with
  // one line against three queued requests.
  delete stack.LBCmdStack->takeItem(0);
  delete stack.LBCmdStack->takeItem(0);
  rig.Controller->QueueIdentify(4);
  EXPECT_EQ(ListLines(stack.LBCmdStack), (QStringList{"Addr1|Cmd65|Len0", "Addr2|Cmd65|Len0",
                                                      "Addr3|Cmd65|Len0", "Addr4|Cmd65|Len0"}));
  // Now the list has a line too many. Removing just the matching row would leave "stray" at the
  // end, so the comparison passes only if the list is built again from the queue.
  stack.LBCmdStack->addItem("stray");
  rig.Controller->RemoveCommand(0);
  EXPECT_EQ(ListLines(stack.LBCmdStack), QueueLines());
  stack.close();
}

TEST_F(DiagnosticsCmdStack, StrayCountShowsUnderTheQueue) {  // #13
  TKVRCommand stray = testing::Answer(5, 3, {4, 0x05, 0, 0, 1});
  // The check byte is added to the data before encoding, so both injections below send the same
  // complete frame.
  AppendLrc(stray);
  rig.Controller->Connect();
  // Stopped after connecting, so that no timed poll sends a request during the test for which the
  // injected frame could pass as the answer.
  rig.Controller->PollTimer.stop();
  rig.Port->Inject(EncodeFrame(stray));  // nothing is awaited: a stray answer
  ASSERT_EQ(rig.Controller->StrayCount(), 1);

  TFCmdStack stack(*rig.Controller);
  stack.show();
  // The window was created after the first stray answer, so this count must be read from the
  // controller on opening. The second injection then checks the update while it is shown.
  EXPECT_EQ(stack.L_Stray->text(), "Stray answers: 1") << "the count so far, at once";
  rig.Port->Inject(EncodeFrame(stray));
  EXPECT_EQ(stack.L_Stray->text(), "Stray answers: 2");
  EXPECT_GE(stack.L_Stray->geometry().top(), stack.LBCmdStack->geometry().bottom());
  stack.close();
}

TEST_F(DiagnosticsCmdStack, ClosedWindowIsNoLongerWrittenTo) {
  TFCmdStack stack(*rig.Controller);
  stack.show();
  rig.Controller->QueueIdentify(7);
  stack.close();
  rig.Controller->QueueIdentify(8);
  rig.Controller->RemoveCommand(0);
  // The queue now holds only address 8, but the closed window keeps its last contents, address 7:
  // closing neither clears the list nor leaves it connected.
  EXPECT_EQ(ListLines(stack.LBCmdStack), QStringList{"Addr7|Cmd65|Len0"});

  stack.show();
  // One line, not two: showing the window replaces the old contents instead of adding to them.
  EXPECT_EQ(ListLines(stack.LBCmdStack), QStringList{"Addr8|Cmd65|Len0"})
      << "shown again, it mirrors again";
  stack.close();
}

TEST_F(DiagnosticsCmdStack, ClosingItsFrameFreesItAndDetachesTheController) {
  QMdiArea area;
  area.resize(600, 400);
  area.show();
  // The pointer turns null when the window is destroyed, which lets the test see the deletion
  // without touching freed memory.
  QPointer<TFCmdStack> stack = new TFCmdStack(*rig.Controller);
  // The area wraps the window in a frame that becomes its parent, so deleting the frame deletes
  // the window too.
  QMdiSubWindow* frame = area.addSubWindow(stack);
  frame->setAttribute(Qt::WA_DeleteOnClose);
  frame->show();
  rig.Controller->QueueIdentify(7);
  ASSERT_EQ(stack->LBCmdStack->count(), 1);
  frame->close();
  // Delete on close only posts a deletion. No event loop runs here, so the posted deletions have
  // to be carried out explicitly.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(stack.isNull()) << "the frame frees the window";
  // The controller must not reach into the freed list.
  rig.Controller->QueueIdentify(8);
  rig.Controller->RemoveCommand(0);
  EXPECT_EQ(rig.Controller->QueueLength(), 1);
}

TEST_F(DiagnosticsCmdStack, ClosingWaitsWhileTheQueueIsBeingChanged) {
  TFCmdStack stack(*rig.Controller);
  stack.show();
  rig.Controller->Busy = true;
  bool released = false;
  // The timer can fire only if close() handles events while it waits. Returning at once would
  // leave released false, and blocking without handling events would never let Busy drop.
  QTimer::singleShot(50, [&] {
    released = true;
    rig.Controller->Busy = false;
  });
  stack.close();
  EXPECT_TRUE(released) << "close returned while the queue was still being changed";
  EXPECT_FALSE(stack.isVisible());
  rig.Controller->QueueIdentify(3);
  // The request queued after closing is in the controller but must not reach the list, which was
  // empty when the window closed.
  EXPECT_EQ(stack.LBCmdStack->count(), 0) << "detached after the wait";
}

TEST_F(DiagnosticsCmdStack, FreedWithoutClosingDetachesToo) {
  {
    // Destroyed while still shown and never closed, so the destructor alone has to detach it.
    // Otherwise the request queued below would be passed on to a window that is gone.
    TFCmdStack stack(*rig.Controller);
    stack.show();
  }
  rig.Controller->QueueIdentify(3);
  EXPECT_EQ(rig.Controller->QueueLength(), 1);
}

// ---- HDD monitor -------------------------------------------------------------------------

using DiagnosticsHdd = DiagnosticsTest;

TEST_F(DiagnosticsHdd, ShowsWhatTheSampleFilesDo) {
  LinkRig rig;
  TFHDD hdd;
  rig.Controller->StorageMonitor = &hdd;
  TKVRDevice* device = rig.Controller->AddDevice(5);
  device->OpenSampleFile(MonitoringDir() + "device_5.irm");
  for (int t = 1; t <= 2; ++t) {
    device->Sample.SampleTime = t;
    // Put back to 0 before each append, so that both start from the same save time.
    device->NextSaveTime = 0;
    device->AppendSample();
  }
  EXPECT_EQ(ListLines(hdd.LB_HDD), (QStringList{"First Rec => 0", "Writing 1"}))
      << "each append clears the list and writes its two lines";

  // Each search trims the list to 50 lines, oldest first, then adds its own.
  for (int i = 0; i < 60; ++i) device->ReadSamplesByTime(0, 10, 1);
  const QStringList lines = ListLines(hdd.LB_HDD);
  EXPECT_EQ(lines.size(), 51);
  const QRegularExpression search("^\\d+ element\\(s\\) has been found in \\d+ iteration\\(s\\)$");
  for (const QString& line : lines)
    EXPECT_TRUE(search.match(line).hasMatch()) << "the oldest lines went: " << line.toStdString();
}

TEST_F(DiagnosticsHdd, StorageMonitorCalls) {
  TFHDD hdd;
  TStorageMonitor& monitor = hdd;
  EXPECT_EQ(hdd.windowTitle(), "HDD Monitor");
  EXPECT_TRUE(hdd.windowFlags() & Qt::WindowStaysOnTopHint);
  monitor.RemoveFirst();  // an empty list stays empty
  for (const char* line : {"a", "b", "c"}) monitor.AddLine(line);
  EXPECT_EQ(monitor.LineCount(), 3);
  // Takes the line at the top, the oldest, so "b" and "c" stay in their order.
  monitor.RemoveFirst();
  EXPECT_EQ(ListLines(hdd.LB_HDD), (QStringList{"b", "c"}));
  monitor.Clear();
  EXPECT_EQ(monitor.LineCount(), 0);
}

TEST_F(DiagnosticsHdd, ListIsInAFixedPitchFont) {
  TFHDD hdd;
  EXPECT_EQ(hdd.LB_HDD->font().family(), "Lucida Console");
  // The font's own family is only the requested name, while QFontInfo describes the font really in
  // use. Where Lucida Console is not installed, the substitute must still have a fixed pitch.
  EXPECT_TRUE(QFontInfo(hdd.LB_HDD->font()).fixedPitch())
      << QFontInfo(hdd.LB_HDD->font()).family().toStdString();
}

// ---- service information -----------------------------------------------------------------

using Rows = TFServiceInfo::TRows;
using DiagnosticsServiceInfo = DiagnosticsTest;

// The order matters: the tests below reach these rows by number, such as 1 for "Adres", 3 for
// "Telefon alarmowy" and 4 for "Wykonawca".
const Rows kDesignRows = {
    {"Firma", ""}, {"Adres", ""}, {"Telefon", ""}, {"Telefon alarmowy", ""}, {"Wykonawca", ""}};

// Column 0 holds the name and column 1 the value. The cell must have an item, because item() gives
// null for an empty cell.
bool ValueEditable(const TFServiceInfo& window, int row) {
  return window.VLEService->item(row, 1)->flags() & Qt::ItemIsEditable;
}

TEST_F(DiagnosticsServiceInfo, WithoutDataDsiTheDesignRowsStay) {
  TempHome home;
  TFServiceInfo window;
  window.show();
  EXPECT_EQ(window.windowTitle(), "Serwis");
  EXPECT_EQ(window.VLEService->columnCount(), 2);
  EXPECT_EQ(window.Rows(), kDesignRows);
  window.close();
  EXPECT_FALSE(window.isVisible());
  // Showing and closing the window without edit rights must not create the file either.
  EXPECT_FALSE(QFile::exists(TFServiceInfo::FilePath()));
}

TEST_F(DiagnosticsServiceInfo, DataDsiReplacesTheRowsOnEveryShow) {
  TempHome home;
  // "Łódź" in code page 1250: Ł 0xA3, ó 0xF3, ź 0x9F.
  home.WriteFile("Library/data.dsi",
                 "Firma=Nexoda\r\nMiasto=\xA3\xF3"
                 "d\x9F\r\nWWW=http://x/?a=1&b=2\r\n"
                 "Uwagi\r\n=bez nazwy\r\n");
  TFServiceInfo window;
  window.show();
  // Each line is divided at its first "=", so the address keeps the later ones. A line without "="
  // becomes a name with an empty value, and one that starts with it a value with an empty name.
  EXPECT_EQ(window.Rows(), (Rows{{"Firma", "Nexoda"},
                                 {"Miasto", QString::fromUtf8("Łódź")},
                                 {"WWW", "http://x/?a=1&b=2"},
                                 {"Uwagi", ""},
                                 {"", "bez nazwy"}}));
  window.close();

  // Changed while the window is closed. The single row expected next shows that the file is read
  // again and the former five rows are dropped.
  home.WriteFile("Library/data.dsi", "Telefon=112\r\n");
  window.show();
  EXPECT_EQ(window.Rows(), (Rows{{"Telefon", "112"}}));
  window.close();
}

TEST_F(DiagnosticsServiceInfo, WithoutAnAdministratorNothingIsEditableOrWritten) {
  TempHome home;
  const QByteArray original = "Firma=Nexoda\r\n";
  home.WriteFile("Library/data.dsi", original);
  TFServiceInfo window;
  window.show();
  EXPECT_FALSE(ValueEditable(window, 0));
  // setText on the item goes past the edit flag, so the table really does differ from the file.
  // Closing must decide by the edit right, not by whether something changed.
  window.VLEService->item(0, 1)->setText("changed");
  window.close();
  EXPECT_EQ(home.ReadFile("Library/data.dsi"), original);
}

TEST_F(DiagnosticsServiceInfo, AnAdministratorsValuesAreWrittenOnClose) {
  TempHome home;
  TFServiceInfo window;
  // Set before show(), so the rows filled in there must come out editable.
  window.SetEditable(true);
  window.show();
  for (int row = 0; row < window.VLEService->rowCount(); ++row) {
    EXPECT_TRUE(ValueEditable(window, row));
    EXPECT_FALSE(window.VLEService->item(row, 0)->flags() & Qt::ItemIsEditable)
        << "names are never edited";
  }
  window.VLEService->item(0, 1)->setText(QString::fromUtf8("Zakład Łódź"));
  window.VLEService->item(3, 1)->setText("600 700 800");
  window.VLEService->item(4, 1)->setText("a=b");
  window.close();
  EXPECT_FALSE(window.isVisible());
  // The rows are written in table order with CR LF, and empty values keep their "=". The letters
  // are code page 1250 bytes, ł 0xB3, Ł 0xA3, ó 0xF3 and ź 0x9F, again with the literal broken
  // before hex digits.
  EXPECT_EQ(home.ReadFile("Library/data.dsi"),
            QByteArray("Firma=Zak\xB3"
                       "ad \xA3\xF3"
                       "d\x9F\r\nAdres=\r\nTelefon=\r\n"
                       "Telefon alarmowy=600 700 800\r\nWykonawca=a=b\r\n"));

  window.show();
  EXPECT_EQ(window.Rows()[4], (QPair<QString, QString>{"Wykonawca", "a=b"}))
      << "a value with \"=\" reads back whole";
  window.close();
}

TEST_F(DiagnosticsServiceInfo, AValueStillBeingTypedIsWrittenOnClose) {
  TempHome home;
  TFServiceInfo window;
  window.SetEditable(true);
  window.show();
  // Row 1, column 1: the value of "Adres".
  const QModelIndex index = window.VLEService->model()->index(1, 1);
  window.VLEService->setCurrentIndex(index);
  window.VLEService->edit(index);
  auto* editor = qobject_cast<QLineEdit*>(window.VLEService->indexWidget(index));
  ASSERT_NE(editor, nullptr);
  // This changes only the open editor; the table item still has its old value. close() therefore
  // has to commit the editor before it writes the rows.
  editor->setText("ul. Nowa 1");
  window.close();
  // The line breaks on both sides make sure that the whole line matches, not just a part of it.
  EXPECT_TRUE(home.ReadFile("Library/data.dsi").contains("\r\nAdres=ul. Nowa 1\r\n"));
}

TEST_F(DiagnosticsServiceInfo, LoggingOutEndsEditingAndWriting) {
  TempHome home;
  TFServiceInfo window;
  window.SetEditable(true);
  window.show();
  const QModelIndex index = window.VLEService->model()->index(0, 1);
  window.VLEService->setCurrentIndex(index);
  window.VLEService->edit(index);
  auto* editor = qobject_cast<QLineEdit*>(window.VLEService->indexWidget(index));
  ASSERT_NE(editor, nullptr);
  editor->setText("typed by the administrator");
  // The right is withdrawn while an editor is open. The typed text must be thrown away and not
  // committed, so the value stays empty and closing writes no file.
  window.SetEditable(false);
  EXPECT_FALSE(ValueEditable(window, 0));
  window.close();
  EXPECT_FALSE(QFile::exists(TFServiceInfo::FilePath()));
  EXPECT_EQ(window.Rows()[0].second, "");
}

// ---- about -------------------------------------------------------------------------------

using DiagnosticsAbout = DiagnosticsTest;

TEST_F(DiagnosticsAbout, ShowsMakerAndPeripheralRequirements) {
  TFAbout about;
  EXPECT_EQ(about.windowTitle(), "Informacje o programie");
  EXPECT_TRUE(about.isModal());
  QStringList lines;
  // Labels without text are skipped, and one label may hold several lines, so the texts are split
  // into one flat list.
  for (const QLabel* label : about.findChildren<QLabel*>())
    if (!label->text().isEmpty()) lines += label->text().split('\n');
  const QStringList expected = {
      "Producent:", "Wymagania peryferyjne:", "- Regulatory KVR",
      QString::fromUtf8("- Konwerter RS232/RS485 o szybkości min 9600 bodów")};
  // Starts below the first index so that a match at 0 passes. Each later text must then be found
  // further on than the one before.
  int at = -1;
  for (const QString& text : expected) {
    SCOPED_TRACE(text.toStdString());
    const int found = lines.indexOf(text);
    ASSERT_GE(found, 0);
    EXPECT_GT(found, at) << "in this order";
    at = found;
  }
  const int producer = lines.indexOf("Producent:");
  // The index stays in range because the loop has already found "Wymagania peryferyjne:" after
  // this line.
  EXPECT_NE(lines[producer + 1], "Wymagania peryferyjne:") << "the maker's details follow";
  EXPECT_FALSE(about.Image1->pixmap().isNull());
}

TEST_F(DiagnosticsAbout, ClosingOnlyHidesIt) {
  QPointer<TFAbout> about = new TFAbout;
  about->show();
  EXPECT_TRUE(about->isVisible());
  about->close();
  // Carries out any deletion that closing might have posted. Without this, a window set to delete
  // itself would still look alive in the next check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(about.isNull());
  EXPECT_FALSE(about->isVisible());
  about->show();
  EXPECT_TRUE(about->isVisible()) << "shown again as it was";
  // The window has no parent and closing does not free it, so the test deletes it itself.
  delete about;
}

}  // namespace
}  // namespace scopera
