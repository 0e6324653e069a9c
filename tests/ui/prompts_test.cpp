// The core's messages and questions as message boxes, and the hourglass cursor.

#include "kit/prompts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "support/test_text.h"
#include "ui/modal_driver.h"

namespace scopera {
namespace {

using testing::WhenModalShows;
using Button = QMessageBox::StandardButton;

// The static answer hook must not leak into the next test.
class AnswerGuard {
 public:
  // The hook is static and serves every TMessageBoxPrompts, so a guard may stand before or after
  // the prompts object it answers for.
  explicit AnswerGuard(std::function<void(QMessageBox&)> answer) {
    TMessageBoxPrompts::Answer = std::move(answer);
  }
  // Sets the hook to null and does not bring back an earlier one, so guards are used one at a
  // time.
  ~AnswerGuard() { TMessageBoxPrompts::Answer = nullptr; }
};

// Qt keeps override cursors on a stack and shows the topmost, which is the one read here; null
// means that the stack is empty.
Qt::CursorShape OverrideShape() {
  const QCursor* cursor = QApplication::overrideCursor();
  return cursor ? cursor->shape() : Qt::BitmapCursor;  // Bitmap: no override at all
}

// Each row makes one call, and the box is examined and answered from inside its own event loop.
// The calls that return nothing are given the result true so that they fit the same table.
TEST(Prompts, EachKindShowsItsIconButtonsAndText) {
  const QString question =
      QString::fromUtf8("Operacja wymaga uwierzytelnienia!\r\nMusisz się zalogować");
  const struct {
    const char* name;
    std::function<bool(TOperatorPrompts&)> call;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    Button defaultButton;
    Button answer;  // NoButton: Escape
    bool result;
  } cases[] = {
      {"error", [&](TOperatorPrompts& p) { return p.ShowError(question), true; },
       QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok, true},
      {"information", [&](TOperatorPrompts& p) { return p.ShowInformation(question), true; },
       QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok, true},
      {"warning", [&](TOperatorPrompts& p) { return p.ShowWarning(question), true; },
       QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok, true},
      {"yes", [&](TOperatorPrompts& p) { return p.AskYesNo(question); }, QMessageBox::Warning,
       QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::Yes, true},
      {"no", [&](TOperatorPrompts& p) { return p.AskYesNo(question); }, QMessageBox::Warning,
       QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::No, false},
      {"Escape is no", [&](TOperatorPrompts& p) { return p.AskYesNo(question); },
       QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
       QMessageBox::NoButton, false},
      {"ok", [&](TOperatorPrompts& p) { return p.AskOkCancel(question); }, QMessageBox::Warning,
       QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Ok, true},
      {"cancel", [&](TOperatorPrompts& p) { return p.AskOkCancel(question); }, QMessageBox::Warning,
       QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Cancel, false},
      {"Escape is cancel", [&](TOperatorPrompts& p) { return p.AskOkCancel(question); },
       QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok,
       QMessageBox::NoButton, false},
  };
  QWidget owner;
  // Shown first, so that the boxes open over a visible parent.
  owner.show();
  TMessageBoxPrompts prompts(&owner);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this flag a prompt that returned the right result and opened no box would pass.
    bool seen = false;
    WhenModalShows([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      // No ASSERT here: it would leave the lambda with the window still open, and the call waiting
      // on it would never return. The window is closed before leaving.
      if (!box) {
        ADD_FAILURE() << "not a message box";
        modal->close();
        return;
      }
      seen = true;
      EXPECT_EQ(box->parentWidget(), &owner);
      EXPECT_EQ(box->icon(), c.icon);
      EXPECT_EQ(box->text(), question);
      EXPECT_EQ(box->standardButtons(), c.buttons);
      // defaultButton() gives a QPushButton and button() a QAbstractButton, so one is cast to
      // compare the two pointers.
      EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(c.defaultButton));
      if (c.answer == QMessageBox::NoButton) {
        // The key goes straight to the box, with no need for keyboard focus. sendEvent handles it
        // before returning, so the event can live on the stack. QMessageBox turns Escape into its
        // No or Cancel button, hence false in both rows.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &escape);
      } else {
        box->button(c.answer)->click();
      }
    });
    // Blocks until the answer armed above has closed the box.
    EXPECT_EQ(c.call(prompts), c.result);
    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the box is still open";
  }
}

