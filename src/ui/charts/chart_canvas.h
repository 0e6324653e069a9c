#pragma once

#include <QImage>
#include <QRgb>
#include <algorithm>
#include <cstdint>

namespace scopera {

// Pixel drawing of the chart straight into its 32-bit bitmap, with the conventions the chart's
// pixel rules are written in:
// - a rectangle covers left <= x < right and top <= y < bottom (right and bottom excluded,
//   nothing when right <= left or bottom <= top);
// - a line covers its first point and every pixel up to, not including, its last one, so the
//   segments of a trace meet without drawing their common point twice (which an exclusive-or
//   pen would erase);
// - a styled line is on where its coordinate along its longer axis falls on a dash of the
//   pattern, counted from 0 at the bitmap's edge, so the dashes of a trace run on from one
//   segment to the next: dash 18 on 6 off, dot 3 on 3 off, dash-dot 9 6 3 6, dash-dot-dot
//   9 3 3 3 3 3;
// - hatches are 8-pixel patterns fixed to the bitmap: forward diagonal ("\") where
//   (x - y) mod 8 = 0, backward diagonal ("/") where (x + y) mod 8 = 7.
// Everything outside the bitmap is left out; nothing is clipped to the plot.
class TChartCanvas {
 public:
  enum TMode { kCopy, kXor };
  enum THatch { kForwardDiagonal, kBackwardDiagonal };

  explicit TChartCanvas(QImage& image);

  void Fill(QRgb color);
  void FillRect(int left, int top, int right, int bottom, QRgb color);
  void HatchRect(int left, int top, int right, int bottom, QRgb color, THatch hatch);
  void Line(int x0, int y0, int x1, int y1, QRgb color, int style, TMode mode);
  // A band `height` pixels high whose top runs from (x0, top0) to (x1, top1), x1 excluded,
  // exclusive-or filled.
  void XorBand(int x0, int top0, int x1, int top1, int height, QRgb color);

  // Whether a styled line is on at this coordinate along its longer axis.
  static bool StyleOn(int style, int coordinate);

  // Cuts the rectangle [left, right) x [top, bottom) to a bitmap of width x height; false when
  // nothing of it is left.
  static bool Clip(int& left, int& top, int& right, int& bottom, int width, int height) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width);
    bottom = std::min(bottom, height);
    return left < right && top < bottom;
  }

  // A layer drawn by a canvas of its own on an image cleared to 0 (transparent black) records
  // its effect on every pixel: a pixel it copied to is opaque and holds the colour that
  // remains, one it only changed by exclusive-or is transparent and holds the bits it flipped.
  // Laying it over a bitmap gives the bitmap the layer would have drawn on it directly.
  void ApplyLayer(const QImage& layer);
  static uint32_t Laid(uint32_t pixel, uint32_t effect) {
    return (effect >> 24) ? effect : pixel ^ effect;
  }

 private:
  void Put(int x, int y, uint32_t color, TMode mode) {
    if (unsigned(x) >= unsigned(width_) || unsigned(y) >= unsigned(height_)) return;
    uint32_t* p = reinterpret_cast<uint32_t*>(bits_ + y * stride_) + x;
    *p = mode == kCopy ? (0xFF000000u | color) : (*p ^ (color & 0x00FFFFFFu));
  }

  uchar* bits_;
  qsizetype stride_;
  int width_;
  int height_;
};

}  // namespace scopera
