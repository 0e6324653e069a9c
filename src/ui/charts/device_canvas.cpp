/*
 * Draws in logical pixels straight into an image of device resolution, where a logical pixel may
 * cover several device pixels or, at ratios below 1, none. The constructor tabulates the device
 * edges of all columns and rows, and the drawing methods take their bounds from these tables, so
 * neighbouring blocks meet without gap or overlap at fractional ratios too. Pixels are written
 * through a pointer taken once from the image, which therefore has to outlive the canvas and keep
 * its buffer.
 */
#include "device_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "charts/chart_canvas.h"

namespace scopera {

namespace {

// The device edge of logical edge `at`.
int Edge(int at, qreal ratio) {
  // Halves round up: at ratio 1.5 the edges 0, 1, 2 fall on 0, 2, 3, so the first pixel is two
  // device pixels wide and the second one.
  return int(std::floor(at * ratio + 0.5));
}

std::vector<int> Edges(int count, qreal ratio) {
  // One edge more than there are pixels, so that the last pixel also finds its end at index + 1.
  std::vector<int> edges(size_t(count) + 1);
  for (int at = 0; at <= count; ++at) edges[size_t(at)] = Edge(at, ratio);
  return edges;
}

}  // namespace

QSize TDeviceCanvas::DeviceSize(QSize logical, qreal ratio) {
  return {Edge(logical.width(), ratio), Edge(logical.height(), ratio)};
}

TDeviceCanvas::TDeviceCanvas(QImage& image, QSize logical, qreal ratio)
    : logical_(logical),
      device_(DeviceSize(logical, ratio)),
      columns_(Edges(logical.width(), ratio)),
      rows_(Edges(logical.height(), ratio)) {
  // An image that already fits is kept, with its old content, until something paints over it.
  if (image.size() != device_ || image.format() != QImage::Format_RGB32)
    image = QImage(device_, QImage::Format_RGB32);
  // Set before the painter begins, so that the painter too works in logical coordinates.
  image.setDevicePixelRatio(ratio);
  // The pass writes the image's own pixels: no copy (a picture taken of the chart) may share
  // them, and the painter must paint the same ones.
  bits_ = image.bits();
  stride_ = image.bytesPerLine();
  painter_.begin(&image);
}

// Does no clipping: x and y must lie inside the logical size, or the edge tables are read out of
// range.
void TDeviceCanvas::FillBlock(int x, int y, uint32_t value) {
  const int left = columns_[size_t(x)], right = columns_[size_t(x) + 1];
  for (int row = rows_[size_t(y)]; row < rows_[size_t(y) + 1]; ++row) {
    uint32_t* p = reinterpret_cast<uint32_t*>(bits_ + row * stride_);
    std::fill(p + left, p + right, value);
  }
}

void TDeviceCanvas::CopyBlocks(const QImage& logical) {
  if (logical.size() != logical_ || device_.isEmpty()) return;
  const int width = logical_.width();
  const size_t rowBytes = size_t(device_.width()) * sizeof(uint32_t);
  for (int y = 0; y < logical_.height(); ++y) {
    const uint32_t* from = reinterpret_cast<const uint32_t*>(logical.constScanLine(y));
    const int first = rows_[size_t(y)], end = rows_[size_t(y) + 1];
    // At ratio 0.5 a height of 4 has the row edges 0, 1, 1, 2, 2. Rows 1 and 3 are empty, and
    // writing row 3 would land below the image.
    if (first == end) continue;
    uint32_t* to = reinterpret_cast<uint32_t*>(bits_ + first * stride_);
    for (int x = 0; x < width; ++x)
      std::fill(to + columns_[size_t(x)], to + columns_[size_t(x) + 1], from[x]);
    // The columns are expanded once, into the first device row; the other rows of the block are
    // copies of it.
    for (int row = first + 1; row < end; ++row) std::memcpy(bits_ + row * stride_, to, rowBytes);
  }
}

void TDeviceCanvas::FillRect(int left, int top, int right, int bottom, QRgb color) {
  if (!TChartCanvas::Clip(left, top, right, bottom, logical_.width(), logical_.height())) return;
  const uint32_t value = 0xFF000000u | color;
  const int from = columns_[size_t(left)], to = columns_[size_t(right)];
  for (int row = rows_[size_t(top)]; row < rows_[size_t(bottom)]; ++row) {
    uint32_t* p = reinterpret_cast<uint32_t*>(bits_ + row * stride_);
    std::fill(p + from, p + to, value);
  }
}

void TDeviceCanvas::AxisLine(int x0, int y0, int x1, int y1, QRgb color, int style) {
  // The same pixels as TChartCanvas::Line: from the first point up to, not including, the
  // last, on where the style is on at the coordinate along the line.
  if ((x0 == x1) == (y0 == y1)) return;  // a point, or no axis line
  const bool across = y0 == y1;
  const int fixed = across ? y0 : x0;
  if (fixed < 0 || fixed >= (across ? logical_.height() : logical_.width())) return;
  const int limit = across ? logical_.width() : logical_.height();
  const int from = across ? x0 : y0, to = across ? x1 : y1;
  const uint32_t value = 0xFF000000u | color;
  auto put = [&](int m) {
    if (!TChartCanvas::StyleOn(style, m)) return;
    if (across)
      FillBlock(m, fixed, value);
    else
      FillBlock(fixed, m, value);
  };
  if (to > from) {
    // The ends are clamped but m stays the absolute coordinate, so a line starting off the chart
    // keeps its dash pattern in place.
    for (int m = std::max(from, 0), end = std::min(to, limit); m < end; ++m) put(m);
  } else {
    // Backwards the last point is left out as well: from 5 to 2 paints 5, 4 and 3.
    for (int m = std::min(from, limit - 1), end = std::max(to, -1); m > end; --m) put(m);
  }
}

void TDeviceCanvas::ApplyLayer(const QImage& layer) {
  if (layer.size() != logical_) return;
  for (int y = 0; y < logical_.height(); ++y) {
    const uint32_t* from = reinterpret_cast<const uint32_t*>(layer.constScanLine(y));
    for (int x = 0; x < logical_.width(); ++x) {
      const uint32_t effect = from[x];
      // A zero in the layer leaves the pixels below untouched.
      if (!effect) continue;
      const int left = columns_[size_t(x)], right = columns_[size_t(x) + 1];
      for (int row = rows_[size_t(y)]; row < rows_[size_t(y) + 1]; ++row) {
        uint32_t* p = reinterpret_cast<uint32_t*>(bits_ + row * stride_);
        // The device pixels of one block may differ, so the effect is laid on each by itself
        // instead of filling the block with one result.
        for (int column = left; column < right; ++column)
          p[column] = TChartCanvas::Laid(p[column], effect);
      }
    }
  }
}

}  // namespace scopera
