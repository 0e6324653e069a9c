// One drawing pass of a chart window: the layers in their fixed order, each painting over the
// ones before. Fills, lines, bands and traces go straight into the bitmap (TChartCanvas); texts
// and the round markers go through QPainter. On a screen scaled above 100 % the same pass also
// builds the chart at the screen's resolution (TDeviceCanvas): the pixel layers block for
// block from the bitmap, texts and markers painted anew at that resolution, in the same order.

#include "chart_painter.h"

#include <QFont>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "charts/chart_canvas.h"
#include "charts/chart_model.h"
#include "charts/device_canvas.h"
#include "devices/device.h"
#include "platform/number_text.h"

namespace scopera {

namespace {

constexpr QRgb kBlack = qRgb(0, 0, 0);
constexpr QRgb kAlarmBar = qRgb(48, 0, 0);
constexpr QRgb kSelection = qRgb(0, 0, 48);
constexpr QRgb kAxisBrush = qRgb(0, 24, 0);
constexpr QRgb kGrid = qRgb(0, 96, 0);
constexpr QRgb kAxisText = qRgb(0, 128, 0);
constexpr QRgb kFiftyLine = qRgb(0, 16, 0);
constexpr QRgb kHintText = qRgb(160, 160, 160);
constexpr QRgb kNoAnswerText = qRgb(255, 96, 96);

constexpr int kDigitalBits = 16;
// Bars of the alarms and the selection leave this much of the plot free above and below.
constexpr int kBarInset = 20;

// Digital bands on the value scale, in tenths: the inputs stack from 0.5 to 47.5, the outputs
// from 48.5 to 95.5, each band 2.0 high with 1.0 between them.
struct TBand {
  int Bottom, Top, Centre;
};
TBand OutputBand(int i) {
  return {485 + 30 * i, 505 + 30 * i, 495 + 30 * i};
}
TBand InputBand(int i) {
  return {5 + 30 * i, 25 + 30 * i, 15 + 30 * i};
}

QString ShortDateText(TDateTime time) {
  return QLocale().toString(FromTDateTime(time).date(), QLocale::ShortFormat);
}

class TChartPass {
 public:
  // `screen`, when given, is the chart at the screen's resolution, built along.
  TChartPass(TMonitorModel& model, int flags, TDeviceCanvas* screen)
      : m_(model),
        flags_(flags),
        device_(model.Device),
        canvas_(model.Bitmap),
        painter_(&model.Bitmap),
        screen_(screen),
        samples_(model.ChartSamples) {}

  void Run() {
    canvas_.Fill(kBlack);
    if (flags_ & dfAlarms) AlarmBars();
    if ((flags_ & dfSelection) && m_.SelectionValid) Selection();
    if (flags_ & (dfOutputs | dfInputs)) Bands();
    // Up to here there are only pixels: the screen's chart takes them over whole.
    if (screen_) screen_->CopyBlocks(m_.Bitmap);
    TimeAxis();
    ValueScale();
    DigitalLabels();
    if (flags_ & (dfOutputs | dfInputs)) {
      if (screen_)
        TracesOnBoth();
      else
        Traces(canvas_);
    }
    if (flags_ & dfMarkers) Markers();
    if (device_ && !AnySeriesShown()) NoSeriesHint();
  }

 private:
  int X(TDateTime time) const { return m_.XOf(time); }
  int Y(int tenths) const { return m_.ValueToY(tenths); }
  bool Continues(size_t k) const { return samples_[k].RunStart == samples_[k - 1].RunStart; }

  // A text with its top-left corner at (x, y), on a filled cell when `background` is given.
  // On the screen's chart the cell covers the blocks of the bitmap's cell and the text is
  // laid out in the same logical places, drawn at the screen's resolution.
  void TextOut(int x, int y, const QString& text, const QFont& font, QRgb color,
               std::optional<QRgb> background) {
    const QFontMetrics metrics(font);
    if (background) {
      const int width = metrics.horizontalAdvance(text);
      if (x + width <= 0) return;
      painter_.fillRect(QRect(x, y, width, metrics.height()), QColor(*background));
      if (screen_) screen_->FillRect(x, y, x + width, y + metrics.height(), *background);
    }
    for (QPainter* painter : Painters()) {
      painter->setFont(font);
      painter->setPen(QColor(color));
      painter->drawText(QPoint(x, y + metrics.ascent()), text);
    }
  }

