/*
 * Turns --device specifications and plant files into the list of controllers to simulate. A plant
 * file is taken section by section: each [Device...] section becomes a TPlantDevice that starts
 * from defaults and is overridden key by key, and AddDevice then appends it unless its address is
 * taken. Integers in a file are parsed as 64-bit values, so range checks come before any
 * narrowing. Faults travel as message text, and the first one found ends the load with the
 * caller's plant untouched.
 */
#include "plant_config.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>

#include "devices/device.h"
#include "platform/ini_file.h"
#include "sim_bus.h"

namespace kvrsim {

using scopera::TIniFile;

namespace {

// Modbus leaves 0 for broadcast and stops unicast addresses at 247.
constexpr int kMinAddress = 1;
constexpr int kMaxAddress = 247;

// Qt converts only when the whole text is a number, so "0x1F" gives 31 while "12a" and an empty
// text give nothing. A sign before the prefix, as in "-0x10", lands in the decimal branch and is
// refused.
std::optional<long long> ParseInteger(const QString& text) {
  const QString t = text.trimmed();
  bool ok = false;
  long long value;
  if (t.startsWith("0x", Qt::CaseInsensitive))
    value = t.mid(2).toLongLong(&ok, 16);
  else
    value = t.toLongLong(&ok, 10);
  if (!ok) return std::nullopt;
  return value;
}

// The counts must fit the station's sample record, or it would cut them and the demo would lie.
QString CheckCounts(const TSimCounts& c) {
  const struct {
    const char* name;
    int value, max;
  } limits[] = {
      {"InB", c.InB, scopera::kMaxAnalogRegs},   {"InX", c.InX, scopera::kMaxAnalogRegs},
      {"InE", c.InE, scopera::kMaxInputBits},    {"OutQ", c.OutQ, scopera::kMaxOutputBits},
      {"OutD", c.OutD, scopera::kMaxOutputBits}, {"OutP", c.OutP, scopera::kMaxAnalogRegs},
      {"OutY", c.OutY, scopera::kMaxAnalogRegs}};
  for (const auto& l : limits)
    if (l.value < 0 || l.value > l.max)
      return QString("%1=%2 is outside 0..%3").arg(l.name).arg(l.value).arg(l.max);
  // Both kinds of output are served from one bit word, so each count can pass on its own and the
  // two together still be too many.
  if (c.OutQ + c.OutD > scopera::kMaxOutputBits)
    return QString("OutQ + OutD = %1 is more than %2")
        .arg(c.OutQ + c.OutD)
        .arg(scopera::kMaxOutputBits);
  return {};
}

// Reads one [Device...] section; an empty result with `error` set means a fault.
std::optional<TPlantDevice> ReadSection(const TIniFile& ini, const QString& section,
                                        QString* error) {
  TPlantDevice d;
  QString fault;
  // Keeps the first fault only. Reading goes on after it, but the section is rejected at the end
  // whatever the later keys hold.
  auto fail = [&](const QString& key, const QString& why) {
    if (fault.isEmpty()) fault = QString("[%1] %2: %3").arg(section, key, why);
  };
  auto text = [&](const QString& key) { return ini.ReadString(section, key, QString()); };
  // Gives nothing both for an absent key and for a bad one, so callers simply keep their default;
  // the difference is that a bad key has also recorded a fault.
  auto integer = [&](const QString& key, long long low, long long high) -> std::optional<int> {
    if (!ini.ValueExists(section, key)) return std::nullopt;
    const std::optional<long long> v = ParseInteger(text(key));
    if (!v) {
      fail(key, QString("'%1' is not a number").arg(text(key)));
      return std::nullopt;
    }
    if (*v < low || *v > high) {
      fail(key, QString("%1 is outside %2..%3").arg(*v).arg(low).arg(high));
      return std::nullopt;
    }
    return int(*v);
  };
  auto word = [&](const QString& key) -> std::optional<uint32_t> {
    if (!ini.ValueExists(section, key)) return std::nullopt;
    const std::optional<uint32_t> v = ParseWord(text(key));
    if (!v) fail(key, QString("'%1' is not a 32-bit word").arg(text(key)));
    return v;
  };
  // An absent key returns the default unchecked, which lets a default be negative although a
  // written value may not be.
  auto seconds = [&](const QString& key, double def) {
    if (!ini.ValueExists(section, key)) return def;
    bool ok = false;
    const double v = text(key).toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 0) {
      fail(key, QString("'%1' is not a number of seconds").arg(text(key)));
      return def;
    }
    return v;
  };

