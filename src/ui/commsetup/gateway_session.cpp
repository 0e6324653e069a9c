/*
 * Counts nested scopes: the outermost one disables the guarded widgets and enables them again, and
 * actions that came due meanwhile are posted anew when it ends.
 */
#include "gateway_session.h"

#include <QTimer>

#include "platform/operator_prompts.h"

namespace scopera {

void TGatewaySession::WhenIdle(QObject* context, std::function<void()> action) {
  QTimer::singleShot(0, context, [this, context, action = std::move(action)] {
    if (Busy())
      waiting_.push_back({context, action});
    else
      action();
  });
}

TGatewaySession::Scope::Scope(TGatewaySession& session) : session_(session) {
  if (session_.busy_++ != 0) return;
  for (const QPointer<QWidget>& widget : session_.Guarded)
    if (widget) widget->setEnabled(false);
  session_.Prompts.SetBusyCursor(true);
}

TGatewaySession::Scope::~Scope() {
  if (--session_.busy_ != 0) return;
  session_.Prompts.SetBusyCursor(false);
  for (const QPointer<QWidget>& widget : session_.Guarded)
    if (widget) widget->setEnabled(true);
  // Swapped out first, then posted through timers: if one action starts an operation, those coming
  // due during it find the session busy and queue again.
  std::vector<TWaiting> waiting;
  waiting.swap(session_.waiting_);
  for (TWaiting& w : waiting)
    if (w.Context) session_.WhenIdle(w.Context, std::move(w.Action));
}

}  // namespace scopera