  // The bitmap's painter, and the screen chart's when there is one.
  struct TPainters {
    QPainter* At[2];
    int Count;
    QPainter* const* begin() const { return At; }
    QPainter* const* end() const { return At + Count; }
  };
  TPainters Painters() {
    if (screen_) return {{&painter_, &screen_->Painter()}, 2};
    return {{&painter_, nullptr}, 1};
  }

  // A line of the grid or the scale, in copy mode and along an axis.
  void AxisLine(int x0, int y0, int x1, int y1, QRgb color, int style) {
    canvas_.Line(x0, y0, x1, y1, color, style, TChartCanvas::kCopy);
    if (screen_) screen_->AxisLine(x0, y0, x1, y1, color, style);
  }

  void ScaleRect(int left, int top, int right, int bottom, QRgb color) {
    canvas_.FillRect(left, top, right, bottom, color);
    if (screen_) screen_->FillRect(left, top, right, bottom, color);
  }

  void AlarmBars() {
    const int top = m_.TopMargin + kBarInset;
    const int bottom = m_.TopMargin + m_.PlotHeight - kBarInset;
    for (size_t k = 1; k < samples_.size(); ++k) {
      if (samples_[k].AlarmWord == 0) continue;
      const int left = X(Continues(k) ? samples_[k - 1].SampleTime : samples_[k].SampleTime);
      canvas_.FillRect(left, top, X(samples_[k].SampleTime), bottom, kAlarmBar);
    }
  }

  void Selection() {
    canvas_.FillRect(X(m_.SelStart), m_.TopMargin + kBarInset, X(m_.SelEnd),
                     m_.TopMargin + m_.PlotHeight - kBarInset, kSelection);
  }

  // One band of a digital series between two samples.
  void Band(int slot, const TBand& band, bool was, bool is, bool continues, int x0, int x1,
            bool leftEdge, TChartCanvas::THatch hatch) {
    const TChartSeries& s = m_.Series[slot];
    const QRgb color = RgbOf(s.Color);
    const int top = Y(band.Top), bottom = Y(band.Bottom);
    if (is) {
      canvas_.FillRect(x0, top, x1, bottom, RgbOf(s.ShadeColor));
      canvas_.HatchRect(x0, top, x1, bottom, color, hatch);
      canvas_.Line(x0, top, x1, top, color, s.Style, TChartCanvas::kCopy);
      canvas_.Line(x0, bottom, x1, bottom, color, s.Style, TChartCanvas::kCopy);
      if (leftEdge) canvas_.Line(x0, top, x0, bottom, color, s.Style, TChartCanvas::kCopy);
    }
    if (was != is || (!continues && is))
      canvas_.Line(x0, top, x0, bottom, color, s.Style, TChartCanvas::kCopy);
  }

  void Bands() {
    for (size_t k = 1; k < samples_.size(); ++k) {
      const TSampleRecord& before = samples_[k - 1];
      const TSampleRecord& now = samples_[k];
      const bool continues = Continues(k);
      const int x1 = X(now.SampleTime);
      const int x0 = continues ? X(before.SampleTime) : x1;
      if (flags_ & dfOutputs) {
        for (int i = kDigitalBits - 1; i >= 0; --i) {
          if (!m_.Series[kSeriesOutputs + i].Visible) continue;
          const bool is = (now.OutBits >> i) & 1u;
          if (is) outputOn_[i] = true;
          Band(kSeriesOutputs + i, OutputBand(i), (before.OutBits >> i) & 1u, is, continues, x0, x1,
               k == 1, TChartCanvas::kForwardDiagonal);
        }
      }
      if (flags_ & dfInputs) {
        for (int i = kDigitalBits - 1; i >= 0; --i) {
          if (!m_.Series[kSeriesInputs + i].Visible) continue;
          const bool is = (now.InBits >> i) & 1u;
          if (is) inputOn_[i] = true;
          Band(kSeriesInputs + i, InputBand(i), (before.InBits >> i) & 1u, is, continues, x0, x1,
               false, TChartCanvas::kBackwardDiagonal);
        }
      }
    }
  }

