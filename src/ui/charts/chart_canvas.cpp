#include "chart_canvas.h"

#include <algorithm>
#include <cstdlib>

namespace scopera {

namespace {

// The cosmetic pen patterns of the chart's styles as on and off runs from coordinate 0; each
// pattern takes exactly 24 pixels, so one table of 24 covers them all.
constexpr int kPatternLength = 24;
struct TPatternTable {
  bool On[5][kPatternLength];
  constexpr TPatternTable() : On() {
    const int runs[5][8] = {
        {24}, {18, 6}, {3, 3, 3, 3, 3, 3, 3, 3}, {9, 6, 3, 6}, {9, 3, 3, 3, 3, 3}};
    for (int style = 0; style < 5; ++style) {
      int at = 0;
      for (int r = 0; r < 8 && at < kPatternLength; ++r)
        for (int i = 0; i < runs[style][r]; ++i) On[style][at++] = r % 2 == 0;
    }
  }
};
constexpr TPatternTable kPatterns;

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

TChartCanvas::TChartCanvas(QImage& image)
    : bits_(image.bits()),
      stride_(image.bytesPerLine()),
      width_(image.width()),
      height_(image.height()) {}

bool TChartCanvas::StyleOn(int style, int coordinate) {
  if (style <= 0 || style > 4) return true;
  int at = coordinate % kPatternLength;
  if (at < 0) at += kPatternLength;
  return kPatterns.On[style][at];
}

void TChartCanvas::Fill(QRgb color) {
  const uint32_t value = 0xFF000000u | color;
  for (int y = 0; y < height_; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(bits_ + y * stride_);
    std::fill(row, row + width_, value);
  }
}

void TChartCanvas::FillRect(int left, int top, int right, int bottom, QRgb color) {
  if (!Clip(left, top, right, bottom, width_, height_)) return;
  const uint32_t value = 0xFF000000u | color;
  for (int y = top; y < bottom; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(bits_ + y * stride_);
    std::fill(row + left, row + right, value);
  }
}

void TChartCanvas::HatchRect(int left, int top, int right, int bottom, QRgb color, THatch hatch) {
  if (!Clip(left, top, right, bottom, width_, height_)) return;
  const uint32_t value = 0xFF000000u | color;
  for (int y = top; y < bottom; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(bits_ + y * stride_);
    // The first x at or after `left` on the pattern's diagonal of this row.
    const int phase = hatch == kForwardDiagonal ? (y & 7) : ((7 - y) & 7);
    int x = left + ((phase - left) & 7);
    for (; x < right; x += 8) row[x] = value;
  }
}

void TChartCanvas::Line(int x0, int y0, int x1, int y1, QRgb color, int style, TMode mode) {
  const int64_t dx = int64_t(x1) - x0;
  const int64_t dy = int64_t(y1) - y0;
  if (dx == 0 && dy == 0) return;
  if (dy == 0 || dx == 0) {
    // Most lines of a chart run along an axis: the edges of bands, flat traces, the grid.
    const bool across = dy == 0;
    const int step = (across ? dx : dy) > 0 ? 1 : -1;
    const int fixed = across ? y0 : x0;
    if (fixed < 0 || fixed >= (across ? height_ : width_)) return;
    const int limit = across ? width_ : height_;
    const int from = across ? x0 : y0, to = across ? x1 : y1;
    auto put = [&](int m) {
      if (!StyleOn(style, m)) return;
      if (across)
        Put(m, fixed, color, mode);
      else
        Put(fixed, m, color, mode);
    };
    // From the first point up to, not including, the last, only where the bitmap is.
    if (step > 0) {
      for (int m = std::max(from, 0), end = std::min(to, limit); m < end; ++m) put(m);
    } else {
      for (int m = std::min(from, limit - 1), end = std::max(to, -1); m > end; --m) put(m);
    }
    return;
  }
  const bool xMajor = std::llabs(dx) >= std::llabs(dy);
  const int64_t steps = xMajor ? std::llabs(dx) : std::llabs(dy);
  const int majorStep = (xMajor ? dx : dy) > 0 ? 1 : -1;
  const int64_t minorTotal = xMajor ? dy : dx;
  const int m0 = xMajor ? x0 : y0;
  const int n0 = xMajor ? y0 : x0;
  const int majorLimit = xMajor ? width_ : height_;

  // Pixel i (0 <= i < steps) lies at major m0 + i * majorStep and minor n0 + the nearest whole
  // number to i * minorTotal / steps, halves rounded up. Only the part inside the bitmap is
  // walked.
  int64_t first = 0, last = steps - 1;
  if (majorStep > 0) {
    first = std::max<int64_t>(first, -int64_t(m0));
    last = std::min<int64_t>(last, int64_t(majorLimit) - 1 - m0);
  } else {
    first = std::max<int64_t>(first, int64_t(m0) - (majorLimit - 1));
    last = std::min<int64_t>(last, int64_t(m0));
  }
  if (first > last) return;
  const int64_t denominator = 2 * steps;
  const int64_t increment = 2 * minorTotal;
  int64_t numerator = first * increment + steps;
  int64_t q = FloorDiv(numerator, denominator);
  int64_t r = numerator - q * denominator;
  const uint32_t rgb = color & 0x00FFFFFFu;
  for (int64_t i = first; i <= last; ++i) {
    const int major = m0 + int(i) * majorStep;
    const int minor = n0 + int(q);
    if (StyleOn(style, major)) {
      if (xMajor)
        Put(major, minor, rgb, mode);
      else
        Put(minor, major, rgb, mode);
    }
    r += increment;
    if (r >= denominator) {
      r -= denominator;
      ++q;
    } else if (r < 0) {
      r += denominator;
      --q;
    }
  }
}

void TChartCanvas::XorBand(int x0, int top0, int x1, int top1, int height, QRgb color) {
  if (x1 <= x0 || height <= 0) return;
  const int64_t width = int64_t(x1) - x0;
  const uint32_t rgb = color & 0x00FFFFFFu;
  for (int x = std::max(x0, 0); x < std::min(x1, width_); ++x) {
    const int64_t numerator = 2 * (int64_t(x) - x0) * (int64_t(top1) - top0) + width;
    const int top = top0 + int(FloorDiv(numerator, 2 * width));
    for (int y = std::max(top, 0); y < std::min(top + height, height_); ++y) Put(x, y, rgb, kXor);
  }
}

void TChartCanvas::ApplyLayer(const QImage& layer) {
  if (layer.width() != width_ || layer.height() != height_) return;
  for (int y = 0; y < height_; ++y) {
    const uint32_t* from = reinterpret_cast<const uint32_t*>(layer.constScanLine(y));
    uint32_t* to = reinterpret_cast<uint32_t*>(bits_ + y * stride_);
    for (int x = 0; x < width_; ++x)
      if (from[x]) to[x] = Laid(to[x], from[x]);
  }
}

}  // namespace scopera
