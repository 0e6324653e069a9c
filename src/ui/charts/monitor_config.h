#pragma once

#include "charts/chart_series.h"

namespace scopera {

class TIniFile;

// monitoring.cfg: one section per register name (B1, X2, Q1, SV1 ...) shared by every device
// and window, with the keys "Kolory", "Widoczność", "Styl" and "Rodzaj".

// Takes the series' colour, visibility, style and kind from its section; what is missing or
// out of range keeps the value the series has (its default).
void ReadSeriesSettings(const TIniFile& cfg, TChartSeries& series);

// Writes back every series that has a section, in one write of the file: set values, B, X, P,
// Y, E, then the Q and D outputs.
void WriteSeriesSettings(TIniFile& cfg, const TSeriesArray& series);

}  // namespace scopera