  void TimeAxis() {
    const QFont font("Verdana", 9);
    const int textHeight = QFontMetrics(font).height();
    const int plotBottom = m_.TopMargin + m_.PlotHeight;
    if (std::trunc(m_.WindowStart) == std::trunc(m_.WindowEnd))
      TextOut(2, 2, ShortDateText(m_.WindowStart), font, kAxisText, kAxisBrush);
    const TDateTime step = m_.WindowSpan / 4;
    if (!(step > 0)) return;
    // From the six-hour boundary at or before the start. A tick left of the plot draws nothing:
    // the visible end of its label would read as another time or date.
    for (TDateTime tick = std::trunc(m_.WindowStart * 4) / 4; tick <= m_.WindowEnd;) {
      const int x = X(tick);
      if (x >= 0) {
        if (std::trunc(tick) != std::trunc(tick + step))
          TextOut(x, 2, ShortDateText(tick), font, kAxisText, kAxisBrush);
        TextOut(x, 15, LongTimeText(FromTDateTime(tick).time()), font, kAxisText, kAxisBrush);
        AxisLine(x, 15 + textHeight, x, plotBottom, kGrid, lsDot);
      }
      const TDateTime next = tick + step;
      if (!(next > tick)) break;  // a step too small to move on
      tick = next;
    }
  }

  void ValueScale() {
    const int base = m_.Base();
    AxisLine(0, base, m_.PlotWidth, base, kGrid, lsSolid);
    AxisLine(0, Y(500), m_.PlotWidth, Y(500), kFiftyLine, lsSolid);
    // Ticks are three pixels thick: rows y - 1 ... y + 1.
    for (int w = -5; w <= 19; ++w) {
      const int y = Y(50 * w);
      ScaleRect(0, y - 1, 6, y + 2, kGrid);
    }
    const QFont font("Verdana", 9);
    const int textHeight = QFontMetrics(font).height();
    for (int w = -1; w <= 4; ++w) {
      const int y = Y(250 * w);
      ScaleRect(0, y - 1, 21, y + 2, kGrid);
      TextOut(1, y - textHeight / 2, QString::asprintf("%d", 25 * w) + QString::fromUtf8("°C"),
              font, kBlack, kGrid);
    }
  }

  void DigitalLabel(int slot, int centre) {
    const TChartSeries& s = m_.Series[slot];
    const QFont font("Verdana", 7);
    const int textHeight = QFontMetrics(font).height();
    TextOut(40, Y(centre) - textHeight / 2, SeriesCaption(*device_, SlotInfo(*device_, slot)), font,
            RgbOf(s.Color), RgbOf(s.ShadeColor));
  }

  void DigitalLabels() {
    if (!device_) return;
    for (int i = kDigitalBits - 1; i >= 0; --i) {
      if (inputOn_[i]) DigitalLabel(kSeriesInputs + i, InputBand(i).Centre);
      if (outputOn_[i]) DigitalLabel(kSeriesOutputs + i, OutputBand(i).Centre);
    }
  }

  // The visible analogue series in the order of their layers.
  std::vector<int> TraceOrder(bool markers) const {
    std::vector<int> chosen;
    auto add = [&](int first, int count) {
      for (int i = count - 1; i >= 0; --i)
        if (m_.Series[first + i].Visible) chosen.push_back(first + i);
    };
    if (flags_ & dfOutputs) {
      add(kSeriesP, device_->OutP);
      add(kSeriesY, device_->OutY);
    }
    if (flags_ & dfInputs) {
      add(kSeriesB, device_->InB);
      add(kSeriesX, device_->InX);
    }
    if (markers) {
      for (int slot : {kSeriesSetValues + 2, kSeriesSetValues + 1, kSeriesSetValues})
        if (m_.Series[slot].Visible) chosen.push_back(slot);
    } else {
      for (int i = 0; i < kChartSetValues; ++i)
        if (m_.Series[kSeriesSetValues + i].Visible) chosen.push_back(kSeriesSetValues + i);
    }
    return chosen;
  }

