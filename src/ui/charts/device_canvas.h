#pragma once

#include <QImage>
#include <QPainter>
#include <QRgb>
#include <QSize>
#include <cstdint>
#include <vector>

namespace scopera {

// The chart at the screen's own resolution, for a device pixel ratio above 1. Every pixel of
// the logical bitmap becomes a block of device pixels whose edges are the logical edges times
// the ratio, halves rounded up (where QPainter puts the edges of a filled rectangle): at 2 each
// pixel is 2 x 2, at 1.5 the blocks are 2 and 1 wide in turn. The pixel layers are copied
// or drawn block for block, so they keep every rule of the logical bitmap, only larger; texts
// and the round markers are painted through Painter() at the device's resolution, in logical
// coordinates, so they are sharp.
class TDeviceCanvas {
 public:
  // Sizes `image` (kept between passes, reallocated only when the size or ratio changed) for
  // a logical bitmap of `logical` pixels and marks it with `ratio`.
  TDeviceCanvas(QImage& image, QSize logical, qreal ratio);

  // The device pixels of a logical size at a ratio.
  static QSize DeviceSize(QSize logical, qreal ratio);

  // The whole logical bitmap, each pixel widened to its block.
  void CopyBlocks(const QImage& logical);
  // As TChartCanvas::FillRect, in logical pixels.
  void FillRect(int left, int top, int right, int bottom, QRgb color);
  // As TChartCanvas::Line in copy mode, for a line along an axis: the blocks of the logical
  // pixels that line covers.
  void AxisLine(int x0, int y0, int x1, int y1, QRgb color, int style);
  // A layer drawn on a transparent logical image (see TChartCanvas::ApplyLayer), laid over
  // the blocks of its pixels.
  void ApplyLayer(const QImage& layer);

  QPainter& Painter() { return painter_; }

 private:
  void FillBlock(int x, int y, uint32_t value);

  uchar* bits_ = nullptr;
  qsizetype stride_ = 0;
  QSize logical_;
  QSize device_;
  std::vector<int> columns_;  // the first device column of logical column x, and one past
  std::vector<int> rows_;     // the first device row of logical row y, and one past
  QPainter painter_;
};

}  // namespace scopera
