// The requests the station queues: the poll pass of a device and the operator's commands.

#include "devices/device.h"
#include "devices/device_journal.h"
#include "devices/value_input.h"
#include "integrity/journal.h"
#include "link/alarm_records.h"
#include "link/controller.h"
#include "platform/operator_prompts.h"
#include "users/session_guard.h"

namespace scopera {

namespace {
const char* const kNoRights = "Nie masz wystarczających uprawnień!";

// The station's one rule for gear and mode. Everywhere in the station - Pending, the sample, the
// settings window, the group dialog - a set value is a number as the station keeps it, and for
// GEAR that is the index of the gear names ("Regulator" 0 ... "IV bieg" 4), one above the number
// the controller reports (the read-back adds the one). So GEAR goes to the controller one lower,
// and the gear the operator picks, in any window, is the one the controller then holds and the
// one the read-back shows. MODE is never read back and goes out as it is, like the others.
int16_t ControllerSetValue(int index, int16_t stationValue) {
  return index == kGEAR ? int16_t(stationValue - 1) : stationValue;
}
}  // namespace

void TController::QueueIdentify(int address) {
  TKVRCommand command;
  command.Addr = uint8_t(address);
  command.Cmd = fnIdentify;
  AddCommand(command);
}

int TController::QueueRead(TKVRCommand& command, uint8_t function, uint16_t start,
                           uint8_t count) {
  command.Cmd = function;
  command.Data.clear();
  command.AppendByte(uint8_t(start >> 8));
  command.AppendByte(uint8_t(start));
  command.AppendByte(0);
  command.AppendByte(count);
  if (count == 0) return -1;
  return AddCommand(command);
}

void TController::QueuePollPass() {
  if (Devices.empty()) return;
  if (NextIndex >= DeviceCount()) NextIndex = 0;
  CurrentIndex = NextIndex;
  TKVRDevice& device = *Devices[CurrentIndex];
  if (device.Model < 0) {
    QueueIdentify(device.Address);
  } else {
    TKVRCommand command;
    command.Addr = uint8_t(device.Address);
    QueueRead(command, fnReadCoils, 0x0000, uint8_t(device.OutQ + device.OutD));
    QueueRead(command, fnReadInputBits, 0x0000, uint8_t(device.InE));
    QueueRead(command, fnReadHolding, regP, uint8_t(device.OutP));
    QueueRead(command, fnReadHolding, regY, uint8_t(device.OutY));
    QueueRead(command, fnReadInput, regB, uint8_t(device.InB));
    QueueRead(command, fnReadInput, regX, uint8_t(device.InX));
    QueueRead(command, fnReadHolding, regAlarmWord, 2);
    QueueRead(command, fnReadHolding, regSetValues, 4);
    // Last, so that its answer closes the pass.
    QueueRead(command, fnReadHolding, regStatusWord, 2);
  }
  ++NextIndex;
}

void TController::SwitchDevice(TKVRDevice* device, bool on) {
  const int rights = Session ? Session->CurrentRights() : -1;
  if (rights < 1) {
    prompts().ShowError(QString::fromUtf8(kNoRights));
    return;
  }
  TKVRCommand command;
  command.Addr = uint8_t(device->Address);
  command.Cmd = on ? fnSwitchOn : fnSwitchOff;
  TOperatorWrite write = NewWrite(*device, on ? TWriteKind::SwitchOn : TWriteKind::SwitchOff);
  write.Action = on ? TJournalAction::SwitchOn : TJournalAction::SwitchOff;
  QueueWrite(command, write);
}

void TController::WriteSetValue(TKVRDevice* device, int index, const QString& chosen) {
  if (index < 0 || index >= kSetValues) return;
  TParamReg& param = device->Params[index];
  // 4095 means nothing is pending; it is no value to send to a controller.
  if (param.Pending == TParamReg::kNoPending) return;
  if (!InSetValueRange(param, param.Pending)) {
    LogError(QString("%1: %2 = %3 is outside %4 ... %5, not sent")
                 .arg(JournalDevice(*device), SetValueName(index, param))
                 .arg(param.Pending)
                 .arg(param.Min)
                 .arg(param.Max));
    param.Editing = false;
    return;
  }
  const int16_t shownBefore = device->Sample.SV[index];
  const uint16_t reg = uint16_t(regSetValues + (index & 0x3F));
  const uint16_t value = uint16_t(ControllerSetValue(index, param.Pending));
  TKVRCommand command;
  command.Addr = uint8_t(device->Address);
  command.Cmd = fnWriteSetValue;
  command.AppendByte(uint8_t(reg >> 8));
  command.AppendByte(uint8_t(reg));
  command.AppendByte(uint8_t(value >> 8));
  command.AppendByte(uint8_t(value));
  TOperatorWrite write = NewWrite(*device, TWriteKind::SetValue);
  write.Index = index;
  write.Name = SetValueName(index, param);
  write.Before = shownBefore;
  write.After = param.Pending;
  write.Action = SetValueJournalAction(index);
  write.Details = SetValueJournalDetails(*device, index, shownBefore, param.Pending, chosen);
  QueueWrite(command, write);
  // Until the next read-back the sample holds what the read-back will show.
  device->Sample.SV[index] = param.Pending;
  param.Editing = false;
}

void TController::ResetAlarms(TKVRDevice* device, uint32_t code) {
  const int rights = Session ? Session->CurrentRights() : -1;
  if (rights == 0) {
    prompts().ShowError(QString::fromUtf8(kNoRights));
    return;
  }
  // Nobody logged in (-1) is asked to log in by the confirmation itself; who logs in there must
  // have the right as well.
  if (!Session || !Session->ConfirmWithPassword()) return;
  if (Session->CurrentRights() < 1) {
    prompts().ShowError(QString::fromUtf8(kNoRights));
    return;
  }
  TKVRCommand command;
  command.Addr = uint8_t(device->Address);
  command.Cmd = fnWriteAlarmWord;
  for (uint8_t b : {0xFF, 0x01, 0x00, 0x02, 0x04}) command.AppendByte(b);
  for (int shift = 24; shift >= 0; shift -= 8) command.AppendByte(uint8_t(code >> shift));
  TOperatorWrite write = NewWrite(*device, TWriteKind::AlarmReset);
  write.Code = code;
  write.Action = TJournalAction::AlarmReset;
  write.Details = AlarmResetJournalDetails(device->Sample.AlarmWord, code);
  // The alarm log records the reset once the controller has taken it.
  QueueWrite(command, write);
}

// ---- what became of the operator's commands ---------------------------------------------

TOperatorWrite TController::NewWrite(const TKVRDevice& device, TWriteKind kind) const {
  TOperatorWrite write;
  write.Address = device.Address;
  write.DeviceText = JournalDevice(device);
  write.UserName = Session ? Session->CurrentUserName() : QString();
  write.Kind = kind;
  return write;
}

void TController::QueueWrite(const TKVRCommand& command, TOperatorWrite write) {
  AddCommand(command);
  writes_[queue_.back().Seq] = std::move(write);
}

void TController::DropAwaited(TWriteOutcome outcome) {
  const uint64_t seq = awaitedSeq_;
  awaited_.reset();
  awaitedSeq_ = 0;
  FinishWrite(seq, outcome);
}

void TController::FinishWrite(uint64_t seq, TWriteOutcome outcome, uint8_t exception) {
  const auto found = writes_.find(seq);
  if (seq == 0 || found == writes_.end()) return;
  TOperatorWrite write = std::move(found->second);
  writes_.erase(found);
  write.Outcome = outcome;
  write.Exception = exception;
  TKVRDevice* device = FindDevice(write.Address);
  // A set value not carried out shows again what the controller reported, unless a read-back
  // has brought the controller's own value meanwhile.
  if (device && write.Failed() && write.Kind == TWriteKind::SetValue &&
      device->Sample.SV[write.Index] == write.After) {
    device->Sample.SV[write.Index] = write.Before;
    if (OnDeviceUpdate) OnDeviceUpdate(device, dcSetValues);
  }
  if (device && outcome == TWriteOutcome::Done && write.Kind == TWriteKind::AlarmReset &&
      AlarmRecords)
    AlarmRecords->AppendResetRecord(*device, write.Code);
  if (Journal) {
    QString details = write.Details;
    const QString result = WriteOutcomeJournalText(write);
    if (!result.isEmpty()) details += (details.isEmpty() ? "" : "; ") + result;
    Journal->WriteFor(write.UserName, write.Action, write.DeviceText, details);
  }
  if (OnWriteDone) OnWriteDone(device, write);
}

void TController::AbandonWrites() {
  DropAwaited(TWriteOutcome::NoAnswer);
  for (int i = 0; i < QueueLength();) {
    if (writes_.count(queue_[i].Seq))
      RemoveCommand(i);
    else
      ++i;
  }
  // Whatever is left has no request in the queue any more.
  while (!writes_.empty()) FinishWrite(writes_.begin()->first, TWriteOutcome::NotSent);
}

}  // namespace scopera
