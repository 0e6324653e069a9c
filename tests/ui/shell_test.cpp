// The application shell under an alarm that keeps reporting and at its edges: the notification's
// timers, the recall of the window, the state stored after a close from the tray, the tool
// bars' pop-up menu, the title of message boxes, the font dialog's sizes, and the system's
// shutdown signals.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QIntValidator>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <csignal>

#include "alarms/alarm_notifier.h"
#include "kit/font_dialog.h"
#include "kit/prompts.h"
#include "kit/tray_icon.h"
#include "link/controller.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"
#include "platform/shutdown_signals.h"
#include "platform/tone_generator.h"
#include "shell/main_window.h"
#include "shell/switches.h"
#include "support/fakes.h"
#include "support/temp_home.h"
#include "ui/modal_driver.h"

namespace scopera {
namespace {

class RecordingTone : public TToneGenerator {
 public:
  void Beep(int hertz, int ms) override { Beeps.emplace_back(hertz, ms); }
  std::vector<std::pair<int, int>> Beeps;
};

// A station in a fresh program folder, started without the splash's pacing.
class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("SCOPERA_FAST_START", "1");
    cfg = std::make_unique<TIniFile>(LibraryDir() + "Main.cfg");
  }
  void TearDown() override {
    window.reset();
    qunsetenv("SCOPERA_FAST_START");
  }

  TFMain& Start() {
    window = std::make_unique<TFMain>(QStringList{});
    window->SetPrompts(&prompts);
    window->SetTone(&tone);
    window->RunStartup();
    return *window;
  }
  // Shown and laid out, as the operator sees it.
  TFMain& StartShown() {
    TFMain& main = Start();
    main.show();
    EXPECT_TRUE(
        PumpUntil([&] { return main.windowHandle() && main.windowHandle()->isExposed(); }, 5000));
    return main;
  }
  static bool IsActive(QWidget* window) {
    return PumpUntil([window] { return QApplication::activeWindow() == window; }, 5000);
  }

  testing::TempHome home;
  std::unique_ptr<TIniFile> cfg;
  testing::ScriptedPrompts prompts;
  RecordingTone tone;
  std::unique_ptr<TFMain> window;
};

// ---- the notification's timers -----------------------------------------------------------

// A device that keeps timing out reports more often than the speaker's two seconds: the burst
// and the blinking must still come.
TEST_F(Shell, SpeakerAndBlinkingKeepTheirRhythmUnderRepeatedReports) {  // #12
  TFMain& main = Start();
  TAlarmNotifier& notifier = main.Notifier();
  QTimer reports;
  reports.setInterval(500);
  QObject::connect(&reports, &QTimer::timeout, [&] { notifier.NotifyAlarm(true); });
  notifier.NotifyAlarm(true);
  reports.start();
  int colourChanges = 0;
  QColor last = notifier.LabelColour();
  const bool sounded = PumpUntil(
      [&] {
        if (notifier.LabelColour() != last) ++colourChanges;
        last = notifier.LabelColour();
        return tone.Beeps.size() >= size_t(TAlarmNotifier::kBeepsPerBurst) && colourChanges >= 2;
      },
      15000);
  reports.stop();
  EXPECT_TRUE(sounded) << tone.Beeps.size() << " beeps, " << colourChanges
                       << " colour changes while reports came every 500 ms";
  EXPECT_TRUE(notifier.Active());
}

// ---- recall of the window ----------------------------------------------------------------

TEST_F(Shell, NotificationLeavesAShownWindowWhereItIs) {  // #12
  TFMain& main = StartShown();
  QWidget editor;  // another window the operator types in
  editor.setWindowTitle("edytor");
  editor.show();
  editor.activateWindow();
  ASSERT_TRUE(IsActive(&editor));
  int activations = 0;
  struct Counter : QObject {
    int* count;
    explicit Counter(int* c) : count(c) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::WindowActivate) ++*count;
      return false;
    }
  } counter(&activations);
  main.installEventFilter(&counter);
  for (int i = 0; i < 5; ++i) {
    main.Notifier().NotifyAlarm(i % 2 == 0);  // an alarm begins, ends, begins...
    PumpMessages();
    PumpMessages();
  }
  main.removeEventFilter(&counter);
  EXPECT_EQ(QApplication::activeWindow(), &editor) << "the keyboard stays with the operator";
  EXPECT_EQ(activations, 0);
  EXPECT_TRUE(main.isVisible());
  EXPECT_FALSE(main.isMinimized());
}

