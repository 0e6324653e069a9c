/*
 * Carries a series' colour, visibility, line style and kind between its struct and the ini section
 * named by its Section. Reading uses the series' present values as fallbacks and drops numbers out
 * of range, so defaults and Section must be set first. Writing walks the slots range by range.
 */
#include "monitor_config.h"

#include "platform/ini_file.h"

namespace scopera {

namespace {
const char* const kColor = "Kolory";
const QString kVisible = QString::fromUtf8("Widoczność");
const char* const kStyle = "Styl";
const char* const kKind = "Rodzaj";
}  // namespace

void ReadSeriesSettings(const TIniFile& cfg, TChartSeries& series) {
  if (series.Section.isEmpty()) return;
  const QString& section = series.Section;
  // A colour is 24 bits; a hand-edited value beyond them keeps the default.
  const int color = cfg.ReadInteger(section, kColor, int(series.Color));
  if (color >= 0 && color <= 0xFFFFFF) series.SetColor(TColorRef(color));
  series.Visible = cfg.ReadBool(section, kVisible, series.Visible != 0) ? 1 : 0;
  const int style = cfg.ReadInteger(section, kStyle, series.Style);
  // Checked before the narrowing: 256 cast to uint8_t first would become 0 and lose its error.
  if (style >= lsSolid && style <= lsDashDotDot) series.Style = uint8_t(style);
  const int kind = cfg.ReadInteger(section, kKind, series.Kind);
  if (kind == kdLines || kind == kdAreas) series.Kind = uint8_t(kind);
}

void WriteSeriesSettings(TIniFile& cfg, const TSeriesArray& series) {
  // Lives until the function returns, so every write below falls inside the one batch.
  const TIniFile::Batch batch(cfg);
  auto write = [&](int first, int count) {
    for (int slot = first; slot < first + count; ++slot) {
      const TChartSeries& s = series[slot];
      // A slot without a register has no section name and leaves nothing in the file.
      if (s.Section.isEmpty()) continue;
      cfg.WriteInteger(s.Section, kColor, int(s.Color));
      cfg.WriteBool(s.Section, kVisible, s.Visible != 0);
      cfg.WriteInteger(s.Section, kStyle, s.Style);
      cfg.WriteInteger(s.Section, kKind, s.Kind);
    }
  };
  write(kSeriesSetValues, kChartSetValues);
  write(kSeriesB, 16);
  write(kSeriesX, 16);
  write(kSeriesP, 16);
  write(kSeriesY, 16);
  write(kSeriesInputs, 16);
  write(kSeriesOutputs, 16);  // the Q relays come first in these slots, then the D triacs
}

}  // namespace scopera