  static const QRegularExpression kKnown(
      "^(Address|Model|Version|InB|InX|InE|OutQ|OutD|OutP|OutY|[BXPY]([1-9]|1[0-2])|InBits|"
      "OutBits|AlarmWord|StatusWord|(SV1|HUM|SV2|GEAR|MODE)(Min|Max)?|AlarmAfter|AlarmBits|"
      "MuteEvery|MuteFor|DropEvery|Muted)$",
      QRegularExpression::CaseInsensitiveOption);
  // Runs before any value is read, so a misspelt key is reported ahead of bad values instead of
  // silently leaving a default in place.
  for (const QString& key : ini.ReadSection(section))
    if (!kKnown.match(key).hasMatch()) fail(key, "unknown key");

  // [Device5] names its address unless an Address key says otherwise.
  static const QRegularExpression kNumbered("^Device(\\d+)$",
                                            QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch numbered = kNumbered.match(section);
  // The presence of the key decides, not its validity: a bad Address is a fault and does not fall
  // back to the number in the section name.
  if (ini.ValueExists(section, "Address")) {
    if (const auto a = integer("Address", kMinAddress, kMaxAddress)) d.Address = *a;
  } else if (numbered.hasMatch()) {
    d.Address = numbered.captured(1).toInt();  // 0 when it overflows, so caught below
    if (d.Address < kMinAddress || d.Address > kMaxAddress)
      fail("Address", QString("%1 is outside %2..%3")
                          .arg(numbered.captured(1))
                          .arg(kMinAddress)
                          .arg(kMaxAddress));
  } else {
    fail("Address", "missing, and the section name carries no number");
  }

  // Model and version travel as one byte each in the identification answer.
  if (const auto m = integer("Model", 0, 255)) d.Model = *m;
  if (const auto v = integer("Version", 0, 255)) d.Version = *v;
  // Needs the final model, and must come before the count keys below, which replace single
  // entries. Model=240 with InB=6 keeps the other six counts of model 240.
  d.Counts = DefaultCounts(d.Model);
  const struct {
    const char* key;
    int* field;
  } counts[] = {{"InB", &d.Counts.InB},   {"InX", &d.Counts.InX},   {"InE", &d.Counts.InE},
                {"OutQ", &d.Counts.OutQ}, {"OutD", &d.Counts.OutD}, {"OutP", &d.Counts.OutP},
                {"OutY", &d.Counts.OutY}};
  for (const auto& c : counts)
    if (const auto n = integer(c.key, 0, 255)) *c.field = *n;
  // CheckCounts writes to the fault text directly, so it runs only while that is empty; otherwise
  // it would replace the earlier message.
  if (fault.isEmpty()) {
    const QString why = CheckCounts(d.Counts);
    if (!why.isEmpty()) fault = QString("[%1] %2").arg(section, why);
  }

  const struct {
    char letter;
    std::optional<int16_t>* values;
  } blocks[] = {{'B', d.B}, {'X', d.X}, {'P', d.P}, {'Y', d.Y}};
  // Keys count from 1 and the arrays from 0, so B1 fills B[0]. All twelve places are accepted,
  // even those above the controller's own count.
  for (const auto& b : blocks)
    for (int i = 0; i < 12; ++i)
      if (const auto v = integer(QString("%1%2").arg(b.letter).arg(i + 1), -32768, 32767))
        b.values[i] = int16_t(*v);
  const char* setValues[] = {"SV1", "HUM", "SV2", "GEAR", "MODE"};
  for (int i = 0; i < 5; ++i) {
    if (const auto v = integer(setValues[i], -32768, 32767)) d.SetValues[i] = int16_t(*v);
    if (const auto v = integer(QString(setValues[i]) + "Min", -32768, 32767))
      d.Ranges[i].Min = int16_t(*v);
    if (const auto v = integer(QString(setValues[i]) + "Max", -32768, 32767))
      d.Ranges[i].Max = int16_t(*v);
    // Compared after both keys have been read, because one may be given alone and must then agree
    // with the default of the other. SV1Min=300 with SV1Max=200 is refused; equal limits pass and
    // allow a single value.
    if (d.Ranges[i].Min > d.Ranges[i].Max)
      fail(QString(setValues[i]) + "Max", QString("%1 is below %2Min %3")
                                              .arg(d.Ranges[i].Max)
                                              .arg(setValues[i])
                                              .arg(d.Ranges[i].Min));
  }

  d.InBits = word("InBits");
  d.OutBits = word("OutBits");
  d.AlarmWord = word("AlarmWord");
  d.StatusWord = word("StatusWord");

  // A negative time cannot be written in the file, so "never" is expressed by leaving the key out.
  d.AlarmAfter = seconds("AlarmAfter", -1);
  if (const auto bits = word("AlarmBits")) d.AlarmBits = *bits;
  d.MuteEvery = seconds("MuteEvery", 0);
  d.MuteFor = seconds("MuteFor", d.MuteFor);
  // MuteFor has a default of 10 seconds, so MuteEvery=8 on its own is refused too. With MuteEvery
  // at 0 there is no cycle and MuteFor is not compared.
  if (d.MuteEvery > 0 && d.MuteFor >= d.MuteEvery)
    fail("MuteFor", "must be shorter than MuteEvery, or the controller never answers again");
  if (const auto n = integer("DropEvery", 0, 1000000)) d.DropEvery = *n;
  if (const auto m = integer("Muted", 0, 1)) d.Muted = *m != 0;

  // The one place where the section's outcome is decided; a partly filled device never leaves this
  // function.
  if (!fault.isEmpty()) {
    *error = fault;
    return std::nullopt;
  }
  return d;
}

}  // namespace

// The value is still 64 bits wide when compared, so 4294967296 and -1 are refused here instead of
// wrapping into a valid word.
std::optional<uint32_t> ParseWord(const QString& text) {
  const std::optional<long long> v = ParseInteger(text);
  if (!v || *v < 0 || *v > 0xFFFFFFFFll) return std::nullopt;
  return uint32_t(*v);
}

// Parts left out keep their defaults: "5:240" is address 5, model 240, version 10, with the counts
// of model 240. An empty part, as in "5::10", is refused, and numbers here are decimal only.
// Whether the address is already in use is left to AddDevice.
std::optional<TPlantDevice> ParseDeviceSpec(const QString& text, QString* error) {
  const QStringList parts = text.split(':');
  // Also keeps the index into the three-entry table below within bounds.
  if (parts.size() > 3) {
    *error = QString("--device %1: expected ADDR[:MODEL[:VERSION]]").arg(text);
    return std::nullopt;
  }
  TPlantDevice d;
  const struct {
    const char* name;
    int* field;
    int low, high;
  } fields[] = {{"address", &d.Address, kMinAddress, kMaxAddress},
                {"model", &d.Model, 0, 255},
                {"version", &d.Version, 0, 255}};
  for (int i = 0; i < parts.size(); ++i) {
    bool ok = false;
    const int v = parts[i].toInt(&ok, 10);
    if (!ok || v < fields[i].low || v > fields[i].high) {
      *error = QString("--device %1: %2 '%3' is not a number in %4..%5")
                   .arg(text, fields[i].name, parts[i])
                   .arg(fields[i].low)
                   .arg(fields[i].high);
      return std::nullopt;
    }
    *fields[i].field = v;
  }
  d.Counts = DefaultCounts(d.Model);
  return d;
}

// Addresses must be unique because requests are routed by address to the first controller that
// matches. On a clash the plant is left as it was.
bool AddDevice(TPlantConfig& plant, const TPlantDevice& device, QString* error) {
  for (const TPlantDevice& d : plant.Devices)
    if (d.Address == device.Address) {
      *error = QString("address %1 is given twice").arg(device.Address);
      return false;
    }
  plant.Devices.push_back(device);
  return true;
}

bool LoadPlantFile(const QString& path, TPlantConfig& plant, QString* error) {
  const QFileInfo info(path);
  if (!info.isFile() || !info.isReadable()) {
    *error = QString("%1: cannot read the plant file").arg(path);
    return false;
  }
  const TIniFile ini(path);
  // Works on a copy that already holds the earlier controllers, so an address clash with one of
  // them is caught and a fault halfway through leaves the caller's plant unchanged.
  TPlantConfig loaded = plant;
  QString why;
  for (const QString& section : ini.ReadSections()) {
    if (section.isEmpty()) continue;  // lines before the first section
    if (!section.startsWith("Device", Qt::CaseInsensitive)) {
      why = QString("[%1]: unknown section (controllers go in [Device...] sections)").arg(section);
      break;
    }
    const std::optional<TPlantDevice> d = ReadSection(ini, section, &why);
    // Either call fills the message when it fails, and that text, not a flag, is what marks the
    // failure after the loop.
    if (!d || !AddDevice(loaded, *d, &why)) break;
  }
  // Sizes are compared because the plant may have held controllers before this file was read.
  if (why.isEmpty() && loaded.Devices.size() == plant.Devices.size())
    why = "no [Device...] section";
  if (!why.isEmpty()) {
    *error = path + ": " + why;
    return false;
  }
  plant = std::move(loaded);
  return true;
}

}  // namespace kvrsim
