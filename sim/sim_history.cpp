#include "sim_history.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "devices/record_file.h"
#include "plant_config.h"
#include "sim_plant.h"

namespace kvrsim {

using namespace scopera;

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kHour = 1.0 / 24;

// How a kind of register moves over a day, in tenths: the height of its daily swing, the size of
// its slow wander, and the range the simulated controllers keep it in.
struct TKindModel {
  double Swing;
  double Wander;
  int Low, High;
};
constexpr TKindModel kTemperature{25, 12, -200, 700};  // B: a room or duct, +-2.5 degrees a day
constexpr TKindModel kInput{60, 40, 0, 1000};          // X: humidity, pressure, percent
constexpr TKindModel kModulated{150, 80, 0, 1000};     // P: valves follow the heat demand
constexpr TKindModel kOutput{120, 60, 0, 1000};        // Y

// One analogue register walked back in time from its starting value: value at a time = start +
// daily swing (relative to the swing's value at the newest record) + a wander that starts at 0
// and is pulled back towards it with a time constant of about an hour.
class TRegisterPath {
 public:
  TRegisterPath(int16_t start, const TKindModel& kind, TDateTime end, int periodSeconds,
                std::mt19937& random)
      : start_(start), kind_(kind) {
    std::uniform_real_distribution<double> peak(13, 17);
    std::uniform_real_distribution<double> size(0.5, 1.0);
    peakHour_ = peak(random);
    swing_ = kind.Swing * size(random) * (random() % 2 ? 1 : -1);
    pull_ = std::min(1.0, periodSeconds / 3600.0);
    step_ = kind.Wander * std::sqrt(2 * pull_);
    atEnd_ = Daily(end);
  }

  // The value at `time`, one period older than the one asked before.
  int16_t Next(TDateTime time, std::mt19937& random) {
    const double value = start_ + swing_ * (Daily(time) - atEnd_) + wander_;
    wander_ += -wander_ * pull_ + step_ * normal_(random);
    return int16_t(std::clamp(int(std::lround(value)), kind_.Low, kind_.High));
  }

 private:
  double Daily(TDateTime time) const {
    return std::cos(kTwoPi * (time - std::floor(time) - peakHour_ * kHour));
  }

  double start_;
  TKindModel kind_;
  double peakHour_ = 15;
  double swing_ = 0;
  double pull_ = 0;
  double step_ = 0;
  double atEnd_ = 0;
  double wander_ = 0;
  std::normal_distribution<double> normal_;
};

// One digital point walked back in time from its starting state: it stays in a state for a
// random time around its own mean on and off durations.
class TPointPath {
 public:
  TPointPath(bool start, double shortestHours, double longestHours, int periodSeconds,
             std::mt19937& random)
      : state_(start) {
    std::uniform_real_distribution<double> hours(shortestHours, longestHours);
    const double periodHours = periodSeconds / 3600.0;
    leaveOn_ = periodHours / hours(random);
    leaveOff_ = periodHours / hours(random);
  }

  bool Next(std::mt19937& random) {
    const bool now = state_;
    if (chance_(random) < (state_ ? leaveOn_ : leaveOff_)) state_ = !state_;
    return now;
  }

