#pragma once

#include <QPointer>
#include <QWidget>

#include "link/controller.h"
#include "link/link_views.h"

class QLabel;
class QListWidget;

namespace scopera {

// "CmdStack": the controller's request queue, one line per request, head first, and under it
// the count of stray answers. A child window of the main window (its content; the main window
// puts it in a sub-window frame, which frees it on close). While shown, the controller keeps
// the list in step with its queue.
class TFCmdStack : public QWidget, public TCommandStackView {
  Q_OBJECT

 public:
  explicit TFCmdStack(TController& controller, QWidget* parent = nullptr);
  ~TFCmdStack() override;

  int LineCount() const override;
  void AddLine(const QString& line) override;
  void DeleteLine(int index) override;
  void Rebuild(const QStringList& lines) override;
  void ShowStrayCount(int count) override;

  QListWidget* LBCmdStack;
  QLabel* L_Stray;  // answers that fitted no awaited request, under the queue

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The controller may go first at shutdown; then there is nobody to detach from.
  QPointer<TController> controller_;
  bool attached_ = false;
  bool closing_ = false;
};

}  // namespace scopera