TEST_F(Shell, NotificationRestoresFromMinimisedAndFromTheTray) {  // #12
  struct Case {
    const char* name;
    bool maximised;
    bool inTray;  // minimised and hidden, as with a system tray
  } cases[] = {
      {"normal, minimised", false, false},
      {"maximised, minimised", true, false},
      {"normal, in the tray", false, true},
      {"maximised, in the tray", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.reset();
    TFMain& main = StartShown();
    main.showNormal();
    if (c.maximised) main.showMaximized();
    main.showMinimized();
    if (c.inTray) main.AppMinimize();
    PumpMessages();
    ASSERT_TRUE(main.isMinimized());
    ASSERT_EQ(main.isVisible(), !c.inTray);
    main.Notifier().NotifyAlarm(true);
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(main.isMinimized());
    EXPECT_EQ(main.isMaximized(), c.maximised);
    // The offscreen platform never activates a window shown again after a hide; on X11 the
    // window comes back active out of the tray as well.
    if (!c.inTray || QGuiApplication::platformName() != "offscreen") {
      EXPECT_TRUE(IsActive(&main));
    }
    main.Notifier().NotifyAlarm(false);
  }
}

TEST_F(Shell, TraysRestoreBringsAShownWindowToTheFront) {
  TFMain& main = StartShown();
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(IsActive(&other));
  main.RestoreFromTray();  // "Przywróć": the operator asked for it
  EXPECT_TRUE(IsActive(&main));
}

// ---- state stored at a close from the tray -----------------------------------------------

TEST_F(Shell, CloseFromTheTrayStoresTheStateBeforeHiding) {  // #12
  struct Case {
    const char* name;
    bool maximised;
    bool inTray;
    int state;
  } cases[] = {
      {"normal, in the tray", false, true, 0},
      {"maximised, in the tray", true, true, 2},
      {"normal, minimised without a tray", false, false, 0},
      {"maximised, minimised without a tray", true, false, 2},
  };
  const QRect normal(60, 50, 700, 500);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.reset();
    cfg->EraseSection("TFMain");
    TFMain& main = StartShown();
    main.showNormal();
    main.setGeometry(normal);
    if (c.maximised) main.showMaximized();
    PumpMessages();
    main.showMinimized();
    if (c.inTray) main.AppMinimize();
    ASSERT_TRUE(main.close());  // the tray's "Zamknij"
    EXPECT_EQ(cfg->ReadInteger("TFMain", "State", -1), c.state);
    if (!c.maximised) {
      EXPECT_EQ(cfg->ReadInteger("TFMain", "Width", 0), normal.width());
      EXPECT_EQ(cfg->ReadInteger("TFMain", "Height", 0), normal.height());
    }
    // The next start shows the window as it was before it went to the tray.
    window.reset();
    TFMain& again = StartShown();
    EXPECT_FALSE(again.isMinimized());
    EXPECT_EQ(again.isMaximized(), c.maximised);
  }
}

// ---- the tool bars' pop-up menu ----------------------------------------------------------

