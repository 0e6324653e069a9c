/*
 * Drives the sending side of the link: commands wait in one queue and go out one at a time over
 * the serial port, a modem or the gateway. PollTimer starts the sends and AnswerTimer bounds the
 * wait for an answer; a tick fills an empty queue with a poll pass, sends the head and removes it.
 * Waiting code pumps events, so handlers may run in the middle of a method: sending_ makes ticks
 * inside such a wait do nothing, and sequence numbers find a request again after the queue has
 * shifted.
 */
#include "controller.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopedValueRollback>

#include <algorithm>

#include "devices/device.h"
#include "devices/device_views.h"
#include "link/gateway_client.h"
#include "link/link_views.h"
#include "link/serial_port.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "platform/number_text.h"
#include "platform/operator_prompts.h"
#include "platform/program_folder.h"

namespace scopera {

namespace {
const QString kComm = "Communication";
const QString kSystem = "System";
const QString kModem = "Modem";
constexpr int kSendAttempts = 3;  // a fourth failure disconnects and asks the operator
constexpr int kAttemptPauseSlices = 101;
constexpr int kAttemptSliceMs = 10;
constexpr int kModemSilenceMs = 2000;

TBaudRate BaudFromConfig(int rate) {
  switch (rate) {
    case 2400: return cbr2400;
    case 4800: return cbr4800;
    default: return cbr9600;
  }
}

int BaudToConfig(TBaudRate rate) {
  switch (rate) {
    case cbr2400: return 2400;
    case cbr4800: return 4800;
    case cbr9600: return 9600;
    default: return -1;
  }
}
}  // namespace

TController::TController(TIniFile& mainCfg, std::unique_ptr<TSerialPort> comm,
                         std::unique_ptr<TGatewayClient> client, QObject* parent)
    : QObject(parent), cfg_(mainCfg), comm_(std::move(comm)), client_(std::move(client)) {
  TrafficFile = LibraryDir() + "trafic.txt";
  SetSavePeriod(cfg_.ReadFloat(kSystem, "SavePeriod", kOneSecond));
  PhoneNo = cfg_.ReadString(kModem, "PhoneNo", QString());

  client_->OnLog = [this](int code, const QString& text) {
    if (EthLog) EthLog->LogClient(code, text);
  };
  client_->OnFrame = [this](const QByteArray& text) { OnGatewayAnswer(text); };
  // The gateway's state is the link's only when the link runs over it.
  client_->OnActive = [this](uint8_t state) {
    if (PortKind == pkGateway) SetActive(state & 1);
  };

  comm_->OnCharReceived = [this](int) { OnSerialChars(); };
  comm_->OnCommEvent = [this](uint32_t events, uint32_t status) {
    if (OnLineEvent) OnLineEvent(events, status);
  };
  comm_->OnLog = [this](const QString& text) { LogError(text); };
  comm_->SetEventMask(cevRING | cevRLSD | cevRXCHAR);
  comm_->SetFlowControl(cfcNone);

  // The timers repeat, so a tick that PollTimerTick ignores because sending_ is set is followed by
  // another; with a single shot, polling could end there.
  PollTimer.setSingleShot(false);
  PollTimer.setInterval(200);
  AnswerTimer.setSingleShot(false);
  AnswerTimer.setInterval(1000);
  connect(&PollTimer, &QTimer::timeout, this, &TController::PollTimerTick);
  connect(&AnswerTimer, &QTimer::timeout, this, &TController::AnswerTimeout);
}

TController::~TController() {
  client_->Disconnect();
  Active = false;
  PollTimer.stop();
  AnswerTimer.stop();
  comm_->Close();
  Devices.clear();
  queue_.clear();
}

// A running timer is left alone because QTimer::start would begin its interval anew, and frequent
// calls could then put the tick off again and again.
void TController::Enable(QTimer& timer, bool enabled) {
  if (!enabled)
    timer.stop();
  else if (!timer.isActive())
    timer.start();
}

TOperatorPrompts& TController::prompts() const {
  static TSilentPrompts silent;
  return Prompts ? *Prompts : silent;
}

bool TController::Closing() const { return Shell && Shell->Closing(); }

// ---- configuration ----------------------------------------------------------------------

void TController::LoadConfig() {
  MCS = uint8_t(cfg_.ReadInteger(kComm, "MCS", 0));
  PortKind = uint8_t(cfg_.ReadInteger(kComm, "PortKind", 0));
  client_->SetHost(cfg_.ReadString(kComm, "ethHost", QString()));
  client_->SetPort(uint16_t(cfg_.ReadInteger(kComm, "ethPort", 80)));
  client_->SetTimeOut(cfg_.ReadInteger(kComm, "ethTimeOut", 2000));
  client_->SetPullDelay(cfg_.ReadInteger(kComm, "ethPullDelay", 250));
  rsTimeOut = cfg_.ReadInteger(kComm, "rsTimeOut", 1000);
  rsPullDelay = cfg_.ReadInteger(kComm, "rsPullDelay", 200);
  modTimeOut = cfg_.ReadInteger(kComm, "modTimeOut", 3000);
  modPullDelay = cfg_.ReadInteger(kComm, "modPullDelay", 300);
  ApplyTimings(PortKind);

  // The file always holds the values in use, the gateway's after its clamping.
  cfg_.WriteInteger(kComm, "ethTimeOut", client_->TimeOut());
  cfg_.WriteInteger(kComm, "ethPullDelay", client_->PullDelay());
  cfg_.WriteInteger(kComm, "rsTimeOut", rsTimeOut);
  cfg_.WriteInteger(kComm, "rsPullDelay", rsPullDelay);
  cfg_.WriteInteger(kComm, "modTimeOut", modTimeOut);
  cfg_.WriteInteger(kComm, "modPullDelay", modPullDelay);

  // Closing comes before the new settings, and nothing reopens the port here; Connect, Dial and
  // SendCommand open it when they find it closed.
  if (comm_->Connected()) comm_->Close();
  comm_->SetPort(cfg_.ReadInteger(kComm, "Port", 2));
  comm_->SetBaudRate(BaudFromConfig(cfg_.ReadInteger(kComm, "BRate", -1)));
  comm_->SetByteSize(cfg_.ReadInteger(kComm, "ByteSize", 8));
  comm_->SetParity(TParity(qBound(0, cfg_.ReadInteger(kComm, "Parity", 0), int(cpSPACE))));
  comm_->SetStopBits(TStopBits(qBound(0, cfg_.ReadInteger(kComm, "StopBits", 0), int(csbTWO))));
}

void TController::ApplyTimings(uint8_t kind) {
  switch (kind) {
    case pkModem:
      AnswerTimer.setInterval(modTimeOut);
      PollTimer.setInterval(modPullDelay);
      break;
    case pkGateway:
      AnswerTimer.setInterval(client_->TimeOut());
      PollTimer.setInterval(client_->PullDelay());
      break;
    default:
      AnswerTimer.setInterval(rsTimeOut);
      PollTimer.setInterval(rsPullDelay);
      break;
  }
  UpdateRefreshTime();
}

bool TController::SaveConfig() {
  bool ok = cfg_.WriteInteger(kComm, "PortKind", PortKind);
  // The call stands left of && ok, so a setting is still written after an earlier one failed, and
  // one failure makes the result false.
  ok = cfg_.WriteInteger(kComm, "MCS", MCS) && ok;
  ok = cfg_.WriteInteger(kComm, "Port", comm_->Port()) && ok;
  ok = cfg_.WriteInteger(kComm, "BRate", BaudToConfig(comm_->BaudRate())) && ok;
  ok = cfg_.WriteInteger(kComm, "ByteSize", comm_->ByteSize()) && ok;
  ok = cfg_.WriteInteger(kComm, "Parity", comm_->Parity()) && ok;
  ok = cfg_.WriteInteger(kComm, "StopBits", comm_->StopBits()) && ok;
  ok = cfg_.WriteString(kComm, "ethHost", client_->Host()) && ok;
  ok = cfg_.WriteInteger(kComm, "ethPort", client_->Port()) && ok;
  return ok;
}

void TController::SetPhoneNo(const QString& number) {
  PhoneNo = number;
  cfg_.WriteString(kModem, "PhoneNo", number);
}

void TController::SetSavePeriod(TDateTime span) {
  SavePeriod = span < kOneSecond ? kOneSecond : span;
  cfg_.WriteFloat(kSystem, "SavePeriod", SavePeriod);
}

void TController::SetFileSize(int records) {
  FileSize = records;
  cfg_.WriteInteger(kSystem, "FileSize", records);
}

void TController::SetPaused(bool paused) { Paused = paused; }

// ---- connection -------------------------------------------------------------------------

void TController::Connect() {
  bool allow = true;
  if (OnQuery) OnQuery(1, allow);
  if (!allow) return;
  switch (PortKind) {
    case pkSerial:
      SetActive(comm_->Connected() ? true : comm_->Open());
      break;
    case pkModem:
      if (MCS & 1) {
        Dial(PhoneNo);
        SetActive(true);
      }
      break;
    case pkGateway: {
      // Connecting waits for the gateway with events running, as a send step does.
      const QScopedValueRollback<bool> waiting(sending_, true);
      SetActive(client_->Connect());
      break;
    }
  }
}

void TController::Disconnect() {
  if (!Active) return;
  bool allow = true;
  if (OnQuery) OnQuery(2, allow);
  if (!allow) return;
  switch (PortKind) {
    case pkSerial:
      comm_->Close();
      break;
    case pkModem:
      Dial(std::nullopt);
      comm_->Close();
      break;
    case pkGateway:
      client_->Disconnect();
      break;
  }
  SetActive(false);
}

// The gateway client's own report and Connect or Disconnect may both end up here for one change;
// comparing with the old state first lets OnStateChange hear of it once. AnswerTimer is not
// stopped: if it fires with the link off, AnswerTimeout only drops the wait.
void TController::SetActive(bool active) {
  const bool changed = active != Active;
  if (!active) EndStrayRun();
  Active = active;
  Enable(PollTimer, active);
  if (changed && OnStateChange) OnStateChange(active ? 1 : 2);
}

bool TController::IsBusy() const { return Busy || PollTimer.isActive() || AnswerTimer.isActive(); }

void TController::Dial(const std::optional<QString>& number) {
  // The modem's replies must not be taken for frames while it is being talked to, and no poll
  // request may slip into its command stream while a hang-up waits for the reply.
  auto frameHandler = std::move(comm_->OnCharReceived);
  comm_->OnCharReceived = nullptr;
  // The rollback restores the earlier value, not false: when SendStep reaches Dial through
  // Disconnect or Connect, sending_ stays true for the rest of that step.
  const QScopedValueRollback<bool> holdCycle(sending_, true);
  AnswerTimer.stop();
  awaited_.reset();  // no answer comes through the modem's dialogue
  if (!comm_->Connected()) comm_->Open();
  comm_->Write("ATH0\r\n");
  CollectReply(kModemSilenceMs);
  if (number) {
    comm_->Write("ATDT" + number->toLatin1() + "\r\n");
    const QByteArray reply = CollectReply(kModemSilenceMs);
    prompts().ShowInformation(QString::fromLatin1(reply));
  }
  comm_->OnCharReceived = std::move(frameHandler);
  Enable(PollTimer, Active);
}

// Collects bytes until the line has been silent for silenceMs, counted anew from each byte. With
// 2000 ms, a last byte at 1.5 s gives the reply at about 3.5 s, and a mute modem gives an empty
// one after 2 s.
QByteArray TController::CollectReply(int silenceMs) {
  QByteArray reply;
  QElapsedTimer silence;
  silence.start();
  while (silence.elapsed() < silenceMs) {
    char c;
    if (comm_->Read(&c, 1) == 1) {
      reply.append(c);
      silence.restart();
      continue;
    }
    PumpUntil([] { return false; }, 5);
  }
  return reply;
}

// ---- queue and cycle --------------------------------------------------------------------

QString TController::StackLine(const TKVRCommand& command) {
  return QString::asprintf("Addr%d|Cmd%d|Len%d", command.Addr, command.Cmd,
                           int(command.Data.size()));
}

void TController::RebuildStack() {
  QStringList lines;
  for (const TQueued& queued : queue_) lines.append(StackLine(queued.Command));
  stack_->Rebuild(lines);
}

void TController::SetCommandStack(TCommandStackView* view) {
  stack_ = view;
  if (!stack_) return;
  if (stack_->LineCount() != QueueLength()) RebuildStack();
  stack_->ShowStrayCount(strayCount_);
}

// Returns the command's position, which holds only until an earlier one is removed. Busy covers
// the change of queue and view, and SendStep waits for it to clear.
int TController::AddCommand(const TKVRCommand& command) {
  Busy = true;
  queue_.push_back(TQueued{command, nextSeq_++});
  if (StackShown()) {
    stack_->AddLine(StackLine(command));
    if (stack_->LineCount() != QueueLength()) RebuildStack();
  }
  // Wakes an idle cycle. With the link off, the tick just stops the timer again and the command
  // stays queued.
  if (!PollTimer.isActive() && !AnswerTimer.isActive() && !client_->Active()) Enable(PollTimer, true);
  Busy = false;
  return QueueLength() - 1;
}

void TController::RemoveCommand(int position) {
  if (position < 0 || position >= QueueLength()) return;
  Busy = true;
  queue_.erase(queue_.begin() + position);
  if (StackShown()) {
    if (position < stack_->LineCount()) stack_->DeleteLine(position);
    if (stack_->LineCount() != QueueLength()) RebuildStack();
  }
  Busy = false;
}

void TController::PollTimerTick() {
  // A send step waiting between attempts, or a modem dialogue, pumps the event loop; the tick
  // must not start a send inside it.
  if (sending_) return;
  PollTimer.stop();
  if (!Active) return;
  if (Paused) {
    AnswerTimer.stop();
  } else {
    if (queue_.empty()) QueuePollPass();
    if (!queue_.empty() && LineQuiet()) SendStep();
  }
  // While AnswerTimer runs, polling stays stopped, and the answer or the time-out starts it again.
  // If LineQuiet has started PollTimer for its remaining wait, Enable leaves that run untouched.
  Enable(PollTimer, Active && !AnswerTimer.isActive());
  if (Closing()) {
    PollTimer.stop();
    AnswerTimer.stop();
  }
  ++turns_;
}

// Sends the head of the queue, retrying while the link is active, and then removes it. Events run
// in the waits, so the queue may be different after each of them and is looked at again.
void TController::SendStep() {
  if (queue_.empty()) return;
  auto waitWhileBusy = [this] {
    while (Busy) {
      if (!Active) return false;
      PumpMessages();
    }
    return true;
  };
  if (!waitWhileBusy()) return;
  if (StackShown() && stack_->LineCount() != QueueLength()) RebuildStack();
  if (Shell && Shell->SearchAnimating() &&
      (queue_.empty() || (queue_.size() == 1 && queue_.front().Command.Cmd == fnIdentify)))
    Shell->StopSearchAnimation();
  if (queue_.empty()) return;

  const uint64_t sent = queue_.front().Seq;
  const QScopedValueRollback<bool> sending(sending_, true);
  int attempts = 0;
  while (Active) {
    if (SendCommand(queue_.front().Command)) break;
    for (int i = 0; i < kAttemptPauseSlices; ++i) PumpFor(kAttemptSliceMs);
    // Failures 1 to 3 are just retried; the fourth makes 4 > 3 and disconnects. The count is not
    // reset, so after a reconnect the next failure asks at once.
    if (++attempts > kSendAttempts) {
      Disconnect();
      // The Polish question says the named connection is missing and advises switching it off and
      // checking the settings. Yes leaves the link off, which ends the loop; No connects and tries
      // the same request again.
      const bool keepOff = prompts().AskYesNo(
          QString::fromUtf8("Brak połączenia z %1\r\nWyłączyć połączenie ?\r\n(Zaleceamy "
                            "wyłączyć połączenie i sprawdzić ustawienia.)")
              .arg(ConnectionName));
      if (!keepOff) Connect();
    }
    // A device removed meanwhile takes its requests with it.
    if (queue_.empty() || queue_.front().Seq != sent) break;
  }
  if (!waitWhileBusy()) return;

  // The head goes whether it was sent or the link was lost; a missing answer is the time-out's
  // business, never a reason to send again.
  for (int i = 0; i < QueueLength(); ++i) {
    if (queue_[i].Seq == sent) {
      RemoveCommand(i);
      break;
    }
  }
  UpdateLoadGauge();
}

// Rises at once and falls slowly: the value in hundredths jumps to a larger load, else keeps 99
// parts in 100 of itself plus one part of the load. Three queued commands give 300; with the queue
// then empty, the next steps are 297 and 294, both shown as 3. The division truncates, so the
// value does reach 0 instead of stopping just above it.
void TController::UpdateLoadGauge() {
  const int load = QueueLength() * 100;
  loadHundredths_ = load > loadHundredths_ ? load : (load + 99 * loadHundredths_) / 100;
  // Rounded to the nearest unit, halves to even.
  int shown = loadHundredths_ / 100;
  // 251 is shown as 3 and 250 as 2, while 350 becomes 4: an exact half goes up only from an odd
  // unit.
  const int rest = loadHundredths_ % 100;
  if (rest > 50 || (rest == 50 && (shown & 1))) ++shown;
  if (shown != shownLoad_) {
    shownLoad_ = shown;
    if (Shell) Shell->ShowLoad(shown);
  }
}

int TController::PullDelay() const {
  switch (PortKind) {
    case pkModem:
      return modPullDelay;
    case pkGateway:
      return client_->PullDelay();
    default:
      return rsPullDelay;
  }
}

void TController::NoteArrival() {
  lastArrival_.start();
}

// After a time-out, true only once the line has been silent for the guard time or the upper bound
// has passed. Say the guard is 100 ms and the time-out 1000 ms: a byte 30 ms ago leaves 70 ms, but
// 1090 ms after the time-out only 1000 + 100 - 1090 = 10 ms remain.
bool TController::LineQuiet() {
  if (!quiet_) return true;
  const int guard = PortKind == pkGateway ? GatewayGuardMs : SerialGuardMs;
  // A line that never falls silent (a babbling device, a gateway streaming other traffic) must
  // not stop the polling: the wait is bounded by the time-out and the guard together.
  const qint64 left = std::min(guard - lastArrival_.elapsed(),
                               AnswerTimer.interval() + guard - timedOut_.elapsed());
  if (left > 0) {
    // Starting with a time also replaces the timer's interval, which is why the pull delay is set
    // again once the guard is over.
    PollTimer.start(int(left));
    return false;
  }
  quiet_ = false;
  PollTimer.setInterval(PullDelay());
  return true;
}

bool TController::SendCommand(const TKVRCommand& command) {
  // Whatever arrives from now until this request is out answers nothing.
  awaited_.reset();
  if (!Active) return false;
  // A register answer does not carry its start register, so DispatchAnswer picks the target from
  // LastStart. Data bytes 0x01 0x2C give 300; a command with two data bytes or fewer gives
  // regNone.
  LastStart = command.Data.size() > 2 ? uint16_t(command.Byte(0) << 8 | command.Byte(1))
                                       : uint16_t(regNone);
  // Encoded from a copy: a retried head must not collect a checksum byte per attempt.
  TKVRCommand request = command;
  AppendLrc(request);
  QByteArray frame = EncodeFrame(request);
  if (TrafficRecording) LogTraffic("o\t" + frame);
  AnswerTimer.stop();
  PollTimer.stop();

  bool sent;
  if (PortKind == pkGateway) {
    // The send waits out the pull delay with events running; only once the text is out may an
    // answer be its answer.
    sent = client_->SendText(frame, false) == 0;
    // The command is kept without its checksum byte, because AnswerFits compares it with an answer
    // whose checksum is already removed; keeping the encoded request would make an echo differ.
    if (sent) awaited_ = command;
    ApplyTimings(pkGateway);
  } else {
    if (!comm_->Connected()) comm_->Open();
    // The receive buffer is emptied right before the request goes; what was waiting there is
    // looked at (and dropped as stray) first.
    OnSerialChars();
    RxBuffer.clear();
    // A quick controller may answer while the write is still being flushed.
    awaited_ = command;
    sent = comm_->Write(frame) == frame.size();
    if (!sent) awaited_.reset();
    ApplyTimings(PortKind);
  }
  Enable(AnswerTimer, sent);
  // After a failure PollTimer may tick while SendStep pauses between attempts; sending_ makes
  // those ticks return.
  Enable(PollTimer, !sent && Active);
  return sent;
}

// Ends the wait without sending the request again. The awaited request is dropped even with the
// link off, so a late answer can no longer be taken for it.
void TController::AnswerTimeout() {
  AnswerTimer.stop();
  awaited_.reset();
  if (!Active) return;
  RxBuffer.clear();
  EndStrayRun();
  // The answer may still come: the next request waits for the line to be quiet.
  quiet_ = true;
  timedOut_.start();
  // Nothing need have arrived, yet the guard counts from here, so the next request goes no sooner
  // than one guard time after the time-out.
  lastArrival_.start();
  // CurrentIndex is -1 once RemoveDevice has taken that device away; Device then returns null and
  // no device is charged.
  if (TKVRDevice* device = Device(CurrentIndex)) {
    device->SetConnected(false);
    ReportDevice(device, dcNoAnswer);
    if (ErrorLog) {
      ErrorLog->Append(DateTimeText(QDateTime::currentDateTime()) + " TimeOut : \r\n", clOlive);
      ErrorLog->Append(PassReportText(), clGreen);
      ErrorLog->Append(QString(" * Address : %1\r\n * Name    : %2\r\n")
                           .arg(device->Address)
                           .arg(device->Name),
                       clBlack);
    }
  }
  Enable(PollTimer, true);
  ++turns_;
}

// Only dcNoAnswer counts as a failure; a report without it sets FailCount back to 0, so failures
// add up only in a row. Once the count is above 3, NewRun makes DispatchAnswer start a new run
// when the next status word closes a pass.
void TController::ReportDevice(TKVRDevice* device, TChangeFlags flags) {
  device->NoAnswer = (flags & dcNoAnswer) != 0;
  if (device->NoAnswer) {
    device->CountFailure();
    if (device->FailCount > 3) device->NewRun = true;
  } else {
    device->FailCount = 0;
  }
  if (OnDeviceUpdate) OnDeviceUpdate(device, flags);
}

// ---- devices ----------------------------------------------------------------------------

TKVRDevice* TController::Device(int index) const {
  if (index < 0 || index >= DeviceCount()) return nullptr;
  return Devices[index].get();
}

TKVRDevice* TController::FindDevice(int address) const {
  for (const auto& device : Devices)
    if (device->Address == address) return device.get();
  return nullptr;
}

// The list owns the device; because it holds pointers, the returned one stays valid when the list
// grows. An address already in use is not looked for here: DispatchAnswer calls FindDevice first.
TKVRDevice* TController::AddDevice(int address) {
  Devices.push_back(std::make_unique<TKVRDevice>(address, this));
  UpdateRefreshTime();
  return Devices.back().get();
}

// Destroys the device, so the caller's pointer is dead afterwards; a device not in the list is
// ignored. The link is switched off before the list changes and comes back only if it was on.
void TController::RemoveDevice(TKVRDevice* device) {
  int index = -1;
  for (int i = 0; i < DeviceCount(); ++i)
    if (Devices[i].get() == device) index = i;
  if (index < 0) return;

  const bool wasActive = Active;
  prompts().SetBusyCursor(true);
  SetActive(false);
  PumpUntil([this] { return !PollTimer.isActive(); }, -1);
  if (device->Views) device->Views->DeleteTreeNode();
  const uint8_t address = uint8_t(device->Address);
  // Backwards, since RemoveCommand shifts later entries down; a forward loop would skip the one
  // after each removal.
  for (int i = QueueLength() - 1; i >= 0; --i)
    if (queue_[i].Command.Addr == address) RemoveCommand(i);
  NextIndex = 0;
  // The last device moves into the gap; a pending time-out must not be charged to it.
  const int last = DeviceCount() - 1;
  // With devices 0 to 3 and number 1 removed, device 3 moves to 1: a CurrentIndex of 1 becomes -1,
  // 3 becomes 1, and 0 or 2 stays.
  if (CurrentIndex == index)
    CurrentIndex = -1;
  else if (CurrentIndex == last)
    CurrentIndex = index;
  // If the removed device is itself the last, the self-move keeps the pointer and pop_back
  // destroys it.
  Devices[index] = std::move(Devices[last]);
  Devices.pop_back();
  UpdateRefreshTime();
  if (wasActive) SetActive(true);
  prompts().SetBusyCursor(false);
}

// ---- diagnostics ------------------------------------------------------------------------

void TController::LogTraffic(const QByteArray& text) {
  QFile file(TrafficFile);
  const bool written =
      file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(text) == text.size();
  // A full disk must not stop the link: the entry is lost, and the failure reported once.
  if (!written && !trafficFailed_) LogError("Traffic file not written: " + file.errorString());
  // A success clears the flag, so a fresh failure after it is reported again.
  trafficFailed_ = !written;
}

void TController::LogError(const QString& text) {
  if (ErrorLog) ErrorLog->Append(DateTimeText(QDateTime::currentDateTime()) + " " + text + "\r\n", clRed);
}

QString TController::RefreshTimeText() const {
  // Four devices at 200 ms give 4 * 200 * 1.1 * 9 / 1000 = 7.92 seconds; without devices the
  // result is 0.
  return FixedText(DeviceCount() * PollTimer.interval() * 1.1 * 9 / 1000) + "s";
}

void TController::UpdateRefreshTime() {
  if (Shell) Shell->ShowRefreshTime(RefreshTimeText());
}

}  // namespace scopera
