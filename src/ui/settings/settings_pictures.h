#pragma once

#include <QIcon>

#include "devices/value_text.h"

namespace scopera {

// The pictures of the settings window and its dialogs. They are painted at the size and scale
// they are shown at, so they stay sharp at any font size and screen scaling; the numbers are
// the indexes of the station's picture lists.

// Roots of the register trees.
enum TRegGroupPicture : int { rgDigital = 0, rgAnalog = 1, rgResistive = 2, rgModulated = 3 };
QIcon RegisterGroupIcon(int picture);

// One register: a tag with its key in the kind's colour (B1, Q12 ...), as wide as its place.
QIcon RegisterIcon(TRegKind kind, int number);
// The place a register tree gives each picture: room for "Q16" beside a square picture's height.
QSize RegisterIconSize();

// The state of a digital register, drawn before its picture: 1 off, 2 on.
enum TBitStatePicture : int { bsOff = 1, bsOn = 2 };
QIcon BitStateIcon(int state);

// The alarm and process lists: 3 inactive, 4 an active alarm, 5 an active process.
enum TListPicture : int { lpInactive = 3, lpAlarm = 4, lpProcess = 5 };
QIcon ListIcon(int picture);

// The rows of "Aktualne parametry": a thermometer for SV1 and SV2, a drop for HUM, a fan for
// GEAR, a dial for MODE.
QIcon SetValueIcon(int index);

// The "+" and "−" pictures beside a set value.
QIcon StepIcon(bool up);

}  // namespace scopera
