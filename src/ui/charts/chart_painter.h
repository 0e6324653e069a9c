#pragma once

#include <vector>

namespace scopera {

struct TMonitorModel;

// What a drawing pass paints besides the background, the time axis and the value scale.
enum TDrawFlag : int {
  dfAlarms = 0x01,     // alarm bars
  dfInputs = 0x02,     // E bands, B and X traces and markers
  dfOutputs = 0x04,    // Q/D bands, P and Y traces and markers
  dfMarkers = 0x08,    // the marker column at the right edge
  dfSelection = 0x10,  // the selection highlight
};

// The three flag sets of the callers: a stored sample in the live view; a resize, a zoom, a
// finished selection or the end of a time-bar drag; the time bar being dragged.
constexpr int kDrawLive = 0x1F;
constexpr int kDrawFull = 0x17;
constexpr int kDrawTimeBar = 0x10;

// Paints the whole chart into model.Bitmap: fetches the samples of the window (when `flags` ask
// for alarm bars, bands or traces; with none the samples are emptied, a time-bar pass keeps
// those it has), then alarm bars, selection, digital bands, time axis and grid, value scale,
// digital labels, analogue traces and the markers, each layer over the ones before.
void DrawChart(TMonitorModel& model, int flags);

// The tops of texts `height` high at the right edge that wish to stand at `wished` (beside the
// ends of their traces), moved apart so that none covers another: texts that would overlap
// stand one below the other, as a run as near its wishes as it can (the mean of them), within
// [0, bitmapHeight - height]; a text that covers none stays where it wished. `moved`, when
// given, tells which texts stand in such a run.
std::vector<int> SpreadTexts(const std::vector<int>& wished, int height, int bitmapHeight,
                             std::vector<bool>* moved = nullptr);

}  // namespace scopera
