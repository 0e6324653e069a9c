// Receiving answers: frame assembly on the serial port, frames from the gateway, and the
// dispatch of a valid answer into its device with the change flags.

#include <QDateTime>

#include "devices/device.h"
#include "link/answer_match.h"
#include "link/controller.h"
#include "link/link_views.h"
#include "link/poll_plan.h"
#include "link/serial_port.h"
#include "platform/date_time.h"

namespace scopera {

namespace {
// The longest frame text Modbus ASCII allows is 513 characters; a line that grows far beyond
// it without a line end is noise, and only its tail can still hold the start of an answer.
constexpr int kMaxRxBuffer = 1024;

uint32_t FoldBytes(const TKVRCommand& answer, int first, int count) {
  uint32_t value = 0;
  for (int i = first; i < first + count; ++i) value = (value << 8) | answer.Byte(i);
  return value;
}

// What became of a block of an answer: not taken (malformed), taken as it was, or changed.
enum class TStore { Rejected, Unchanged, Changed };

// A block of k registers: only an answer of exactly 2k + 1 bytes announcing 2k is taken.
TStore StoreRegisters(const TKVRCommand& answer, int k, int16_t* target) {
  if (answer.Data.size() != 2 * k + 1 || answer.Byte(0) != 2 * k) return TStore::Rejected;
  TStore result = TStore::Unchanged;
  for (int j = 0; j < k; ++j) {
    const int16_t r = int16_t(answer.Byte(2 * j + 1) << 8 | answer.Byte(2 * j + 2));
    if (r != target[j]) {
      target[j] = r;
      result = TStore::Changed;
    }
  }
  return result;
}

// Functions 1 and 2: a count byte, then that many bytes, the first ending most significant.
// An answer shorter than its count announces is ignored.
TStore FoldBits(const TKVRCommand& answer, uint32_t& target) {
  if (answer.Data.isEmpty() || answer.Data.size() < 1 + answer.Byte(0)) return TStore::Rejected;
  const uint32_t value = FoldBytes(answer, 1, answer.Byte(0));
  if (value == target) return TStore::Unchanged;
  target = value;
  return TStore::Changed;
}

bool IsWord(const TKVRCommand& answer) { return answer.Data.size() == 5 && answer.Byte(0) == 4; }
}  // namespace

void TController::OnSerialChars() {
  char chunk[256];
  int n;
  bool arrived = false;
  while ((n = comm_->Read(chunk, sizeof chunk)) > 0) {
    RxBuffer.append(chunk, n);
    arrived = true;
  }
  if (arrived) NoteArrival();
  if (RxBuffer.size() > kMaxRxBuffer) RxBuffer.remove(0, RxBuffer.size() - kMaxRxBuffer);
  if (!Active) return;
  // A repeated or foreign answer may come in the same arrival as the awaited one; every
  // complete frame is looked at.
  while (Active && TakeSerialFrame()) {
  }
}

bool TController::TakeSerialFrame() {
  const int colon = RxBuffer.indexOf(':');
  if (colon < 0) {
    RxBuffer.clear();
    return false;
  }
  RxBuffer.remove(0, colon);
  const int end = RxBuffer.indexOf("\r\n");
  if (end < 0) return false;  // wait for the rest
  // No ':' occurs inside a frame, so the last one before the line end starts it; a torn frame
  // left over from line noise does not swallow the answer behind it.
  RxBuffer.remove(0, RxBuffer.lastIndexOf(':', end));
  const int frameEnd = RxBuffer.indexOf("\r\n");
  const QByteArray frame = RxBuffer.left(frameEnd + 2);

  TKVRCommand answer;
  const int bodyLength = frameEnd - 1;
  const int used = DecodePairs(RxBuffer.constData() + 1, bodyLength, answer);
  if (bodyLength - used >= 2) {
    // Not hexadecimal: the answer is lost and the time-out will say so.
    if (TrafficRecording) LogTraffic("i\t" + frame);
    RxBuffer.clear();
    return false;
  }
  // Anything after the line end stays; it is looked at next, and dropped unless it starts a
  // frame.
  RxBuffer.remove(0, frameEnd + 2);
  FinishAnswer(answer, frame, false);
  return true;
}

void TController::OnGatewayAnswer(const QByteArray& text) {
  // The client hands on a line with whatever came after it in the same reception: a stray
  // answer and the awaited one may come together, and each is looked at.
  QByteArray rest = text;
  for (;;) {
    const int next = TakeGatewayLine(rest);
    if (next < 0) return;
    rest.remove(0, next);
    const int colon = rest.indexOf(':');
    if (colon < 0 || rest.indexOf("\r\n", colon) < 0) return;
  }
}

int TController::TakeGatewayLine(const QByteArray& text) {
  NoteArrival();
  const bool logVisible = EthLog && EthLog->IsVisible();
  if (logVisible) {
    const QTime now = QTime::currentTime();
    EthLog->AppendLine(QString::asprintf("Ctrl RX\r\n time = %d:%.2d:%.2d.%.3d\r\n len  = %db",
                                         now.hour(), now.minute(), now.second(), now.msec(),
                                         int(text.size())),
                       clGreen);
  }
  const int colon = text.indexOf(':');
  const int start = colon < 0 ? text.size() : colon + 1;
  const int end = text.indexOf("\r\n", start);
  const int next = end < 0 ? -1 : end + 2;
  const QByteArray body = text.mid(start, (end < 0 ? text.size() : end) - start);
  if (body.isEmpty()) {
    if (EthLog) EthLog->AppendLine(" Incorrect", clRed);
    if (logVisible)
      EthLog->AppendLine("  Data = \"" + QString::fromLatin1(text) + "\"", clBlack);
    EndWait();
    return next;
  }
  if (logVisible) EthLog->AppendLine(" data = \"" + QString::fromLatin1(body) + "\"", clBlack);

  TKVRCommand answer;
  if (DecodePairs(body.constData(), body.size(), answer) == body.size())
    FinishAnswer(answer, ":" + body + "\r\n", true);
  else
    EndWait();
  return next;
}

void TController::EndWait() {
  // Nothing tells a garbled frame from the awaited answer: the wait ends as it always has, but
  // only a wait that is going on.
  if (!awaited_) return;
  DropAwaited(TWriteOutcome::NoAnswer);
  AnswerTimer.stop();
  Enable(PollTimer, Active);
}

void TController::FinishAnswer(TKVRCommand& answer, const QByteArray& text, bool viaGateway) {
  if (!CheckLrc(answer)) {
    if (!viaGateway && TrafficRecording) LogTraffic("i\t" + text);
    EndWait();
    return;
  }
  if (!awaited_ || !AnswerFits(*awaited_, answer)) {
    NoteStray(answer, text, viaGateway);
    return;
  }
  // Frames over the gateway are recorded on sending only.
  if (!viaGateway && TrafficRecording) LogTraffic("i\t" + text);
  const TKVRCommand request = *awaited_;
  const uint64_t seq = awaitedSeq_;
  awaited_.reset();
  awaitedSeq_ = 0;
  AnswerTimer.stop();
  EndStrayRun();
  if (answer.Cmd & kExceptionBit) {
    NoteExceptionAnswered(answer, request);
    ReportException(answer);
    FinishWrite(seq, TWriteOutcome::Refused, answer.Data.isEmpty() ? 0 : answer.Byte(0));
  } else {
    DispatchAnswer(answer);
    FinishWrite(seq, TWriteOutcome::Done);
  }
  Enable(PollTimer, Active);
}

void TController::NoteStray(const TKVRCommand& answer, const QByteArray& text, bool viaGateway) {
  ++strayCount_;
  ++strayRun_;
  if (!strayAddresses_.contains(answer.Addr)) strayAddresses_.append(answer.Addr);
  if (TrafficRecording) LogTraffic("s\t" + text);
  if (viaGateway && EthLog)
    EthLog->AppendLine(
        QString(" Stray answer : address %1, function %2").arg(answer.Addr).arg(answer.Cmd), clRed);
  if (StackShown()) stack_->ShowStrayCount(strayCount_);
}

void TController::EndStrayRun() {
  if (strayRun_ == 0) return;
  QStringList from;
  for (int address : strayAddresses_) from.append(QString::number(address));
  if (ErrorLog)
    ErrorLog->Append(DateTimeText(QDateTime::currentDateTime()) +
                         QString(" Stray answers : %1 from address%2 %3\r\n")
                             .arg(strayRun_)
                             .arg(from.size() > 1 ? "es" : "")
                             .arg(from.join(", ")),
                     clOlive);
  strayRun_ = 0;
  strayAddresses_.clear();
}

void TController::NoteExceptionAnswered(const TKVRCommand& answer, const TKVRCommand& request) {
  TKVRDevice* device = FindDevice(answer.Addr);
  const uint16_t start = request.Data.size() >= 2 ? uint16_t(request.Byte(0) << 8 | request.Byte(1))
                                                  : uint16_t(regNone);
  const int read = PlanRead(request.Cmd, start);
  if (device && read >= 0) device->AnsweredReads |= uint16_t(1u << read);
}

void TController::DispatchAnswer(TKVRCommand& answer) {
  TChangeFlags flags = 0;
  TKVRDevice* device = FindDevice(answer.Addr);

  if (answer.Cmd == fnIdentify) {
    // Fourteen bytes carry the identity; anything shorter is too garbled to create or change
    // a device.
    if (answer.Data.size() < 14) return;
    flags |= dcIdentified;
    if (!device) {
      device = AddDevice(answer.Addr);
      device->OpenSampleFile(SampleFolder + "device_" + QString::number(answer.Addr) + ".irm");
      device->NewRun = true;
      flags |= dcNewDevice;
    }
    if (device->GetVersion() != answer.Byte(3)) {
      device->IdVersion = answer.Byte(3);
      device->NewRun = true;
      flags |= dcIdentChanged;
    }
    const auto counts = [device] {
      return std::array<int, 7>{device->InB,  device->InX,  device->InE, device->OutY,
                                device->OutQ, device->OutD, device->OutP};
    };
    const auto before = counts();
    device->SetRegisterCounts(answer.Byte(6), answer.Byte(7), answer.Byte(9), answer.Byte(13),
                              answer.Byte(10), answer.Byte(11), answer.Byte(12));
    if (device->Model != answer.Byte(1)) {
      device->SetModel(answer.Byte(1));
      device->NewRun = true;
      flags |= dcIdentChanged;
    } else if (counts() != before) {
      // Same model with other registers: the windows need descriptors for every register.
      device->LoadCatalogue();
    }
  } else if (!device) {
    return;
  }

  device->SetConnected(true);
  TSampleRecord& sample = device->Sample;
  uint16_t answered = 0;  // the read of the plan this answer was taken for
  const auto take = [&](TStore store, int read, TChangeFlags flag) {
    if (store == TStore::Rejected) return;
    answered |= uint16_t(1u << read);
    if (store == TStore::Changed) flags |= flag;
  };
  switch (answer.Cmd) {
    case fnReadCoils:
      take(FoldBits(answer, sample.OutBits), prOutBits, dcOutputBits);
      break;
    case fnReadInputBits:
      take(FoldBits(answer, sample.InBits), prInBits, dcInputBits);
      break;
    case fnReadHolding:
      switch (LastStart) {
        case regP:
          take(StoreRegisters(answer, device->OutP, sample.P), prP, dcHoldingRegs);
          break;
        case regY:
          take(StoreRegisters(answer, device->OutY, sample.Y), prY, dcHoldingRegs);
          break;
        case regAlarmWord:
          if (IsWord(answer)) {
            answered |= 1u << prAlarmWord;
            const uint32_t word = FoldBytes(answer, 1, 4);
            if (word != sample.AlarmWord) {
              sample.AlarmWord = word;
              flags |= dcAlarmCode;
            }
          }
          break;
        case regSetValues:
          if (answer.Data.size() == 9 && answer.Byte(0) == 8) {
            answered |= 1u << prSetValues;
            for (int j = 0; j < 4; ++j) {
              int16_t r = int16_t(answer.Byte(2 * j + 1) << 8 | answer.Byte(2 * j + 2));
              // GEAR is kept one above the controller's value; a gear the controller reports
              // absent stays absent (and the largest number cannot wrap round to it).
              if (j == kGEAR && r != kNoSetValue && r != INT16_MAX) r = int16_t(r + 1);
              if (r != sample.SV[j]) {
                sample.SV[j] = r;
                flags |= dcSetValues;
              }
            }
          }
          break;
        case regStatusWord:
          if (IsWord(answer)) {
            answered |= 1u << prStatusWord;
            const uint32_t word = FoldBytes(answer, 1, 4);
            if (word != sample.StatusWord) {
              if (word == 0 || sample.StatusWord == 0) flags |= dcStatusEdge;
              device->RunState = uint8_t((word >> 24) & 7);
              sample.StatusWord = word;
              flags |= dcStatusWord;
            }
            flags |= dcPassDone;
          }
          break;
        default:
          break;
      }
      break;
    case fnReadInput:
      if (LastStart == regB) take(StoreRegisters(answer, device->InB, sample.B), prB, dcInputRegs);
      if (LastStart == regX) take(StoreRegisters(answer, device->InX, sample.X), prX, dcInputRegs);
      break;
    case fnSwitchOn:
    case fnSwitchOff:
      device->RunState |= 0x80;
      flags |= dcStatusEdge;
      break;
    default:
      break;
  }
  device->AnsweredReads |= answered;

  if ((flags & dcPassDone) && !(flags & dcNewDevice)) {
    if (device->NewRun) {
      sample.RunStart = device->StartRun();
      device->NewRun = false;
    } else {
      sample.RunStart = device->RunStart;
    }
    sample.SampleTime = Now();
    // A register never read would be recorded as 0: the first record waits for every read.
    if (EveryPlanReadAnswered(*device)) device->AppendSample();
  }
  if (flags) ReportDevice(device, flags);
}

QString TController::PassReportText() const {
  return QString(" * SubAddr : %1 (0x%2)\r\n * Device  : %3\r\n")
      .arg(LastStart)
      .arg(QString::number(LastStart, 16).toUpper().rightJustified(4, '0'))
      .arg(CurrentIndex);
}

void TController::ReportException(const TKVRCommand& answer) {
  if (!ErrorLog) return;
  ErrorLog->Append(LongTimeText(QTime::currentTime()) + " Error : \r\n", clRed);
  ErrorLog->Append(PassReportText(), clGreen);
  ErrorLog->Append(QString("   -> Address : %1\r\n   -> Command : %2\r\n")
                       .arg(answer.Addr)
                       .arg(answer.Cmd & 0x7F),
                   clBlack);
  if (!answer.Data.isEmpty())
    ErrorLog->Append(QString("    ! ErrCode : %1\r\n").arg(answer.Byte(0)), clBlack);
}

}  // namespace scopera
