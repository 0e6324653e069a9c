#pragma once

#include "link/change_flags.h"

namespace scopera {

class TFDeviceList;
class TFMain;
class TKVRDevice;

// The chart ("Wizualizacja...") and samples table ("Tabela próbek...") windows of the devices:
// created through the device tree's factories as child windows of the main window, with its
// font and their stored layouts, and able to open each other.
void WireChartWindows(TFMain& main, TFDeviceList& list);

// What DeviceUpdated passes on to them: a completed poll pass reaches the device's chart and
// table, when open.
void UpdateChartWindows(TFDeviceList& list, const TKVRDevice& device, TChangeFlags flags);

}  // namespace scopera
