#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace scopera {

class TOperatorPrompts;
class TSrvExchange;

// What the pages of the gateway administration share: the command exchange, the operator's
// messages, and one operation at a time. An exchange waits with events running, so while one
// runs the pages are disabled: a click elsewhere cannot start a second exchange inside it.
class TGatewaySession {
 public:
  TGatewaySession(TSrvExchange& exchange, TOperatorPrompts& prompts)
      : Exchange(exchange), Prompts(prompts) {}

  TSrvExchange& Exchange;
  TOperatorPrompts& Prompts;
  QPointer<QWidget> Guarded;  // disabled while an operation runs
  QString UpdateFilesPath;    // where the file dialogs start; the compilation moves it

  bool Busy() const { return busy_ > 0; }

  class Scope {
   public:
    explicit Scope(TGatewaySession& session) : session_(session) {
      if (session_.busy_++ == 0 && session_.Guarded) session_.Guarded->setEnabled(false);
    }
    ~Scope() {
      if (--session_.busy_ == 0 && session_.Guarded) session_.Guarded->setEnabled(true);
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    TGatewaySession& session_;
  };

 private:
  int busy_ = 0;
};

}  // namespace scopera
