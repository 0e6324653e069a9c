/*
 * Turns a device and one of its records into the topics and JSON payloads for the broker.
 * DeviceJson joins identity, link state and alarms with the plain integers of RawJson and the
 * readable values of ValuesJson; AlarmJson compares two alarm words instead. The functions keep no
 * state between calls. Values come from the record passed in, but register counts, names and units
 * come from the device, so the two must belong together. Compact is the last step, from object to
 * bytes.
 */
#include "mqtt_payload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

#include "devices/device.h"
#include "devices/name_tables.h"
#include "devices/value_text.h"
#include "platform/number_text.h"

namespace scopera {

namespace {

// A negative count gives an empty array and one above kMaxAnalogRegs is cut off, so a wrong count
// in the device never reads past the register array.
QJsonArray Registers(const int16_t* values, int count) {
  QJsonArray array;
  for (int i = 0; i < std::clamp(count, 0, kMaxAnalogRegs); ++i) array.append(values[i]);
  return array;
}

// Lowest bit first: word 0b1010 with first 1 and count 3 gives [1, 0, 1]. The loop ends at bit 31,
// because shifting a 32-bit word by 32 or more is undefined.
QJsonArray Bits(uint32_t word, int first, int count) {
  QJsonArray array;
  for (int i = 0; i < count && first + i < 32; ++i) array.append(int(word >> (first + i) & 1));
  return array;
}

QJsonArray AlarmNames(uint32_t word) {
  QJsonArray names;
  for (int bit = 0; bit < 32; ++bit) {
    if (!(word >> bit & 1)) continue;
    // An active bit without a name still appears under its number, counted from 0, so bit 5 reads
    // "Alarm 5".
    const QString name = AlarmName(bit);
    names.append(name.isEmpty() ? QString("Alarm %1").arg(bit) : name);
  }
  return names;
}

// Tenths as a number for a chart; a reading beyond its sensor's range has none.
QJsonValue Number(const QString& text, int16_t tenths) {
  // A raw 215 becomes 21.5 only when the text shown begins with the same tenths; any other text
  // gives null, which leaves a gap in a chart instead of a false reading.
  if (text.startsWith(TenthsText(tenths))) return tenths / 10.0;
  return QJsonValue::Null;
}

}  // namespace

QByteArray StatusTopic(const QString& base) {
  return (base + "/status").toUtf8();
}

QByteArray DeviceTopic(const QString& base, int address, const char* leaf) {
  return (base + "/device/" + QString::number(address) + "/" + leaf).toUtf8();
}

QString IsoTime(TDateTime time) {
  const QDateTime local = FromTDateTime(time);
  // Qt's ISO format writes an offset only for a time that carries a fixed one; a plain local time
  // would come out without it.
  return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QJsonObject RawJson(const TKVRDevice& d, const TSampleRecord& r) {
  // Q and D share OutBits: Q takes the lowest q bits and D follows. With q = 10, D starts at bit
  // 10 and can have at most kMaxOutputBits - 10 bits.
  const int q = std::clamp(d.OutQ, 0, kMaxOutputBits);
  QJsonObject raw;
  raw["B"] = Registers(r.B, d.InB);
  raw["X"] = Registers(r.X, d.InX);
  raw["P"] = Registers(r.P, d.OutP);
  raw["Y"] = Registers(r.Y, d.OutY);
  raw["E"] = Bits(r.InBits, 0, std::clamp(d.InE, 0, kMaxInputBits));
  raw["Q"] = Bits(r.OutBits, 0, q);
  raw["D"] = Bits(r.OutBits, q, std::clamp(d.OutD, 0, kMaxOutputBits - q));
  raw["SV"] = QJsonArray{r.SV[kSV1], r.SV[kHUM], r.SV[kSV2], r.SV[kGEAR]};
  // Widened to 64 bits, so that a word with its top bit set stays positive in the JSON.
  raw["status"] = qint64(r.StatusWord);
  raw["outBits"] = qint64(r.OutBits);
  raw["inBits"] = qint64(r.InBits);
  return raw;
}

QJsonObject ValuesJson(const TKVRDevice& d, const TSampleRecord& r) {
  QJsonObject values;
  for (int slot = 0; slot < kRegSlots; ++slot) {
    TRegPlace place{};
    if (!RegisterPlace(d, slot, &place)) continue;
    const TRegBase* reg = d.Regs[slot].get();
    QJsonObject value;
    const int16_t raw = RegisterValue(r, place, d.OutQ);
    if (IsDigital(place.Kind)) {
      value["value"] = raw != 0;
      value["text"] = BitStateText(raw != 0);
    } else {
      const TRegInfo* info = d.RegInfo(slot);
      const QString unit = info ? info->Unit : QString();
      const QString text = AnalogValueText(place.Kind, raw, unit);
      value["value"] = Number(text, raw);
      value["unit"] = unit;
      value["text"] = text;
    }
    if (reg && !reg->User.isEmpty()) value["label"] = reg->User;
    // Index counts from 0 but the key from 1, so the first register of a kind ends in 1.
    values[RegKindLetter(place.Kind) + QString::number(place.Index + 1)] = value;
  }
  for (int index : {kSV1, kHUM, kSV2, kGEAR, kMODE}) {
    const TParamReg& param = d.Params[index];
    const int16_t stored = r.SV[index];
    const QString text = SetValueText(index, stored, param.Unit);
    if (text.isEmpty()) continue;  // the controller has no such value, or it has no name
    QJsonObject value;
    if (index == kGEAR || index == kMODE) {
      value["value"] = stored;  // the number of the gear or mode name
    } else {
      value["value"] = Number(text, stored);
      value["unit"] = param.Unit;
    }
    value["text"] = text;
    if (!param.User.isEmpty()) value["label"] = param.User;
    // A set value without a name is keyed by its index, so that it is still published.
    values[param.Name.isEmpty() ? QString("SV%1").arg(index) : param.Name] = value;
  }
  return values;
}

QJsonObject DeviceJson(const TKVRDevice& d, const TSampleRecord& r, const QString& name,
                       const QString& station, TDateTime time) {
  QJsonObject o;
  o["station"] = station;
  o["address"] = d.Address;
  o["name"] = name;
  o["model"] = d.Model;
  o["version"] = d.GetVersion();
  o["connected"] = d.Connected;
  // Bits 24 to 26 hold the state: 0x03000000 gives 3.
  const int state = int((r.StatusWord >> 24) & 7);
  o["on"] = state == kStateOn;
  o["state"] = OperatingStateName(state);
  o["time"] = IsoTime(time);
  o["alarm"] = qint64(r.AlarmWord);
  o["alarms"] = AlarmNames(r.AlarmWord);
  o["raw"] = RawJson(d, r);
  o["values"] = ValuesJson(d, r);
  return o;
}

QJsonObject AlarmJson(const TKVRDevice& d, uint32_t previousAlarm, const QString& name,
                      const QString& station, TDateTime time) {
  const uint32_t alarm = d.Sample.AlarmWord;
  QJsonObject o;
  o["station"] = station;
  o["address"] = d.Address;
  o["name"] = name;
  o["model"] = d.Model;
  o["version"] = d.GetVersion();
  o["connected"] = !d.NoAnswer;
  o["time"] = IsoTime(time);
  o["alarm"] = qint64(alarm);
  o["alarms"] = AlarmNames(alarm);
  // With the alarm word going from 0b0110 to 0b0011, bit 0 is raised and bit 2 cleared; bit 1
  // stays active and shows only in "alarms".
  o["raised"] = AlarmNames(alarm & ~previousAlarm);
  o["cleared"] = AlarmNames(previousAlarm & ~alarm);
  return o;
}

QByteArray Compact(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

}  // namespace scopera