  void Trace(TChartCanvas& canvas, const TChartSeries& s, TSlotKind kind, int x0, int u, int x1,
             int v) {
    const QRgb color = RgbOf(s.Color), shade = RgbOf(s.ShadeColor);
    const int yu = Y(u), yv = Y(v);
    if (kind == skP && s.Kind == kdAreas) {
      canvas.Line(x0, yu + 1, x1, yv + 1, shade, lsDot, TChartCanvas::kXor);
      canvas.Line(x0, yu, x0, Y(0), shade, lsDot, TChartCanvas::kXor);
      canvas.Line(x0, yu, x1, yv, color, lsSolid, TChartCanvas::kCopy);
    } else if (kind == skY && s.Kind == kdAreas) {
      // The area is filled with the series' own shade.
      canvas.XorBand(x0, yu - 5, x1, yv - 5, 10, shade);
      const QPoint corners[4] = {{x0, yu - 5}, {x1, yv - 5}, {x1, yv + 5}, {x0, yu + 5}};
      for (int c = 0; c < 4; ++c) {
        const QPoint& a = corners[c];
        const QPoint& b = corners[(c + 1) % 4];
        canvas.Line(a.x(), a.y(), b.x(), b.y(), shade, lsDot, TChartCanvas::kXor);
      }
      canvas.Line(x0, yu, x1, yv, color, lsSolid, TChartCanvas::kCopy);
    } else {
      canvas.Line(x0, yu - 1, x1, yv - 1, shade, s.Style, TChartCanvas::kXor);
      canvas.Line(x0, yu + 1, x1, yv + 1, shade, s.Style, TChartCanvas::kXor);
      canvas.Line(x0, yu, x1, yv, color, s.Style, TChartCanvas::kXor);
    }
  }

  void Traces(TChartCanvas& canvas) {
    if (!device_) return;
    const std::vector<int> order = TraceOrder(false);
    std::vector<TSlotInfo> infos;
    for (int slot : order) infos.push_back(SlotInfo(*device_, slot));
    for (size_t k = 1; k < samples_.size(); ++k) {
      const int x1 = X(samples_[k].SampleTime);
      int x0 = x1;
      size_t previous = k;
      if (Continues(k) || m_.ForceLinearity) {
        x0 = X(samples_[k - 1].SampleTime);
        previous = k - 1;
      }
      for (size_t j = 0; j < order.size(); ++j) {
        const TSlotInfo& info = infos[j];
        Trace(canvas, m_.Series[order[j]], info.Kind, x0, SeriesValue(samples_[previous], info), x1,
              SeriesValue(samples_[k], info));
      }
    }
  }

  // The traces exclusive-or over the texts below them on the screen's chart as on the bitmap:
  // drawn once into a layer that records what they do to each pixel, laid over both.
  void TracesOnBoth() {
    QImage layer(m_.Bitmap.size(), QImage::Format_ARGB32);
    std::memset(layer.bits(), 0, size_t(layer.sizeInBytes()));
    TChartCanvas drawn(layer);
    Traces(drawn);
    canvas_.ApplyLayer(layer);
    screen_->ApplyLayer(layer);
  }

  bool AnySeriesShown() const {
    for (int slot = 0; slot < kSeriesSlots; ++slot)
      if (m_.Series[slot].Visible && SlotInfo(*device_, slot).Kind != skNone) return true;
    return false;
  }

  // A chart with nothing ticked tells where the series are chosen, in the middle of the plot.
  void NoSeriesHint() {
    const QFont font("Verdana", 10);
    const QString text = QString::fromUtf8("Zaznacz serie w drzewie po prawej");
    const QFontMetrics metrics(font);
    const int x = std::max((m_.PlotWidth - metrics.horizontalAdvance(text)) / 2, 2);
    const int y = m_.TopMargin + (m_.PlotHeight - metrics.height()) / 2;
    TextOut(x, y, text, font, kHintText, std::nullopt);
  }