 private:
  bool state_;
  double leaveOn_ = 0;
  double leaveOff_ = 0;
  std::uniform_real_distribution<double> chance_{0.0, 1.0};
};

struct TSpan {
  TDateTime From, To;
  bool Holds(TDateTime t) const { return t >= From && t < To; }
};

// Times the station was not running: twice in the week, never in the newest day.
std::vector<TSpan> StationOff(const THistoryOptions& options, std::mt19937& random) {
  std::vector<TSpan> gaps;
  std::uniform_real_distribution<double> jitter(-0.2, 0.2);
  const double days[] = {2.6, 5.3};
  const double lengthsHours[] = {0.7, 2.0};
  for (int i = 0; i < 2; ++i) {
    if (days[i] + 0.3 > options.Days) continue;
    const TDateTime from = options.End - days[i] + jitter(random);
    gaps.push_back({from, from + lengthsHours[i] * kHour});
  }
  return gaps;
}

// One alarm a day for a controller the plant file gives alarm bits: 20 to 90 minutes at some
// time of the day, none in the newest hour.
std::vector<TSpan> AlarmPeriods(const THistoryOptions& options, std::mt19937& random) {
  std::vector<TSpan> periods;
  std::uniform_real_distribution<double> hour(0, 24);
  std::uniform_real_distribution<double> minutes(20, 90);
  for (int day = 0; day < options.Days; ++day) {
    const TDateTime from = options.End - (day + 1) + hour(random) * kHour;
    const TDateTime to = from + minutes(random) / 1440;
    if (to < options.End - kHour) periods.push_back({from, to});
  }
  return periods;
}

bool Inside(const std::vector<TSpan>& spans, TDateTime t) {
  return std::any_of(spans.begin(), spans.end(), [t](const TSpan& s) { return s.Holds(t); });
}

// The records of one controller, oldest first.
std::vector<TSampleRecord> Records(const TSimController& controller, const TPlantDevice* device,
                                   const THistoryOptions& options,
                                   const std::vector<TSpan>& stationOff, std::mt19937& random) {
  const TSimValues& now = controller.Values();
  const TSimCounts& counts = controller.Counts();
  const int64_t n = int64_t(options.Days) * 86400 / options.PeriodSeconds;
  const TDateTime period = options.PeriodSeconds / 86400.0;

  std::vector<TRegisterPath> b, x, p, y;
  for (int i = 0; i < counts.InB; ++i)
    b.emplace_back(now.B[i], kTemperature, options.End, options.PeriodSeconds, random);
  for (int i = 0; i < counts.InX; ++i)
    x.emplace_back(now.X[i], kInput, options.End, options.PeriodSeconds, random);
  for (int i = 0; i < counts.OutP; ++i)
    p.emplace_back(now.P[i], kModulated, options.End, options.PeriodSeconds, random);
  for (int i = 0; i < counts.OutY; ++i)
    y.emplace_back(now.Y[i], kOutput, options.End, options.PeriodSeconds, random);
  std::vector<TPointPath> outputs, inputs;
  for (int i = 0; i < counts.OutQ + counts.OutD; ++i)
    outputs.emplace_back((now.OutBits >> i) & 1u, 0.3, 3, options.PeriodSeconds, random);
  for (int i = 0; i < counts.InE; ++i)
    inputs.emplace_back((now.InBits >> i) & 1u, 6, 48, options.PeriodSeconds, random);
  const std::vector<TSpan> alarms =
      device && device->AlarmAfter >= 0 ? AlarmPeriods(options, random) : std::vector<TSpan>{};

  // Walked from the newest record back; reversed at the end.
  std::vector<TSampleRecord> records;
  records.reserve(size_t(n));
  for (int64_t j = 0; j < n; ++j) {
    const TDateTime t = options.End - j * period;
    TSampleRecord r;
    for (size_t i = 0; i < b.size(); ++i) r.B[i] = b[i].Next(t, random);
    for (size_t i = 0; i < x.size(); ++i) r.X[i] = x[i].Next(t, random);
    for (size_t i = 0; i < p.size(); ++i) r.P[i] = p[i].Next(t, random);
    for (size_t i = 0; i < y.size(); ++i) r.Y[i] = y[i].Next(t, random);
    for (size_t i = 0; i < outputs.size(); ++i)
      if (outputs[i].Next(random)) r.OutBits |= 1u << i;
    for (size_t i = 0; i < inputs.size(); ++i)
      if (inputs[i].Next(random)) r.InBits |= 1u << i;
    if (Inside(stationOff, t)) continue;
    r.StatusWord = now.StatusWord;
    r.AlarmWord = now.AlarmWord | (Inside(alarms, t) ? device->AlarmBits : 0u);
    for (int i = 0; i < 5; ++i) r.SV[i] = now.SetValues[i];
    r.SampleTime = t;
    records.push_back(r);
  }
  std::reverse(records.begin(), records.end());
  // A run begins with the first record after the station was off.
  for (size_t k = 0; k < records.size(); ++k) {
    const bool first = k == 0 || records[k].SampleTime - records[k - 1].SampleTime > 1.5 * period;
    records[k].RunStart = first ? records[k].SampleTime : records[k - 1].RunStart;
  }
  return records;
}

}  // namespace

bool WriteHistory(TSimPlant& plant, const TPlantConfig& config, const QString& folder,
                  const THistoryOptions& options, QStringList* written, QString* error) {
  if (!QDir().mkpath(folder)) {
    *error = QString("cannot create the folder %1").arg(folder);
    return false;
  }
  std::mt19937 random(options.Seed);
  const std::vector<TSpan> stationOff = StationOff(options, random);
  for (const auto& controller : plant.Bus().Controllers()) {
    const QString path =
        QDir(folder).filePath(QString("device_%1.irm").arg(int(controller->Address())));
    if (QFileInfo::exists(path)) continue;
    const TPlantDevice* device = nullptr;
    for (const TPlantDevice& d : config.Devices)
      if (d.Address == controller->Address()) device = &d;
    std::mt19937 own(options.Seed ^ (0x9E3779B9u * controller->Address()));
    const std::vector<TSampleRecord> records =
        Records(*controller, device, options, stationOff, own);
    TRecordFile file;
    if (!file.Create(path) || !file.WriteMany(0, int64_t(records.size()), records.data())) {
      *error = QString("%1: %2").arg(path, file.Error());
      return false;
    }
    file.Close();
    if (written) written->append(path);
  }
  return true;
}

}  // namespace kvrsim
