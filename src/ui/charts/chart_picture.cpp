/*
 * Grabs a widget as an image and passes that image on, either into a PNG file or onto a printed
 * page below a heading. The grab stands apart from the two outputs, so one image can serve both.
 * Both outputs report failure by their result, but only the file also gives a reason.
 */
#include "charts/chart_picture.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QSaveFile>
#include <QStringList>
#include <QWidget>

namespace scopera {

QImage ChartPicture(QWidget& chart) {
  return chart.grab().toImage();
}

bool SaveChartPicture(const QImage& picture, const QString& path, QString* error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  if (!picture.save(&file, "PNG")) {
    // The encoder may already have written part of the picture to the temporary file; cancelling
    // drops it, and the target stays as it was.
    file.cancelWriting();
    if (error) *error = file.errorString().isEmpty() ? QString("PNG") : file.errorString();
    return false;
  }
  if (!file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

bool PrintChartPicture(const QImage& picture, const QString& heading, QPrinter& printer) {
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
  const QRectF area(0, 0, page.width(), page.height());  // the painter starts at the paint rect

  // The heading in points, whatever the printer's resolution.
  QFont font("Arial");
  font.setPointSizeF(11);
  qreal top = 0;
  const QStringList lines = heading.split('\n');
  for (int i = 0; i < lines.size(); ++i) {
    font.setBold(i == 0);
    painter.setFont(font);
    const QFontMetricsF metrics(font, &printer);
    painter.drawText(QPointF(0, top + metrics.ascent()), lines[i]);
    top += metrics.lineSpacing();
  }
  top += QFontMetricsF(font, &printer).lineSpacing() / 2;

  if (!picture.isNull() && area.height() > top) {
    QSizeF size = picture.size();
    // The tighter side decides: an 800 x 400 picture with 1000 x 300 left on the page becomes 600
    // x 300.
    size.scale(area.width(), area.height() - top, Qt::KeepAspectRatio);
    painter.drawImage(QRectF(QPointF(0, top), size), picture);
  }
  return painter.end();
}

}  // namespace scopera
