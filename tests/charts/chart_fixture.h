#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <memory>
#include <vector>

#include "charts/chart_model.h"
#include "charts/chart_series.h"
#include "devices/device.h"
#include "devices/storage_monitor.h"
#include "platform/program_folder.h"
#include "support/link_rig.h"

namespace scopera::testing {

class RecordingMonitor : public TStorageMonitor {
 public:
  void Clear() override { Lines.clear(); }
  void AddLine(const QString& line) override { Lines.append(line); }
  int LineCount() const override { return int(Lines.size()); }
  void RemoveFirst() override { Lines.removeFirst(); }
  bool Has(const QString& part) const {
    for (const QString& line : Lines)
      if (line.contains(part)) return true;
    return false;
  }
  QStringList Lines;
};

// A day that starts at a whole number, so that 1/128 of it is exact in binary: samples placed at
// day + j/128 fall on pixel column j of a 128-pixel plot showing the day.
constexpr TDateTime kDay = 45000.0;
constexpr TDateTime kColumn = 1.0 / 128;

// A device at address 5 with two of each analogue kind, two digital inputs and outputs (Q1, Q2,
// D1), its catalogue loaded, on a controller whose storage monitor is recorded.
class ChartRig {
 public:
  ChartRig() {
    rig.Controller->StorageMonitor = &monitor;
    device = rig.Controller->AddDevice(5);
    //                        B  X  E  Y  Q  D  P
    device->SetRegisterCounts(2, 2, 2, 2, 2, 1, 2);
    device->SetModel(23);
    device->Connected = true;  // answering: the live chart shows its current values
  }

  QString SampleFile() const { return MonitoringDir() + "device_5.irm"; }

  // Writes the records as the device's sample file and opens it as the station does.
  void WriteSamples(const std::vector<TSampleRecord>& records) {
    QByteArray bytes(reinterpret_cast<const char*>(records.data()),
                     qsizetype(records.size() * sizeof(TSampleRecord)));
    rig.Home.WriteFile("Monitoring/device_5.irm", bytes);
    device->OpenSampleFile(SampleFile());
  }

  LinkRig rig;
  RecordingMonitor monitor;
  TKVRDevice* device;
};

// A record at column j of the day, in run `run`.
inline TSampleRecord At(int j, TDateTime run = kDay) {
  TSampleRecord r;
  r.SampleTime = kDay + j * kColumn;
  r.RunStart = run;
  return r;
}

// The colour at a pixel without its alpha.
inline QRgb PixelAt(const QImage& image, int x, int y) {
  return image.pixel(x, y) & 0xFFFFFF;
}

inline QRgb Rgb(int red, int green, int blue) {
  return qRgb(red, green, blue) & 0xFFFFFF;
}

}  // namespace scopera::testing
