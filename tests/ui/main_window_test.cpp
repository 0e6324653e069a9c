// The main window: switches, start-up, layouts, arrangement, caption, debug menu, shutdown and
// tool bars.

#include "shell/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>
#include <QToolBar>

#include "alarms/alarm_notifier.h"
#include "devicetree/device_list.h"
#include "kit/layout.h"
#include "kit/tray_icon.h"
#include "link/controller.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"
#include "shell/arrangement.h"
#include "shell/switches.h"
#include "support/cheap_passwords.h"
#include "support/fakes.h"
#include "support/temp_home.h"
#include "users/session.h"

namespace scopera {
namespace {

// Checks the command line switches, a whole station in a fresh program folder, and the layout and
// arrangement of child windows on a plain QMdiArea. The station tests go through Start(), which
// builds TFMain, gives it prompts and a scripted login, and then runs the start-up. They share
// Main.cfg with the window: values written before the start are what it reads, and values read
// afterwards are what it wrote.
TEST(Switches, WordsWithOneLeadingDashOrSlashInAnyCase) {
  struct Case {
    // One leading dash or slash is dropped and the rest must be a whole switch word: "-DBG"
    // becomes "DBG" and matches in any case, while "--dbg" still has a dash and does not. Unknown
    // words and empty arguments are passed over.
    QStringList arguments;
    bool dbg, prod, nomon, advsrv;
  } cases[] = {
      {{"dbg"}, true, false, false, false},
      {{"-DBG"}, true, false, false, false},
      {{"/Prod", "-nomon"}, false, true, true, false},
      {{"ADVSRV"}, false, false, false, true},
      {{"--dbg"}, false, false, false, false},
      {{"xdbg"}, false, false, false, false},
      {{"dbgx", "", "-", "/"}, false, false, false, false},
      {{"//prod"}, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const TSwitches s = ParseSwitches(c.arguments);
    EXPECT_EQ(s.DebugMode, c.dbg);
    EXPECT_EQ(s.ProductionMode, c.prod);
    EXPECT_EQ(s.NoMonitoringData, c.nomon);
    EXPECT_EQ(s.AdvancedServer, c.advsrv);
  }
}

// Answers the login question from its fields, which a test fills before it calls LoginCommand. The
// two password questions are refused.
class LoginScript : public TLoginDialogs {
 public:
  bool AskLogin(QString* login, QString* password) override {
    *login = Login;
    *password = Password;
    return Ok;
  }
  bool AskPassword(QString*) override { return false; }
  bool AskNewPassword(QString*, QString*) override { return false; }
  QString Login, Password;
  bool Ok = true;
};

// A station in a fresh program folder, started without the splash's pacing.
class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before a window exists, since the start-up steps depend on it.
    qputenv("SCOPERA_FAST_START", "1");
    cfg = std::make_unique<TIniFile>(LibraryDir() + "Main.cfg");
  }
  void TearDown() override {
    // The window goes first, while the variable is still set and the folder, prompts and logins it
    // uses are still there.
    window.reset();
    qunsetenv("SCOPERA_FAST_START");
  }

  // Assigning to window builds the new station before the old one is destroyed. A test that starts
  // twice must therefore call window.reset() first, or two stations would exist at once on one
  // folder.
  TFMain& Start(const QStringList& arguments = {}) {
    window = std::make_unique<TFMain>(arguments);
    // Prompts and login dialogs have to be in place before RunStartup, so that a question during
    // the start-up reaches the script and not a real window that would wait for an answer.
    window->SetPrompts(&prompts);
    window->SetLoginDialogs(&logins);
    window->RunStartup();
    return *window;
  }

