#pragma once

#include <QString>

namespace scopera {

enum class TModelFamily { Unknown, KVR, TQ };

TModelFamily ModelFamily(int model);

// The fixed texts under which the operator sees bits and states. An index without a text
// gives an empty string.
QString ProcessFlagName(int bit);      // StatusWord bits 0-23
QString AlarmName(int bit);            // AlarmWord bits 0-16
QString OperatingStateName(int state); // RunState bits 0-2
QString GearName(int gear);            // GEAR 0-4
QString ModeName(int mode);            // MODE 0-2

constexpr int kAlarmBits = 17;
constexpr int kStateOn = 5;

// A resistive input beyond its range is shown as a word instead of a number.
QString BValueText(int tenths);

}  // namespace scopera