  // One marker's text at the right edge: where its trace ends, or moved off it.
  struct TLabel {
    int Y;        // of the trace's end
    int Desired;  // the text's top beside it
    int Top;      // the text's top where it does not cover another
    bool Moved = false;
    QString Text;
    QRgb Color;
  };

  void Markers() {
    if (!device_) return;
    const int xr = m_.PlotWidth;
    const QFont font("Arial", 8);
    const int textHeight = QFontMetrics(font).height();
    // A device that does not answer has no current values: its last ones at the right edge
    // would read as now.
    if (!device_->Connected) {
      TextOut(xr + 8, m_.TopMargin, QString::fromUtf8("brak odpowiedzi"), font, kNoAnswerText,
              kBlack);
      return;
    }
    const TSampleRecord& current = device_->Sample;
    std::vector<TLabel> labels;
    for (int slot : TraceOrder(true)) {
      const TChartSeries& s = m_.Series[slot];
      const TSlotInfo info = SlotInfo(*device_, slot);
      const int value = SeriesValue(current, info);
      const int y = Y(value);
      const QColor color(RgbOf(s.Color)), shade(RgbOf(s.ShadeColor));
      for (QPainter* painter : Painters()) {
        if (info.Kind == skP || info.Kind == skY) {
          Shape(*painter, shade, [&] { painter->drawEllipse(QRect(xr, y - 3, 6, 6)); });
          Shape(*painter, color, [&] { painter->drawEllipse(QRect(xr + 1, y - 2, 4, 4)); });
        } else {
          Shape(*painter, shade, [&] {
            painter->drawPolygon(
                QPolygon({{xr + 1, y + 1}, {xr + 6, y + 3}, {xr + 6, y - 3}, {xr - 1, y - 1}}));
          });
          Shape(*painter, color, [&] {
            painter->drawPolygon(QPolygon({{xr, y}, {xr + 5, y + 2}, {xr + 5, y - 2}}));
          });
        }
      }
      const QString text = SeriesCaption(*device_, info) + ":" + FixedText(value / 10.0) +
                           SeriesUnit(*device_, info);
      labels.push_back({y, y - textHeight / 2, y - textHeight / 2, false, text, RgbOf(s.Color)});
    }
    std::vector<int> wished;
    for (const TLabel& label : labels) wished.push_back(label.Desired);
    std::vector<bool> moved;
    const std::vector<int> tops = SpreadTexts(wished, textHeight, m_.Bitmap.height(), &moved);
    for (size_t i = 0; i < labels.size(); ++i) {
      labels[i].Top = tops[i];
      labels[i].Moved = moved[i];
    }
    // A moved text stands a little further right, joined to the end of its trace by a thin
    // line in the trace's colour.
    constexpr int kLeaderFrom = 7, kMovedText = 14;
    for (const TLabel& label : labels) {
      if (label.Moved) {
        for (QPainter* painter : Painters()) {
          painter->setPen(QPen(QColor(label.Color), 1));
          painter->drawLine(xr + kLeaderFrom, label.Y, xr + kMovedText - 2,
                            label.Top + textHeight / 2);
        }
      }
      TextOut(xr + (label.Moved ? kMovedText : 8), label.Top, label.Text, font, label.Color,
              kBlack);
    }
  }

  template <typename Draw>
  static void Shape(QPainter& painter, const QColor& color, Draw draw) {
    painter.setPen(QPen(color, 1));
    painter.setBrush(color);
    draw();
  }