  testing::TempHome home;
  testing::CheapPasswordVerifiers cheapPasswords;
  std::unique_ptr<TIniFile> cfg;
  testing::ScriptedPrompts prompts;
  LoginScript logins;
  // Declared after the prompts and logins whose addresses it is given, so it is destroyed before
  // them.
  std::unique_ptr<TFMain> window;
};

TEST_F(MainWindow, StartUpRunsItsStepsInOrder) {
  TFMain& main = Start();
  EXPECT_EQ(main.ProgressTexts(),
            (QStringList{"Inicjalizacja zmiennych systemowych...",
                         "Tworzenie wirtualnego kontrolera...", "Inicjalizacja ikon systemowych...",
                         QString::fromUtf8("Inicjalizacja okien dialogów..."),
                         "Testowanie portów systemowych...", "Indeksowanie plików monitoringu...",
                         QString::fromUtf8("Wczytywanie ustawień plików..."),
                         QString::fromUtf8("Indeksowanie plików systemowych...")}));
  ASSERT_NE(main.Controller(), nullptr);
  EXPECT_NE(main.DeviceList(), nullptr);
  EXPECT_EQ(main.Images().IO.size(), 80);
  EXPECT_TRUE(main.isEnabled());
  EXPECT_FALSE(main.DebugMenu()->menuAction()->isVisible());
  EXPECT_FALSE(main.Action("ActAutoLog")->isVisible());
  EXPECT_FALSE(main.Action("ChangePswd1")->isVisible());
  // Nothing was written to Main.cfg before this start, so these ticks are the defaults for missing
  // keys.
  for (const char* option : {"OptFormRecall", "OptWave", "OptPCSpeaker", "AlarmLog"})
    EXPECT_TRUE(main.Action(option)->isChecked()) << option;
  EXPECT_FALSE(main.Action("Language")->isEnabled());
}

// Without SCOPERA_FAST_START each step shows its text no sooner than 400 ms after the one
// before, so the whole start-up takes at least that for every step after the first.
TEST_F(MainWindow, StartUpStepsArePacedWithoutFastStart) {
  // SetUp has set the variable, so it is taken away again before the window is made.
  qunsetenv("SCOPERA_FAST_START");
  QElapsedTimer clock;
  clock.start();
  TFMain& main = Start();
  const qint64 elapsedMs = clock.elapsed();
  ASSERT_EQ(main.ProgressTexts().size(), 8);
  // Eight texts have seven gaps between them, so the least time is 7 * 400 = 2800 ms. There is no
  // upper limit, so a slow computer does not fail the test.
  EXPECT_GE(elapsedMs, 7 * 400);
}

TEST_F(MainWindow, SavePeriodBelowOneSecondIsRaisedAndWrittenBack) {
  // A quarter of a second, below the least period allowed. The start-up must raise it in the
  // controller and also in the file, which the two checks below read separately.
  cfg->WriteFloat("System", "SavePeriod", 0.25 * kOneSecond);
  TFMain& main = Start();
  EXPECT_NEAR(main.Controller()->SavePeriod, kOneSecond, 1e-15);
  EXPECT_NEAR(cfg->ReadFloat("System", "SavePeriod", 0), kOneSecond, 1e-15);
}

TEST_F(MainWindow, CaptionNamesTheLinkStateAndTheUser) {
  TSession* unused = nullptr;
  (void)unused;
  TFMain& main = Start();
  // The caption ends in a space because the user's name follows it, and nobody is logged in yet.
  EXPECT_EQ(main.windowTitle(), QString::fromUtf8("KVR Program Monitorujący (Niepodłączony) "));
  EXPECT_EQ(main.Tray().State(), TTrayIcon::tsOffline);
  EXPECT_EQ(main.Tray().ToolTip(), "Program pracuje w trybie Off-line");
  EXPECT_TRUE(main.DeviceList()->Offline());

  ASSERT_TRUE(main.Session().Users.AddUser("Jan", "jan", "tajne", 1, 80000));
  main.Session().FailurePauseMs = 0;
  logins.Login = "jan";
  logins.Password = "tajne";
  // Takes the login and password from the script, so the name appears in the caption and in the
  // log-out entry checked below.
  main.Session().LoginCommand();
  main.Controller()->SetActive(true);
  EXPECT_EQ(main.windowTitle(), QString::fromUtf8("KVR Program Monitorujący (Podłączony) Jan"));
  EXPECT_EQ(main.ApplicationTitle(), main.windowTitle());
  EXPECT_EQ(main.Tray().State(), TTrayIcon::tsConnected);
  EXPECT_TRUE(main.Tray().ToolTip().isEmpty());
  EXPECT_FALSE(main.DeviceList()->Offline());
  EXPECT_EQ(main.Action("LogMeIn1")->text(), "Wyloguj \"Jan\"");
  EXPECT_TRUE(main.Action("ChangePswd1")->isVisible());
  main.Controller()->SetActive(false);
}

TEST_F(MainWindow, DebugQuestionIsAskedOnce) {
  struct Case {
    bool answer;  // Yes: switch the menu off
    bool visibleAfter;
  } cases[] = {{true, false}, {false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // The first round's station is destroyed before the next one starts, and the recorded
    // questions are cleared because the prompts belong to the fixture and outlive the window.
    window.reset();
    prompts.Questions.clear();
    prompts.Answers = {c.answer};
    TFMain& main = Start({"dbg"});
    ASSERT_TRUE(main.DebugMenu()->menuAction()->isVisible());
    EXPECT_TRUE(main.Action("est1")->isEnabled());
    main.DebugMenuOpened();
    // The second opening must ask nothing, whichever answer was given: the count stays 1 even in
    // the round where the menu remains visible.
    main.DebugMenuOpened();
    EXPECT_EQ(prompts.Questions.size(), 1);
    EXPECT_TRUE(prompts.Questions[0].startsWith("UWAGA!\r\n"));
    EXPECT_TRUE(prompts.Questions[0].endsWith("Czy chcesz dezaktywować zakładkę \"Debug\" ?"));
    EXPECT_EQ(main.DebugMenu()->menuAction()->isVisible(), c.visibleAfter);
    EXPECT_EQ(main.Action("est1")->isEnabled(), c.visibleAfter);
  }
}

TEST_F(MainWindow, ScramblerSelfTestPasses) {
  TFMain& main = Start({"dbg"});
  main.ScramblerSelfTest();
  // The self-test reports through the prompts, so its verdict is the last information text
  // recorded.
  EXPECT_EQ(prompts.Infos.last(), "kwT37 Test - passed with no error");
}

TEST_F(MainWindow, SecondCloseDuringShutdownIsAllowedAtOnce) {
  TFMain& main = Start();
  main.show();
  // close() carries out the shutdown before it returns, so the controller is already gone on the
  // next lines without pumping events.
  EXPECT_TRUE(main.close());
  EXPECT_TRUE(main.Closing());
  EXPECT_EQ(main.Controller(), nullptr) << "the controller is gone";
  EXPECT_TRUE(main.close()) << "a second request is allowed and does nothing else";
  // The shutdown writes the layout of the main window and of the device list, each under its own
  // section.
  EXPECT_TRUE(cfg->SectionExists("TFMain"));
  EXPECT_TRUE(cfg->SectionExists("TFDeviceList"));
}

TEST_F(MainWindow, CloseDuringTheStartUpWaitsForItsEnd) {
  // Built by hand and not with Start(), because the window must be shown and the close request
  // queued before RunStartup begins.
  window = std::make_unique<TFMain>(QStringList{});
  window->SetPrompts(&prompts);
  window->SetLoginDialogs(&logins);
  window->show();
  // Asked while the steps run, as the tray's "Zamknij" could.
  QTimer::singleShot(0, window.get(), [this] { EXPECT_FALSE(window->close()); });
  // The queued request runs while the steps process events. It is refused, yet remembered:
  // Closing() is still false on return, and the shutdown follows once events are pumped.
  window->RunStartup();
  EXPECT_FALSE(window->Closing()) << "every step ran on what it needs";
  ASSERT_NE(window->Controller(), nullptr);
  PumpUntil([this] { return window->Closing(); }, 1000);
  EXPECT_TRUE(window->Closing()) << "then the station closes";
  EXPECT_EQ(window->Controller(), nullptr);
  window->FinishStartup();  // the splash's end after the shutdown changes nothing
  EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindow, RestoreBringsTheWindowBackAsItWas) {
  TFMain& main = Start();
  main.showMaximized();
  // Lets the window system's events for the maximised state arrive before the window is hidden.
  PumpFor(20);
  main.AppMinimize();
  // Minimising hides the window altogether, so the maximised state has to survive a hide and a
  // show.
  EXPECT_FALSE(main.isVisible());
  main.AppRestore();
  EXPECT_TRUE(main.isVisible());
  EXPECT_TRUE(main.isMaximized());
}

TEST_F(MainWindow, MinimisingWithADialogOpenHidesNothing) {
  TFMain& main = Start();
  main.show();
  QDialog dialog(&main);
  bool visibleWhileOpen = false;
  // exec() blocks, so the timer runs this inside the dialog's own event loop. Hiding a modal
  // dialog would end exec() with Rejected, and the Accepted result rules that out.
  QTimer::singleShot(0, &dialog, [&] {
    main.AppMinimize();
    visibleWhileOpen = dialog.isVisible() && main.isVisible();
    dialog.accept();
  });
  EXPECT_EQ(dialog.exec(), int(QDialog::Accepted)) << "the dialog was not ended by a hide";
  EXPECT_TRUE(visibleWhileOpen);
}

TEST_F(MainWindow, StartUpReadsTheAlarmOptionsWithoutWritingThem) {
  cfg->WriteBool("Alarm", "OptPCSpeaker", false);
  // The folder holds no such file. The sound option is therefore shown unticked, although no
  // choice was stored for it.
  cfg->WriteString("Media", "AlarmWav", home.Path("gone.wav"));
  TFMain& main = Start();
  EXPECT_FALSE(main.Action("OptPCSpeaker")->isChecked());
  EXPECT_FALSE(main.Action("OptWave")->isChecked()) << "no sound file to play";
  EXPECT_FALSE(cfg->ValueExists("Alarm", "OptWave"))
      << "a missing file is no choice of the operator";
  EXPECT_FALSE(cfg->ValueExists("Alarm", "OptFormRecal"));
}

TEST_F(MainWindow, ShutdownDuringAnAlarmBringsNothingBack) {
  TFMain& main = Start();
  main.show();
  // The alarm is raised while the window is visible and stays active through the minimising, so
  // the close has a pending recall to cancel.
  main.Notifier().NotifyAlarm(true);
  main.AppMinimize();
  main.close();
  EXPECT_FALSE(main.isVisible()) << "no recall of the window while it closes";
  EXPECT_FALSE(main.Notifier().Active());
  EXPECT_FALSE(main.AlarmActive());
}

TEST_F(MainWindow, UntickingAToolBarHidesItAndWritesItsKey) {
  TFMain& main = Start();
  main.show();
  PumpFor(50);
  QAction* entry = main.Action("ToolBarKontroler");
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->isChecked()) << "the load bar is hidden at first";
  entry->trigger();
  // isVisibleTo asks whether the bar would show if the main window did, so the answer does not
  // depend on the main window itself.
  EXPECT_TRUE(main.ToolBar("Kontroler")->isVisibleTo(&main));
  EXPECT_TRUE(cfg->ReadBool("ToolBars", "Kontroler", false));
  entry->trigger();
  EXPECT_FALSE(main.ToolBar("Kontroler")->isVisibleTo(&main));
  // The key is read as text to show that "0" was really written; ReadBool with its default would
  // also give false for a missing key.
  EXPECT_EQ(cfg->ReadString("ToolBars", "Kontroler", ""), "0");
  main.close();

  // The next start shows the bars as they were left.
  cfg->WriteBool("ToolBars", "Widok", false);
  // The old station, and entry with it, must be gone before Start() builds the next one, which
  // reads the changed key.
  window.reset();
  TFMain& again = Start();
  again.show();
  PumpFor(50);
  EXPECT_FALSE(again.ToolBar("Widok")->isVisibleTo(&again));
  EXPECT_FALSE(again.Action("ToolBarWidok")->isChecked());
}

TEST_F(MainWindow, RefreshTimeAndLoadComeFromTheController) {
  TFMain& main = Start();
  main.Controller()->AddDevice(1);
  EXPECT_TRUE(main.RefreshTimeShown().endsWith("s"));
  main.ShowLoad(17);
  EXPECT_EQ(main.ShownLoad(), 17);
}

// Layouts and the default arrangement, on plain child windows.
class Layouts : public ::testing::Test {
 protected:
  // The area gets a size and is shown first, so that its viewport has real measures for the
  // arrangements to work on.
  void SetUp() override {
    area.resize(1000, 800);
    area.show();
    cfg = std::make_unique<TIniFile>(LibraryDir() + "Main.cfg");
  }
  QMdiSubWindow* Child(const QString& kind) {
    auto* content = new QWidget;
    // The object name tells what kind of window this is. It also names the section of Main.cfg, as
    // reading "TFSettings" back shows.
    content->setObjectName(kind);
    // The frame takes over the content and the area takes over the frame, so the pointer returned
    // is not the caller's to delete.
    QMdiSubWindow* frame = area.addSubWindow(content);
    frame->show();
    return frame;
  }
  testing::TempHome home;
  QMdiArea area;
  std::unique_ptr<TIniFile> cfg;
};

TEST_F(Layouts, MaximisedWindowReopensMaximisedAndRestoresItsNormalGeometry) {
  QMdiSubWindow* first = Child("TFSettings");
  first->setGeometry(30, 40, 300, 200);
  SaveLayout(*cfg, first);
  EXPECT_EQ(cfg->ReadInteger("TFSettings", "Width", 0), 300);
  first->showMaximized();
  // Saved a second time while maximised: State becomes 2, but the size stored is still 300, not
  // the width of the area. Without that, showNormal() on the reopened window could not bring back
  // the old rectangle.
  SaveLayout(*cfg, first);
  EXPECT_EQ(cfg->ReadInteger("TFSettings", "State", 0), 2);
  EXPECT_EQ(cfg->ReadInteger("TFSettings", "Width", 0), 300) << "the normal geometry is kept";
  first->close();

  QMdiSubWindow* again = Child("TFSettings");
  LoadLayout(*cfg, again);
  EXPECT_TRUE(again->isMaximized());
  again->showNormal();
  EXPECT_EQ(again->geometry(), QRect(30, 40, 300, 200));
}

TEST_F(Layouts, SameKindCascadesTwentyPixels) {
  Child("TFDeviceList");  // always there, behind the others
  QMdiSubWindow* first = Child("TFMonitor");
  first->setGeometry(50, 60, 300, 200);
  QMdiSubWindow* second = Child("TFMonitor");
  // Nothing is stored for this kind, so the place comes from the open window of the same kind: 50
  // + 20 and 60 + 20 give (70, 80). The device list is of another kind and does not count.
  LoadLayout(*cfg, second);
  EXPECT_EQ(second->pos(), QPoint(70, 80));
}

TEST_F(Layouts, DefaultArrangementForThreeAndFourWindows) {
  QMdiSubWindow* tree = Child("TFDeviceList");
  std::vector<QMdiSubWindow*> others;
  for (int i = 0; i < 3; ++i) others.push_back(Child("TFSettings"));
  // Measured from the viewport and not taken as 1000 by 800, because the area's frame may use part
  // of that.
  const int cw = area.viewport()->width();
  const int ch = area.viewport()->height();
  ArrangeDefault(&area, tree);
  EXPECT_EQ(tree->geometry(), QRect(0, 0, 176, ch - 30));
  // The tree takes 176 pixels and the rest is shared in whole numbers. With a viewport 1000 wide,
  // (1000 - 176) / 3 - 5 = 269, so the windows start at 177, 448 and 719.
  const int width = (cw - 176) / 3 - 5;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(others[i]->geometry(), QRect(177 + i * (width + 2), 0, width, ch - 30));
  }

