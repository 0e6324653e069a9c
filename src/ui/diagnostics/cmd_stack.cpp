#include "cmd_stack.h"

#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "platform/message_pump.h"

namespace scopera {

TFCmdStack::TFCmdStack(TController& controller, QWidget* parent)
    : QWidget(parent),
      LBCmdStack(new QListWidget(this)),
      L_Stray(new QLabel(this)),
      controller_(&controller) {
  // The layout store knows child windows by the object name of their content.
  setObjectName("TFCmdStack");
  setWindowTitle("CmdStack");
  LBCmdStack->setObjectName("LBCmdStack");
  LBCmdStack->setUniformItemSizes(true);
  L_Stray->setObjectName("L_Stray");
  ShowStrayCount(controller.StrayCount());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(LBCmdStack);
  layout->addWidget(L_Stray);
  resize(220, 320);
}

TFCmdStack::~TFCmdStack() {
  // Freed without a close (the main window going away): the controller must not keep writing
  // into a dead list. No waiting here; nothing may run inside a destructor.
  if (attached_ && controller_ && controller_->CommandStack() == this)
    controller_->SetCommandStack(nullptr);
}

int TFCmdStack::LineCount() const {
  return LBCmdStack->count();
}

void TFCmdStack::AddLine(const QString& line) {
  LBCmdStack->addItem(line);
}

void TFCmdStack::DeleteLine(int index) {
  delete LBCmdStack->takeItem(index);
}

void TFCmdStack::Rebuild(const QStringList& lines) {
  LBCmdStack->clear();
  LBCmdStack->addItems(lines);
}

void TFCmdStack::ShowStrayCount(int count) {
  L_Stray->setText(QString("Stray answers: %1").arg(count));
}

void TFCmdStack::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!controller_ || attached_) return;
  // The controller rebuilds the list only when its count differs from the queue's: a list left
  // from an earlier showing could match by count and stay stale. Empty, it is rebuilt whenever
  // anything is queued.
  LBCmdStack->clear();
  controller_->SetCommandStack(this);
  attached_ = true;
}

void TFCmdStack::closeEvent(QCloseEvent* event) {
  // The wait below pumps messages; a second close arriving meanwhile is the same close.
  if (closing_) {
    event->ignore();
    return;
  }
  if (attached_ && controller_) {
    closing_ = true;
    // Busy is set only while the queue is being changed; the list must not go in the middle.
    PumpUntil([this] { return !controller_ || !controller_->Busy; }, -1);
    closing_ = false;
    // A second stack window may have taken over meanwhile; it keeps the mirror.
    if (controller_ && controller_->CommandStack() == this) controller_->SetCommandStack(nullptr);
  }
  attached_ = false;
  event->accept();
}

}  // namespace scopera
