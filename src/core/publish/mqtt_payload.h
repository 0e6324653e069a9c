#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <cstdint>

#include "devices/sample_record.h"
#include "platform/date_time.h"

namespace scopera {

class TKVRDevice;

// The topics under "Prefix/Station".
QByteArray StatusTopic(const QString& base);
QByteArray DeviceTopic(const QString& base, int address, const char* leaf);

// "2026-03-14T09:26:53.589+01:00": local time with its offset, to the millisecond.
QString IsoTime(TDateTime time);

// What a dashboard or historian reads of a device at one moment: identity, link state, the
// operating state and alarms, the record's fields as integers ("raw") and every register and
// set value as the operator sees it in the settings window ("values"). A state and a sample
// share it; a sample's record is the one just written to the sample file.
QJsonObject DeviceJson(const TKVRDevice& device, const TSampleRecord& record, const QString& name,
                       const QString& station, TDateTime time);
QJsonObject RawJson(const TKVRDevice& device, const TSampleRecord& record);
QJsonObject ValuesJson(const TKVRDevice& device, const TSampleRecord& record);

// A change of the alarm word or of whether the device answers: the alarms now active, those
// just raised and those just cleared, by name.
QJsonObject AlarmJson(const TKVRDevice& device, uint32_t previousAlarm, const QString& name,
                      const QString& station, TDateTime time);

QByteArray Compact(const QJsonObject& object);

}  // namespace scopera