// Right click at `at` in the main window's coordinates, delivered to the widget there, as a
// mouse would; returns the menu that opened.
QMenu* RightClick(TFMain& main, QPoint at) {
  QWidget* target = main.childAt(at);
  if (!target) target = &main;
  QContextMenuEvent event(QContextMenuEvent::Mouse, target->mapFrom(&main, at),
                          main.mapToGlobal(at));
  QApplication::sendEvent(target, &event);
  PumpMessages();
  return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

TEST_F(Shell, ToolBarAreaMenuOffersTheEntriesThatWriteTheirKeys) {  // #12
  TFMain& main = StartShown();
  QToolBar* scan = main.ToolBar("Skanowanie");
  ASSERT_TRUE(scan->isVisible());
  const QList<QAction*> entries = {main.Action("ToolBarWidok"), main.Action("ToolBarSkanowanie"),
                                   main.Action("ToolBarKontroler")};
  const QRect bar = scan->geometry();
  const struct {
    const char* name;
    QPoint at;
  } places[] = {
      {"on a tool bar", bar.center()},
      {"beside the last tool bar", QPoint(main.width() - 5, bar.center().y())},
      {"on the menu bar", QPoint(main.width() - 5, main.menuBar()->geometry().center().y())},
  };
  for (const auto& place : places) {
    SCOPED_TRACE(place.name);
    QMenu* menu = RightClick(main, place.at);
    ASSERT_NE(menu, nullptr) << "a menu opens";
    EXPECT_EQ(menu->actions(), entries);
    menu->close();
    PumpMessages();
  }

  // An entry of that menu shows the bar, ticks "Paski narzędzi" and writes the key.
  QMenu* menu = RightClick(main, bar.center());
  ASSERT_NE(menu, nullptr);
  QAction* controller = menu->actions().value(2);
  ASSERT_EQ(controller, main.Action("ToolBarKontroler"));
  EXPECT_FALSE(controller->isChecked());
  controller->trigger();
  menu->close();
  EXPECT_TRUE(main.ToolBar("Kontroler")->isVisibleTo(&main));
  EXPECT_TRUE(cfg->ReadBool("ToolBars", "Kontroler", false));
  menu = RightClick(main, bar.center());
  ASSERT_NE(menu, nullptr);
  menu->actions().value(1)->trigger();  // "Skanowanie" off
  menu->close();
  EXPECT_FALSE(scan->isVisibleTo(&main));
  EXPECT_EQ(cfg->ReadString("ToolBars", "Skanowanie", ""), "0");
  EXPECT_FALSE(main.Action("ToolBarSkanowanie")->isChecked());
}

// ---- message boxes and the font dialog ---------------------------------------------------

TEST_F(Shell, MessageBoxesCarryTheApplicationTitle) {  // #12
  TFMain& main = Start();
  main.SetPrompts(nullptr);  // the station's own message boxes
  QStringList titles;
  TMessageBoxPrompts::Answer = [&](QMessageBox& box) {
    titles.append(box.windowTitle());
    box.button(QMessageBox::Ok)->click();
  };
  main.ScramblerSelfTest();
  main.Controller()->SetActive(true);  // the title follows the caption
  main.ScramblerSelfTest();
  main.Controller()->SetActive(false);
  TMessageBoxPrompts::Answer = nullptr;
  EXPECT_EQ(titles, (QStringList{QString::fromUtf8("KVR Program Monitorujący (Niepodłączony) "),
                                 QString::fromUtf8("KVR Program Monitorujący (Podłączony) ")}));
}

TEST(FontDialog, OffersAndTakesSizesEightToTwelveOnly) {  // #12
  const QStringList eightToTwelve = {"8", "9", "10", "11", "12"};
  TFontDlg dialog(QFont("DejaVu Sans", 10));
  EXPECT_EQ(dialog.ListedSizes(), eightToTwelve);
  dialog.setCurrentFont(QFont("Liberation Serif", 9));  // another family: the list anew
  PumpMessages();
  EXPECT_EQ(dialog.ListedSizes(), eightToTwelve);

  ASSERT_NE(dialog.SizeEdit(), nullptr);
  const QValidator* validator = dialog.SizeEdit()->validator();
  ASSERT_NE(validator, nullptr);
  const struct {
    const char* text;
    QValidator::State state;
  } typed[] = {{"", QValidator::Intermediate},
               {"1", QValidator::Intermediate},  // on its way to 10, 11 or 12
               {"7", QValidator::Invalid},
               {"8", QValidator::Acceptable},
               {"12", QValidator::Acceptable},
               {"13", QValidator::Invalid},
               {"20", QValidator::Invalid},
               {"72", QValidator::Invalid}};
  for (const auto& t : typed) {
    SCOPED_TRACE(t.text);
    QString text = t.text;
    int pos = 0;
    EXPECT_EQ(validator->validate(text, pos), t.state);
  }
}

TEST(FontDialog, AFontOutsideTheRangeComesBackWithinIt) {  // #12
  const struct { int given, chosen; } cases[] = {{6, 8}, {8, 8}, {11, 11}, {14, 12}, {36, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    TFontDlg dialog(QFont("DejaVu Sans", c.given));
    PumpMessages();
    EXPECT_EQ(dialog.ChosenFont().pointSize(), c.chosen);
  }
}

TEST_F(Shell, ChosenFontIsStoredWithinTheSizes) {  // #12
  TFMain& main = Start();
  testing::WhenModalShows([](QWidget* modal) {
    auto* dialog = qobject_cast<TFontDlg*>(modal);
    ASSERT_NE(dialog, nullptr) << "the station's font dialog";
    QFont font("DejaVu Sans", 16);
    font.setBold(true);
    dialog->setCurrentFont(font);
    dialog->accept();
  });
  main.Action("ActFontDlg")->trigger();
  EXPECT_EQ(cfg->ReadInteger("Font", "Size", 0), 12);
  EXPECT_EQ(cfg->ReadInteger("Font", "Style", 0), 1);
  EXPECT_EQ(main.font().pointSize(), 12);
}

// ---- started hidden, and a second start ---------------------------------------------------

TEST(Switches, TrayIsTakenOnlyAsItStands) {  // #29
  EXPECT_TRUE(ParseSwitches({"--tray"}).Tray);
  EXPECT_TRUE(ParseSwitches({"dbg", "--tray"}).DebugMode);
  for (const char* other : {"tray", "-tray", "/tray", "--TRAY", "--trays"}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(ParseSwitches({other}).Tray);
  }
}

// Where the desktop has no tray (offscreen, as under Xvfb) "--tray" starts minimised, and the
// start-up runs all the same.
TEST_F(Shell, TrayStartWithoutATrayRunsMinimised) {  // #29
  window = std::make_unique<TFMain>(QStringList{"--tray"});
  window->SetPrompts(&prompts);
  window->SetTone(&tone);
  ASSERT_TRUE(window->Switches().Tray);
  ASSERT_FALSE(window->Tray().Available());
  window->StartInTray();
  ASSERT_TRUE(PumpUntil(
      [&] {
        return window->isEnabled() && window->Controller() && window->DeviceListFrame() &&
               window->DeviceListFrame()->isVisible();
      },
      30000))
      << "the start-up ran to its end";
  EXPECT_TRUE(window->isMinimized());
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(
      window->ProgressTexts().contains(QString::fromUtf8("Indeksowanie plików systemowych...")));
}

// A second start on the folder: the window comes out of the tray or the minimised state, and the
// controller log keeps a line of it.
TEST_F(Shell, SecondStartBringsTheWindowBack) {  // #29
  TFMain& main = StartShown();
  for (const bool tray : {false, true}) {
    SCOPED_TRACE(tray ? "hidden in the tray" : "minimised");
    main.showMinimized();
    if (tray) main.AppMinimize();
    PumpMessages();
    ASSERT_EQ(main.isVisible(), !tray);
    main.SecondStart();
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(main.isMinimized());
  }
  EXPECT_EQ(home.ReadFile("Library/err.log")
                .count(" Second start on this program folder: the window comes forward\r\n"),
            2);
}

// ---- shutdown signals --------------------------------------------------------------------

TEST(ShutdownSignals, EachSignalReachesTheMainThreadAndHandlersComeBack) {  // #12
  struct sigaction before = {};
  sigaction(SIGTERM, nullptr, &before);
  std::vector<int> received;
  {
    TShutdownSignals watch;
    ASSERT_TRUE(watch.Installed());
    watch.OnSignal = [&](int signal) { received.push_back(signal); };
    std::raise(SIGTERM);
    std::raise(SIGINT);
    std::raise(SIGHUP);
    EXPECT_TRUE(PumpUntil([&] { return received.size() == 3; }, 5000));
    EXPECT_EQ(TShutdownSignals::Name(SIGHUP), "SIGHUP");
  }
  EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT, SIGHUP}));
  struct sigaction after = {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler) << "the handler it replaced is back";
}

