#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "devices/device_host.h"
#include "link/change_flags.h"
#include "link/kvr_command.h"
#include "platform/date_time.h"

namespace scopera {

class TAlarmRecords;
class TCommandStackView;
class TEthLog;
class TGatewayClient;
class TIniFile;
class TKVRDevice;
class TLinkShell;
class TOperatorPrompts;
class TRichLog;
class TSerialPort;
class TJournal;
class TSessionGuard;
class TStorageMonitor;

enum TPortKind : uint8_t { pkSerial = 0, pkModem = 1, pkGateway = 2 };

// The one link object: devices, request queue, transports, timers and the communication
// settings. It sends one request at a time, waits for its answer or the time-out, and when the
// queue runs dry fills it with the poll pass of the next device in turn. Everything runs on the
// main thread; the waits pump the event loop, so Busy guards the queue against re-entry.
class TController : public QObject, public TDeviceHost {
  Q_OBJECT

 public:
  TController(TIniFile& mainCfg, std::unique_ptr<TSerialPort> comm,
              std::unique_ptr<TGatewayClient> client, QObject* parent = nullptr);
  ~TController() override;

  // Configuration (Main.cfg).
  void LoadConfig();
  bool SaveConfig();
  void SetPhoneNo(const QString& number);
  void SetSavePeriod(TDateTime span);  // never below one second
  void SetFileSize(int records);
  void SetPaused(bool paused);

  // Connection.
  void Connect();
  void Disconnect();
  void SetActive(bool active);
  bool IsBusy() const;
  // A send step, a modem dialogue or a gateway connect is waiting with events running further
  // down the stack: whatever the events do must leave the controller in place until it returns.
  bool InLinkWait() const { return sending_; }
  void Dial(const std::optional<QString>& number);  // no number: hang up only
  QByteArray CollectReply(int silenceMs);

  // Queue and cycle.
  int AddCommand(const TKVRCommand& command);
  void RemoveCommand(int position);
  void PollTimerTick();
  void SendStep();
  bool SendCommand(const TKVRCommand& command);
  void AnswerTimeout();
  void ReportDevice(TKVRDevice* device, TChangeFlags flags);

  // Frames and answers. An answer is taken only for the request awaiting it, and only when it
  // fits that request; any other is a stray answer, dropped and counted.
  void OnSerialChars();
  void OnGatewayAnswer(const QByteArray& text);
  void DispatchAnswer(TKVRCommand& answer);
  void ReportException(const TKVRCommand& answer);
  // The request sent whose answer is awaited; none after its answer or its time-out.
  const std::optional<TKVRCommand>& Awaited() const { return awaited_; }
  // Stray answers since the start.
  int StrayCount() const { return strayCount_; }
  // Poll ticks and time-outs handled to their end since the start. A cycle held up in a wait
  // that does not return stops counting, while the events inside the wait keep running.
  uint64_t CycleTurns() const { return turns_; }

  // Requests.
  void QueueIdentify(int address);
  int QueueRead(TKVRCommand& command, uint8_t function, uint16_t start, uint8_t count);
  void QueuePollPass();
  void SwitchDevice(TKVRDevice* device, bool on);
  void WriteSetValue(TKVRDevice* device, int index);
  void ResetAlarms(TKVRDevice* device, uint32_t code);

  // Devices.
  TKVRDevice* AddDevice(int address);
  void RemoveDevice(TKVRDevice* device);
  int DeviceCount() const { return int(Devices.size()); }
  TKVRDevice* Device(int index) const;
  TKVRDevice* FindDevice(int address) const;

  void LogTraffic(const QByteArray& text);
  // A fault of the link or of the storage, dated, in red in the controller error log.
  void LogError(const QString& text) override;
  TIniFile& MainCfg() const override { return cfg_; }

  // What the main window shows of the link.
  QString RefreshTimeText() const;
  int QueueLoad() const { return shownLoad_; }
  // Hands the command stack window to the controller (nullptr when it closes).
  void SetCommandStack(TCommandStackView* view);
  TCommandStackView* CommandStack() const { return stack_; }

  // The queue as it stands, head first.
  int QueueLength() const { return int(queue_.size()); }
  const TKVRCommand& Queued(int position) const { return queue_[position].Command; }

  TSerialPort& Comm() { return *comm_; }
  TGatewayClient& Client() { return *client_; }
  QTimer PollTimer;
  QTimer AnswerTimer;

