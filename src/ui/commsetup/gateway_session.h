#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace scopera {

class TOperatorPrompts;
class TSrvExchange;

// What the pages of the gateway administration share: the command exchange, the operator's
// messages, and one operation at a time. An exchange waits with events running, so while one
// runs the tabs and the buttons that start exchanges are disabled (and refuse while busy): a
// click elsewhere cannot start a second exchange inside it. What the page shows stays readable.
class TGatewaySession {
 public:
  TGatewaySession(TSrvExchange& exchange, TOperatorPrompts& prompts)
      : Exchange(exchange), Prompts(prompts) {}

  TSrvExchange& Exchange;
  TOperatorPrompts& Prompts;
  QList<QPointer<QWidget>> Guarded;  // disabled while an operation runs
  QString UpdateFilesPath;           // where the file dialogs start; the compilation moves it

  bool Busy() const { return busy_ > 0; }
  bool HasWaiting() const { return !waiting_.empty(); }

  // Runs `action` from the event loop once no operation runs (a page shown while another one
  // reads still reads, afterwards); dropped when `context` is gone by then.
  void WhenIdle(QObject* context, std::function<void()> action);

  class Scope {
   public:
    explicit Scope(TGatewaySession& session);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    TGatewaySession& session_;
  };

 private:
  struct TWaiting {
    QPointer<QObject> Context;
    std::function<void()> Action;
  };
  int busy_ = 0;
  std::vector<TWaiting> waiting_;
};

}  // namespace scopera