TEST_F(Shell, SignalDuringTheStartUpClosesOnceTheStepsHaveRun) {  // #12
  TShutdownSignals watch;
  ASSERT_TRUE(watch.Installed());
  window = std::make_unique<TFMain>(QStringList{});
  window->SetPrompts(&prompts);
  int signalCount = 0;
  watch.OnSignal = [&](int signal) {
    ++signalCount;
    window->SystemShutdown(TShutdownSignals::Name(signal));
  };
  window->show();  // the splash starts; the start-up is under way from here
  // The signal arrives while the steps run.
  QTimer::singleShot(0, window.get(), [] { std::raise(SIGTERM); });
  window->RunStartup();
  EXPECT_FALSE(window->Closing()) << "the steps ran on what they need";
  ASSERT_NE(window->Controller(), nullptr);
  EXPECT_TRUE(PumpUntil([&] { return window->Closing(); }, 5000)) << "then the station closes";
  EXPECT_EQ(window->Controller(), nullptr);
  // A second signal during or after the shutdown changes nothing.
  std::raise(SIGINT);
  EXPECT_TRUE(PumpUntil([&] { return signalCount == 2; }, 5000));
  window.reset();
  const QByteArray log = home.ReadFile("Library/err.log");
  EXPECT_EQ(log.count("SIGTERM: the station closes"), 1) << log.constData();
  EXPECT_FALSE(log.contains("SIGINT"));
  EXPECT_TRUE(cfg->SectionExists("TFMain")) << "the shutdown of \"Zamknij\" ran";
  EXPECT_TRUE(cfg->SectionExists("TFDeviceList"));
}

}  // namespace
}  // namespace scopera
