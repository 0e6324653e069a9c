#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

#include "link/gateway_client.h"

namespace scopera {

class TSrvCmd;

// The TCP client of the Nexoda gateway. Frame texts go out as they are and come back as lines
// ending in CR LF (routed by their first character, ':' frames and '$' commands); the gateway's
// own commands are answered without a line end, so an answer is known by its own length.
// Waiting (connecting, an answer) pumps the event loop with a time limit.
class TEthClient : public QObject, public TGatewayClient {
  Q_OBJECT

 public:
  static constexpr int kMaxPacket = 900;
  // What the receive buffer holds at most without a line end. A frame line is at most 513
  // characters and a command answer 900, so more than this is noise from the peer.
  static constexpr int kMaxBuffer = 4096;
  static constexpr int kSocketLimitMs = 5000;
  static constexpr int kIdleMs = 1000;
  // Windows Sockets codes the log has always shown: not a socket, and not connected.
  static constexpr int kNotSocket = 10038;
  static constexpr int kNotConnected = 10057;

  explicit TEthClient(QObject* parent = nullptr);
  ~TEthClient() override;

  bool Connect() override;
  bool Disconnect() override;
  void Reconnect();
  bool Active() const override { return active_; }
  bool Send(const QByteArray& text);
  int SendText(QByteArray& text, bool wait) override;
  bool SendSrvCmd(TSrvCmd& command);
  bool WaitAnswer();
  QByteArray GetAnswer() const { return buffer_; }

  void SetHost(const QString& host) override;
  void SetPort(uint16_t port) override;
  void SetLogin(const QString& login);
  void SetPassword(const QString& password);
  void SetTimeOut(int ms) override;
  void SetPullDelay(int ms) override;
  QString Host() const override { return host_; }
  uint16_t Port() const override { return port_; }
  QString Login() const { return login_; }
  QString Password() const { return password_; }  // kept for the settings dialog, never sent
  int TimeOut() const override { return timeOut_; }
  int PullDelay() const override { return pullDelay_; }

  std::function<void(const QByteArray& text)> OnCommand;  // a '$' text nobody waited for
  std::function<void()> OnKeepAlive;

 private:
  template <typename T>
  void ChangeSetting(T& setting, const T& value);
  bool SetSocketActive(bool target);
  bool SocketOpen() const;
  void SetActiveState(bool active);
  void Log(int code, const QString& text);
  bool AnswerComplete() const;
  int CommandLength() const;  // 8 + n of the '$' text at the front, or -1 while unknown
  void BoundBuffer();
  void OnReadyRead();
  void OnSocketError(QAbstractSocket::SocketError error);
  void OnIdle();

  QTcpSocket socket_;
  QTimer idle_;
  QElapsedTimer clock_;
  QString host_;
  uint16_t port_ = 0;
  QString login_;
  QString password_;
  bool active_ = false;
  int timeOut_ = 1500;
  int pullDelay_ = 100;
  qint64 nextSendMs_ = 0;
  QByteArray buffer_;
  bool waiting_ = false;  // a command waits for its answer in the buffer
};

}  // namespace scopera
