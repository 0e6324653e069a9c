// The "Debug" menu: service tools, hidden unless the station was started with "dbg".

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRandomGenerator>

#include "diagnostics/cmd_stack.h"
#include "diagnostics/eth_log.h"
#include "diagnostics/hdd_monitor.h"
#include "integrity/event_history.h"
#include "kit/layout.h"
#include "link/controller.h"
#include "link/eth_client.h"
#include "link/scrambler.h"
#include "platform/ini_file.h"
#include "platform/operator_prompts.h"
#include "platform/tone_generator.h"
#include "shell/main_window.h"
#include "users/user_store.h"

namespace scopera {

namespace {
// The closing question asks whether to deactivate the tab, so "yes" from AskYesNo switches the
// menu off and "no" leaves the tools usable. The text holds Polish letters and has to go through
// QString::fromUtf8.
const char* const kDebugWarning =
    "UWAGA!\r\n"
    "Zakładka \"Debug\" zawiera funkcje mogące zniszczyć zapisane próbki,\r\n"
    "a także zniszczyć nieodwracalnie konfigurację programu.\r\n"
    "Zaleca się wyłączenie tej zakładki podczas standardowej pracy.\r\n"
    "W przypadku potrzeby użycia którejś z zagnieżdżonych funkcji,\r\n"
    "należy ściśle stosować się do przekazanych instrukcji.\r\n"
    "\r\n"
    "Czy chcesz dezaktywować zakładkę \"Debug\" ?";
// All 61 characters are ASCII, so toLatin1 and fromLatin1 in the self-test lose nothing and a
// difference can only come from Scramble or Unscramble.
const QString kSelfTestAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxy";
}  // namespace

// BuildMenus calls this from the constructor, before the session and the controller exist. The
// entries are therefore made hidden and disabled, and RunStartup shows and enables them in debug
// mode once both are there.
void TFMain::BuildDebugMenu() {
  debugMenu_ = menuBar()->addMenu("Debug");
  debugMenu_->setObjectName("DbgMenu");
  const struct {
    const char* name;
    const char* caption;
    const char* hint;
    QKeySequence keys;
  } entries[] = {
      {"ActHddMon", "Hdd Monitor", "Shows hdd tasks", QKeySequence("Ctrl+Alt+H")},
      {"ActCmdStack", "Command Stack", "Shows controler command stack ", QKeySequence("Ctrl+Shift+F12")},
      {"ActSaveRsTrafic", "Save Modbus Trafic", "Store whole Modbus trafic in file",
       QKeySequence("Ctrl+Alt+S")},
      {"ShowLog1", "EthLog", "Shows ethernet data flow", QKeySequence("Ctrl+Alt+E")},
      {"est1", "kwT37 - Test", "Tests encoder - decoder integrity", QKeySequence("Ctrl+Alt+Q")},
      {"ClearHistory", "Clear History", "", QKeySequence()},
      {"RemoveAllUsers", "Remove All Users", "", QKeySequence()},
  };
  for (const auto& entry : entries) {
    QAction* action = AddAction(debugMenu_, entry.name, entry.caption);
    action->setStatusTip(entry.hint);
    action->setToolTip(entry.hint);
    action->setShortcut(entry.keys);
    addAction(action);  // shortcuts work while the menu is closed
  }
  Bind(Action("ActHddMon"), this, [this] {
    hddMonitor_->show();
    hddMonitor_->raise();
  });
  Bind(Action("ActCmdStack"), this, &TFMain::ShowCommandStack);
  QAction* traffic = Action("ActSaveRsTrafic");
  traffic->setCheckable(true);
  Bind(traffic, this, [this](bool on) {
    tone_->Beep(1000, 100);
    // The controller is looked up at each click, because the menu is built long before there is
    // one.
    if (Controller()) Controller()->TrafficRecording = on;
  });
  Bind(Action("ShowLog1"), this, [this] {
    ethLog_->show();
    ethLog_->raise();
  });
  Bind(Action("est1"), this, &TFMain::ScramblerSelfTest);
  // prompts_ is read at the click, so a replacement handed to SetPrompts later is the one that
  // asks.
  Bind(Action("ClearHistory"), this,
          [this] { ClearEventHistory(*prompts_); });
  Bind(Action("RemoveAllUsers"), this, &TFMain::RemoveAllUsers);
  connect(debugMenu_, &QMenu::aboutToShow, this, &TFMain::DebugMenuOpened);
  debugMenu_->menuAction()->setVisible(false);
  // Hiding the menu is not enough: the actions also belong to the window, and only a disabled
  // action ignores its shortcut.
  for (QAction* entry : debugMenu_->actions()) entry->setEnabled(false);
}

// Asked once per run: the debug tools can destroy samples and settings.
void TFMain::DebugMenuOpened() {
  if (debugWarned_) return;
  // Set before the question, because the prompt may run the event loop and the menu could open
  // again while it is up.
  debugWarned_ = true;
  if (!prompts_->AskYesNo(QString::fromUtf8(kDebugWarning))) return;
  // The switch comes from the command line and nothing is written to Main.cfg, so the answer holds
  // for this run and the next start with the same switches shows the menu again.
  switches_.DebugMode = false;
  for (QAction* entry : debugMenu_->actions()) entry->setEnabled(false);
  debugMenu_->menuAction()->setVisible(false);
}

// Run by debugTimer_ every 500 ms, which RunStartup starts only in debug mode. The poll timer is
// sampled here, so a stop shorter than the gap between two ticks can pass unseen.
void TFMain::DebugTick() {
  if (!Controller()) return;
  ethLog_->SetClientActive(Controller()->Client().Active());
  pollIndicator_->setVisible(Controller()->PollTimer.isActive());
  pollIndicator_->setToolTip(QString::number(Controller()->PollTimer.interval()) + "ms");
}

// Each call opens another window. The frame deletes itself when closed, and its layout is loaded
// before show() so that it does not appear in one place and jump to another.
void TFMain::ShowCommandStack() {
  if (!Controller()) return;
  auto* stack = new TFCmdStack(*Controller());
  QMdiSubWindow* frame = AddChild(stack);
  frame->setAttribute(Qt::WA_DeleteOnClose);
  LoadLayout(*mainCfg_, frame);
  SaveLayoutOnClose(*mainCfg_, frame);
  frame->show();
}

// Twenty rounds of scrambling a random text and reading it back, each with one character
// changed; every difference goes to the Ethernet log in red.
void TFMain::ScramblerSelfTest() {
  auto* random = QRandomGenerator::global();
  // bounded(n) gives 0 to n - 1, here 0 to 60, so the index stays inside the alphabet.
  auto randomChar = [&] { return kSelfTestAlphabet[int(random->bounded(kSelfTestAlphabet.size()))]; };
  QString text;
  for (int i = 0; i < 63; ++i) text += randomChar();
  int errors = 0;
  for (int attempt = 0; attempt < 20; ++attempt) {
    const QString decoded = QString::fromLatin1(Unscramble(Scramble(text.toLatin1())));
    if (decoded != text) {
      ++errors;
      // Attempts are numbered from 0, so the log shows 0 to 19.
      ethLog_->AppendLine(QString("Error in %1 attempt").arg(attempt), clRed);
      ethLog_->AppendLine(text + " <> " + decoded, clRed);
    }
    // Round 0 checks the text as drawn; its character 0 is then replaced for round 1, and so on.
    // The index reaches 19 at most, well inside the 63 characters. The draw may repeat the old
    // character, which leaves that round's text unchanged.
    text[attempt] = randomChar();
  }
  if (errors == 0)
    prompts_->ShowInformation("kwT37 Test - passed with no error");
  else
    prompts_->ShowInformation(QString("Finished with %1 errors!").arg(errors));
}

void TFMain::RemoveAllUsers() {
  // session_ needs no test here: the entry is enabled only after RunStartup has made the session.
  // An empty result means there is no password to show, and the operator sees just the first
  // message.
  const QString drawn = session_->Users.ResetUserStore();
  prompts_->ShowWarning(QString::fromUtf8("Konta wszystkich użytkowników zostały usunięte"));
  // The one time this password is ever shown: nothing else knows it.
  if (!drawn.isEmpty())
    prompts_->ShowInformation(QString::fromUtf8("Hasło konta \"admin\": ") + drawn);
}

}  // namespace scopera
