#pragma once

#include <QImage>
#include <QString>

class QPrinter;
class QWidget;

namespace scopera {

// The chart handed on as a picture. The chart is taken as the window draws it (its bitmap and
// whatever lies over it), at the size it has on the screen: what the operator sees is what the
// file or the page holds.
QImage ChartPicture(QWidget& chart);

// Writes the picture as a PNG file; an old file of that name is replaced only by a whole new
// one. False with the reason in `error` when it could not be written.
bool SaveChartPicture(const QImage& picture, const QString& path, QString* error);

// Prints the heading (its first line bold, the device's name; then the period) above the
// picture, scaled to the rest of the page with its proportions kept. False when the printer
// could not be started.
bool PrintChartPicture(const QImage& picture, const QString& heading, QPrinter& printer);

}  // namespace scopera
