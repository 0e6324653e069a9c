#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "platform/date_time.h"

namespace kvrsim {

class TSimPlant;
struct TPlantConfig;

// How much history to write and where it ends.
struct THistoryOptions {
  int Days = 7;
  int PeriodSeconds = 10;      // sparser than the station's own samples: a week in 9 MB a file
  scopera::TDateTime End = 0;  // the time of the newest record
  uint32_t Seed = 0;
};

// Writes the recorded past of every controller of the plant, as the station would have stored
// it, into `folder`/device_<address>.irm: one sample every period for the days asked, the newest
// at `End`. The values come from the plant: each register moves around the value its controller
// starts with (so the newest record joins the live values when the same seed serves the plant),
// with a daily swing and a slow wander; digital points switch now and then and end in their
// starting states; a controller with AlarmBits in the plant file has one alarm period a day; the
// station was off twice during the week, so the records fall into three runs. A file already
// there is left alone. Returns false with `error` when a file cannot be written; `written` gets
// the files made.
bool WriteHistory(TSimPlant& plant, const TPlantConfig& config, const QString& folder,
                  const THistoryOptions& options, QStringList* written, QString* error);

}  // namespace kvrsim