  others.push_back(Child("TFTable"));
  ArrangeDefault(&area, tree);
  const int half = (ch - 30) / 2 - 2;
  const int column = (cw - 176) / 2 - 5;
  // Four windows fill two columns, each from top to bottom before the next. With a viewport of
  // 1000 by 800 the column is 407 and the half 383, so the second window starts at y 384 and the
  // third at x 586.
  const QRect expected[] = {QRect(177, 0, column, half), QRect(177, half + 1, column, half),
                            QRect(177 + column + 2, 0, column, half),
                            QRect(177 + column + 2, half + 1, column, half)};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(others[i]->geometry(), expected[i]);
  }
}

TEST_F(Layouts, TilingLaysStripsAcrossOrDown) {
  const QMdiSubWindow* a = Child("TFDeviceList");
  const QMdiSubWindow* b = Child("TFSettings");
  QMdiSubWindow* minimised = Child("TFTable");
  minimised->showMinimized();
  const QSize space = area.viewport()->size();
  TileWindows(&area, Qt::Horizontal);
  EXPECT_EQ(a->width(), space.width());
  EXPECT_EQ(b->width(), space.width());
  // The two heights add up to the whole viewport, so the minimised window gets no strip of its
  // own.
  EXPECT_EQ(a->height() + b->height(), space.height());
  EXPECT_NE(a->y(), b->y());
  EXPECT_TRUE(minimised->isMinimized()) << "a minimised window stays so";

  // Vertical turns the strips: full height and side by side, where Horizontal gave full width and
  // one above the other.
  TileWindows(&area, Qt::Vertical);
  EXPECT_EQ(a->height(), space.height());
  EXPECT_EQ(b->height(), space.height());
  EXPECT_EQ(a->width() + b->width(), space.width());
  EXPECT_NE(a->x(), b->x());
}

}  // namespace
}  // namespace scopera