// Every button of every box in Polish, whether Qt's translations are installed or not: the test
// program loads none, so the texts are the station's own.
TEST(Prompts, EveryButtonSpeaksPolish) {  // #24
  const struct {
    const char* name;
    std::function<void(TOperatorPrompts&)> call;
    QStringList captions;
  } cases[] = {
      {"information", [](TOperatorPrompts& p) { p.ShowInformation("i"); }, {"OK"}},
      {"error", [](TOperatorPrompts& p) { p.ShowError("e"); }, {"OK"}},
      {"yes/no", [](TOperatorPrompts& p) { p.AskYesNo("?"); }, {"Tak", "Nie"}},
      {"ok/cancel", [](TOperatorPrompts& p) { p.AskOkCancel("?"); }, {"OK", "Anuluj"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList shown;
    AnswerGuard guard([&](QMessageBox& box) {
      for (QAbstractButton* button : box.buttons()) shown << button->text();
      // Picks a button that the box really has, since button() gives null for any other: No for
      // yes/no, Cancel for ok/cancel, OK for the rest.
      box.button(box.standardButtons().testFlag(QMessageBox::No)       ? QMessageBox::No
                 : box.standardButtons().testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel
                                                                       : QMessageBox::Ok)
          ->click();
    });
    TMessageBoxPrompts prompts;
    c.call(prompts);
    // The order of the buttons depends on the platform's layout, so both lists are sorted and only
    // the captions count.
    shown.sort();
    QStringList expected = c.captions;
    expected.sort();
    EXPECT_EQ(shown, expected);
  }
  // The boxes built elsewhere go through the same texts.
  QMessageBox box(QMessageBox::Warning, "t", "x",
                  QMessageBox::Abort | QMessageBox::Ignore | QMessageBox::No | QMessageBox::Ok);
  // Works on a box that was never shown, with a set of buttons that the prompts above do not use.
  PolishButtons(box);
  EXPECT_EQ(box.button(QMessageBox::Abort)->text(), "Przerwij");
  EXPECT_EQ(box.button(QMessageBox::Ignore)->text(), "Ignoruj");
  EXPECT_EQ(box.button(QMessageBox::No)->text(), "Nie");
  EXPECT_EQ(box.button(QMessageBox::Ok)->text(), "OK");
}

TEST(Prompts, AnswerHookSeesEveryBoxWhileItShows) {
  QStringList texts;
  AnswerGuard guard([&](QMessageBox& box) {
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), &box);
    texts.append(box.text());
    // No where there is one, otherwise OK: so "drugi" returns false and "trzeci" true.
    box.button(box.standardButtons().testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok)
        ->click();
  });
  TMessageBoxPrompts prompts;
  prompts.ShowInformation("pierwszy");
  EXPECT_FALSE(prompts.AskYesNo("drugi"));
  EXPECT_TRUE(prompts.AskOkCancel("trzeci"));
  // Each box appears once and in the order of the calls.
  EXPECT_EQ(texts, (QStringList{"pierwszy", "drugi", "trzeci"}));
}

TEST(Prompts, BusyCursorNestsAndComesBackBalanced) {
  {
    TMessageBoxPrompts prompts;
    // Somebody else's override stays below ours and is never taken away by us.
    QApplication::setOverrideCursor(Qt::CrossCursor);
    // The requests are counted: 1 here, 2 for the nested one, back to 1 with the hourglass still
    // up, and only at 0 does the cross return.
    prompts.SetBusyCursor(true);
    EXPECT_EQ(OverrideShape(), Qt::WaitCursor);
    prompts.SetBusyCursor(true);  // a sort inside a re-index
    prompts.SetBusyCursor(false);
    EXPECT_EQ(OverrideShape(), Qt::WaitCursor) << "the outer operation still runs";
    prompts.SetBusyCursor(false);
    EXPECT_EQ(OverrideShape(), Qt::CrossCursor);
    // Must change nothing: taking one more cursor off the stack would remove the cross, which
    // belongs to somebody else.
    prompts.SetBusyCursor(false);  // one too many
    EXPECT_EQ(OverrideShape(), Qt::CrossCursor);

    // A question in the middle of a busy operation gets the arrow back while it waits.
    prompts.SetBusyCursor(true);
    // Starts with a value other than the expected arrow, so the check below also fails if the hook
    // never runs.
    Qt::CursorShape whileAsking = Qt::WaitCursor;
    AnswerGuard guard([&](QMessageBox& box) {
      whileAsking = OverrideShape();
      box.button(QMessageBox::Yes)->click();
    });
    EXPECT_TRUE(prompts.AskYesNo("Kontynuować?"));
    EXPECT_EQ(whileAsking, Qt::ArrowCursor);
    // The answer ends the question, not the operation, so the hourglass is back without a new
    // request.
    EXPECT_EQ(OverrideShape(), Qt::WaitCursor);
  }
  // Destroyed while busy: its own hourglass goes with it.
  EXPECT_EQ(OverrideShape(), Qt::CrossCursor);
  // Takes off the test's own cross. Nothing may be left below it, or an override of the prompts
  // would have outlived them.
  QApplication::restoreOverrideCursor();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace scopera
