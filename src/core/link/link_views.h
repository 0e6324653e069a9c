#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace scopera {

// Colours are 0x00BBGGRR, red in the low byte.
using TColor = uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;

// The controller error log ("Controler Log"): coloured text appended at the end.
class TRichLog {
 public:
  virtual ~TRichLog() = default;
  virtual void Append(const QString& text, TColor colour) = 0;
};

// The Ethernet log: gateway traffic, mostly written only while somebody watches.
class TEthLog {
 public:
  virtual ~TEthLog() = default;
  virtual bool IsVisible() const = 0;
  virtual void AppendLine(const QString& text, TColor colour) = 0;  // adds CR LF
  virtual void LogClient(int code, const QString& text) = 0;       // the gateway client's lines
};

// The command stack window, mirroring the request queue line by line.
class TCommandStackView {
 public:
  virtual ~TCommandStackView() = default;
  virtual int LineCount() const = 0;
  virtual void AddLine(const QString& line) = 0;
  virtual void DeleteLine(int index) = 0;
  virtual void Rebuild(const QStringList& lines) = 0;
  // Answers that fitted no request awaiting them, since the start.
  virtual void ShowStrayCount(int count) = 0;
};

// What the controller needs of the main window. Everything is optional.
class TLinkShell {
 public:
  virtual ~TLinkShell() = default;
  virtual bool Closing() const { return false; }
  virtual bool SearchAnimating() const { return false; }
  virtual void StopSearchAnimation() {}
  virtual void ShowLoad(int /*queueLoad*/) {}                // the gauge, 0-50
  virtual void ShowRefreshTime(const QString& /*text*/) {}  // "5.9s"
};

}  // namespace scopera