  uint8_t PortKind = pkSerial;
  bool Active = false;
  bool Paused = false;
  bool Busy = false;
  std::vector<std::unique_ptr<TKVRDevice>> Devices;
  int NextIndex = 0;
  int CurrentIndex = -1;
  uint16_t LastStart = regNone;
  QByteArray RxBuffer;
  QString ConnectionName;
  QString PhoneNo;
  uint8_t MCS = 0;
  int rsTimeOut = 1000;
  int rsPullDelay = 200;
  int modTimeOut = 3000;
  int modPullDelay = 300;
  // After a time-out the next request waits until nothing has arrived for the guard time (and
  // at least the pull delay, and never longer than the time-out and the guard together), so an
  // answer late by less than the time-out and the guard arrives while nothing is awaited and
  // is dropped as stray, whatever its shape. On the serial line any character counts as an
  // arrival: at 9600 baud the characters of a frame are about 1 ms apart, so 250 ms of silence
  // means no answer is under way. Over the gateway whole lines count; one second covers the
  // latency spikes of a busy or mobile network that outlast the time-out.
  int SerialGuardMs = 250;
  int GatewayGuardMs = 1000;
  bool TrafficRecording = false;
  QString TrafficFile;  // Library/trafic.txt

  // Events; an unset one is skipped.
  std::function<void(TKVRDevice* device, TChangeFlags flags)> OnDeviceUpdate;
  std::function<void(int kind, bool& allow)> OnQuery;  // 1 before connecting, 2 before disconnecting
  std::function<void(int state)> OnStateChange;        // 1 active, 2 inactive
  std::function<void(uint32_t events, uint32_t modemStatus)> OnLineEvent;

  // The station around the link; each may stay unset.
  TSessionGuard* Session = nullptr;
  TAlarmRecords* AlarmRecords = nullptr;
  TJournal* Journal = nullptr;  // the operator's commands, each as it is queued
  TRichLog* ErrorLog = nullptr;
  TEthLog* EthLog = nullptr;
  TLinkShell* Shell = nullptr;

 private:
  struct TQueued {
    TKVRCommand Command;
    uint64_t Seq;  // tells the sent head apart from whatever took its place meanwhile
  };

  bool StackShown() const { return stack_ != nullptr; }
  static QString StackLine(const TKVRCommand& command);
  void RebuildStack();
  void UpdateLoadGauge();
  void UpdateRefreshTime();
  // Where a decoded frame goes: taken for the awaited request, or dropped as stray. `text` is
  // the frame line as it came, for the traffic file.
  void FinishAnswer(TKVRCommand& answer, const QByteArray& text, bool viaGateway);
  // Takes the first complete frame off the serial buffer; false when there is none (left).
  bool TakeSerialFrame();
  // Looks at the first line of a gateway text; returns where the next one may start, or -1.
  int TakeGatewayLine(const QByteArray& text);
  // The wait for the awaited request ends without an answer to it (a garbled frame).
  void EndWait();
  void NoteStray(const TKVRCommand& answer, const QByteArray& text, bool viaGateway);
  // One line in the controller log for the strays since the last answer taken or time-out.
  void EndStrayRun();
  // An exception answer still counts as the read being answered.
  void NoteExceptionAnswered(const TKVRCommand& answer, const TKVRCommand& request);
  // False, with the poll timer set for the rest, while the line must stay quiet after a time-out.
  bool LineQuiet();
  void NoteArrival();
  int PullDelay() const;
  // " * SubAddr : ..." and " * Device  : ...", shared by the time-out and exception reports.
  QString PassReportText() const;
  // A timer that is already running keeps its phase, as an enabled timer does when enabled again.
  static void Enable(QTimer& timer, bool enabled);
  void ApplyTimings(uint8_t kind);
  bool Closing() const;
  TOperatorPrompts& prompts() const;

  TIniFile& cfg_;
  std::unique_ptr<TSerialPort> comm_;
  std::unique_ptr<TGatewayClient> client_;
  std::deque<TQueued> queue_;
  uint64_t nextSeq_ = 0;
  TCommandStackView* stack_ = nullptr;
  int loadHundredths_ = 0;
  bool trafficFailed_ = false;
  bool sending_ = false;
  int shownLoad_ = 0;

  std::optional<TKVRCommand> awaited_;
  int strayCount_ = 0;
  uint64_t turns_ = 0;
  int strayRun_ = 0;  // strays not yet written to the controller log, and from whom
  QList<int> strayAddresses_;
  bool quiet_ = false;         // a time-out happened; the next request waits for quiet
  QElapsedTimer timedOut_;     // since that time-out
  QElapsedTimer lastArrival_;  // since the time-out or the last arrival after it
};

}  // namespace scopera