  TMonitorModel& m_;
  const int flags_;
  TKVRDevice* device_;
  TChartCanvas canvas_;
  QPainter painter_;
  TDeviceCanvas* screen_;
  TKVRRCArray& samples_;
  bool outputOn_[kDigitalBits] = {};
  bool inputOn_[kDigitalBits] = {};
};

// The samples of the window, one per pixel column at most. The search may wait for the sample
// file and let other events run meanwhile, so it comes before any pixel is touched.
void Search(TMonitorModel& m, int flags) {
  // A pass of the dragged time bar paints no sample: it keeps the samples of the pass before
  // and spends no time on a search (the end of the drag draws the window whole). The drag
  // would otherwise wait for a search of several milliseconds at every step.
  if (flags && !(flags & (dfAlarms | dfInputs | dfOutputs))) return;
  m.ChartSamples.clear();
  m.FirstFoundRecord = -1;
  // Without a plot there is nothing to fetch for; a step of no width would take in every
  // record of the window.
  if (!flags || !m.Device || m.PlotWidth <= 0) return;
  const TDateTime step = (m.WindowEnd - m.WindowStart) / m.PlotWidth;
  TSampleRead read = m.Device->ReadSamplesByTime(m.WindowStart, m.WindowEnd, step);
  m.ChartSamples = std::move(read.Samples);
  m.FirstFoundRecord = read.FirstIndex;
}

}  // namespace

std::vector<int> SpreadTexts(const std::vector<int>& wished, int height, int bitmapHeight,
                             std::vector<bool>* moved) {
  std::vector<int> tops = wished;
  if (moved) moved->assign(wished.size(), false);
  if (wished.size() < 2 || height <= 0) return tops;
  std::vector<size_t> order(wished.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&wished](size_t a, size_t b) { return wished[a] < wished[b]; });
  struct TRun {
    size_t First, Count;
    int Top;
  };
  const int lowest = std::max(bitmapHeight - height, 0);
  const auto place = [&](TRun& run) {
    // The top that puts the texts nearest their wishes: the mean of the wishes, each less the
    // texts above it in the run.
    long long sum = 0;
    for (size_t j = 0; j < run.Count; ++j) sum += wished[order[run.First + j]] - int(j) * height;
    const int top = int(std::llround(double(sum) / double(run.Count)));
    // A text alone stays by its trace, inside the bitmap or not; a run keeps within it.
    run.Top = run.Count == 1
                  ? top
                  : std::clamp(top, 0, std::max(lowest - int(run.Count - 1) * height, 0));
  };
  std::vector<TRun> runs;
  for (size_t i = 0; i < order.size(); ++i) {
    runs.push_back({i, 1, 0});
    place(runs.back());
    // A run that reaches into the one after it takes it in, until none overlaps.
    while (runs.size() > 1) {
      TRun& before = runs[runs.size() - 2];
      const TRun& after = runs.back();
      if (before.Top + int(before.Count) * height <= after.Top) break;
      before.Count += after.Count;
      runs.pop_back();
      place(runs.back());
    }
  }
  for (const TRun& run : runs) {
    for (size_t j = 0; j < run.Count; ++j) {
      const size_t i = order[run.First + j];
      tops[i] = run.Top + int(j) * height;
      if (moved) (*moved)[i] = run.Count > 1;
    }
  }
  return tops;
}

void DrawChart(TMonitorModel& model, int flags) {
  model.Drawing = true;
  const QSize size = model.Bitmap.size();
  model.PlotWidth = size.width() - model.LabelAreaWidth;
  model.PlotHeight = size.height() - model.TopMargin - model.BottomMargin;
  Search(model, flags);
  if (model.Bitmap.isNull()) {
    model.ScreenBitmap = QImage();
    model.Drawing = false;
    return;
  }
  if (model.Bitmap.format() != QImage::Format_RGB32)
    model.Bitmap = model.Bitmap.convertToFormat(QImage::Format_RGB32);
  model.Bitmap.bits();  // the pass writes the bitmap's own pixels: no copy may share them
  if (model.DevicePixelRatio > 1) {
    TDeviceCanvas screen(model.ScreenBitmap, size, model.DevicePixelRatio);
    TChartPass(model, flags, &screen).Run();
  } else {
    // At 100 % the window shows the bitmap itself.
    if (!model.ScreenBitmap.isNull()) model.ScreenBitmap = QImage();
    TChartPass(model, flags, nullptr).Run();
  }
  model.Drawing = false;
}

}  // namespace scopera
