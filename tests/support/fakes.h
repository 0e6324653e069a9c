#pragma once

#include <QStringList>
#include <QTimer>

#include <functional>

#include <deque>
#include <utility>
#include <vector>

#include "answer_pacing.h"
#include "link/alarm_records.h"
#include "link/gateway_client.h"
#include "link/link_views.h"
#include "platform/operator_prompts.h"
#include "users/session.h"
#include "users/session_guard.h"

namespace scopera::testing {

// Answers questions from a script and remembers what was shown.
class ScriptedPrompts : public TOperatorPrompts {
 public:
  void ShowError(const QString& text) override { Errors.append(text); }
  void ShowInformation(const QString& text) override { Infos.append(text); }
  bool AskYesNo(const QString& text) override {
    Questions.append(text);
    if (Answers.empty()) return true;
    const bool answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  bool AskOkCancel(const QString& text) override { return AskYesNo(text); }
  void SetBusyCursor(bool busy) override { BusyCalls.push_back(busy); }

  QStringList Errors, Infos, Questions;
  std::deque<bool> Answers;  // empty: Yes
  std::vector<bool> BusyCalls;
};

// Logs in as `Login` with the password "tajne"; asks for no other password.
class ScriptedLogins : public TLoginDialogs {
 public:
  bool AskLogin(QString* login, QString* password) override {
    *login = Login;
    *password = "tajne";
    return true;
  }
  bool AskPassword(QString*) override { return false; }
  bool AskNewPassword(QString*, QString*) override { return false; }

  QString Login;
};

class FakeSession : public TSessionGuard {
 public:
  int CurrentRights() const override { return Rights; }
  int CurrentUserIndex() const override { return UserIndex; }
  QString CurrentUserName() const override { return UserName; }
  bool ConfirmWithPassword() override {
    ++Confirmations;
    // Nobody logged in: the confirmation logs somebody in, with these rights.
    if (Confirms && Rights < 0) Rights = RightsOfLogin;
    return Confirms;
  }
  int Rights = -1;
  int RightsOfLogin = 1;
  int UserIndex = -1;
  QString UserName;
  bool Confirms = true;
  int Confirmations = 0;
};

class RecordingAlarms : public TAlarmRecords {
 public:
  void AppendResetRecord(TKVRDevice& device, uint32_t code) override {
    Resets.emplace_back(&device, code);
  }
  std::vector<std::pair<TKVRDevice*, uint32_t>> Resets;
};

// Collects the coloured parts of the controller error log.
class RecordingLog : public TRichLog {
 public:
  void Append(const QString& text, TColor colour) override { Parts.emplace_back(text, colour); }
  QString Text() const {
    QString all;
    for (const auto& part : Parts) all += part.first;
    return all;
  }
  std::vector<std::pair<QString, TColor>> Parts;
};

class RecordingEthLog : public TEthLog {
 public:
  bool IsVisible() const override { return Visible; }
  void AppendLine(const QString& text, TColor colour) override { Lines.emplace_back(text, colour); }
  void LogClient(int code, const QString& text) override { ClientLines.emplace_back(code, text); }
  bool Visible = false;
  std::vector<std::pair<QString, TColor>> Lines;
  std::vector<std::pair<int, QString>> ClientLines;
};

class RecordingStack : public TCommandStackView {
 public:
  int LineCount() const override { return Lines.size(); }
  void AddLine(const QString& line) override { Lines.append(line); }
  void DeleteLine(int index) override { Lines.removeAt(index); }
  void Rebuild(const QStringList& lines) override {
    Lines = lines;
    ++Rebuilds;
  }
  void ShowStrayCount(int count) override { StrayCount = count; }
  QStringList Lines;
  int Rebuilds = 0;
  int StrayCount = -1;  // never shown
};

// A gateway that is never reached; it keeps its settings with the client's lower bounds.
class FakeGateway : public TGatewayClient {
 public:
  bool Connect() override { return active_ = ConnectSucceeds; }
  bool Disconnect() override {
    const bool was = active_;
    active_ = false;
    return was;
  }
  bool Active() const override { return active_; }
  int SendText(QByteArray& text, bool) override {
    Sent.append(text);
    if (!SendSucceeds) return -1;
    if (Respond) {
      const QByteArray answer = Respond(text);
      if (!answer.isEmpty()) {
        const kvrsim::TAnswerPacing::TTurn turn = Pacing.Next();
        Deliver(answer, AnswerDelayMs + turn.ExtraMs);
        if (turn.Twice)
          Deliver(answer, AnswerDelayMs + turn.ExtraMs + kvrsim::TAnswerPacing::kRepeatGapMs);
      }
    }
    return 0;
  }
  // A line from the gateway after `delayMs`, as the client hands it on.
  void Deliver(const QByteArray& line, int delayMs) {
    QTimer::singleShot(delayMs, &guard_, [this, line] {
      if (active_ && OnFrame) OnFrame(line);
    });
  }
  void SetHost(const QString& host) override { host_ = host; }
  void SetPort(uint16_t port) override { port_ = port; }
  void SetTimeOut(int ms) override { timeOut_ = ms <= TimeOutFloor ? TimeOutFloor : ms; }
  void SetPullDelay(int ms) override { pullDelay_ = ms <= 100 ? 100 : ms; }
  QString Host() const override { return host_; }
  uint16_t Port() const override { return port_; }
  int TimeOut() const override { return timeOut_; }
  int PullDelay() const override { return pullDelay_; }

  bool ConnectSucceeds = true;
  bool SendSucceeds = true;
  QList<QByteArray> Sent;
  // The far side: the answer line to a frame, delivered later through OnFrame.
  std::function<QByteArray(const QByteArray&)> Respond;
  int AnswerDelayMs = 0;
  kvrsim::TAnswerPacing Pacing;  // late and doubled answers
  int TimeOutFloor = 1500;       // the client's; tests that wait for time-outs lower it

 private:
  bool active_ = false;
  QString host_;
  uint16_t port_ = 0;
  int timeOut_ = 1500;
  int pullDelay_ = 100;
  QObject guard_;  // answers still on their way die with the gateway
};

}  // namespace scopera::testing
