/*
 * Writes the time of a plot column into a label; columns past the plot leave its text alone.
 */
#include "cursor_readout.h"

#include <QLabel>

#include "charts/chart_model.h"

namespace scopera {

void TCursorReadout::Move(int x) {
  if (x >= model_.PlotWidth) return;
  panel_.setText(DefaultDateTimeText(FromTDateTime(model_.WindowStart + model_.XToTime(x + 1))));
}

}  // namespace scopera
