#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QPrinter;
class QWidget;

namespace scopera {

struct TMonitorModel;
class TKVRDevice;
class TOperatorPrompts;

// What the chart window hands on, from its menu: "Eksportuj zakres..." (the samples of the
// selection, or of the last day), "Zapisz wykres jako obraz..." (a PNG of the chart as drawn)
// and "Drukuj wykres..." (the chart on a page, under the device's name and the period shown).
class TChartOutput : public QObject {
  Q_OBJECT

 public:
  // `chart` is the widget the chart is drawn in; `window` the chart window, parent of dialogs.
  TChartOutput(TMonitorModel& model, QWidget& chart, QWidget& window);
  ~TChartOutput() override;

  void AddItems(QMenu& menu);
  // Enables what the window can do now, as the menu opens.
  void Validate();

  // The period the export offers: the selection when it spans time (widened to whole seconds,
  // which the period's fields hold), else the last day up to now.
  void OfferedPeriod(QDateTime* from, QDateTime* to) const;
  // The device as the station names it ("Hala 5 [Adres : 5]") and the period shown, one line each.
  QString Heading() const;
  // A name for the picture's file: the device's address and the end of the period shown.
  QString SuggestedFileName() const;

  void ExportRangeClick();
  void SaveImageClick();
  void PrintClick();

  QAction* ActExportRange = nullptr;
  QAction* ActSaveImage = nullptr;
  QAction* ActPrint = nullptr;

  // Set by the station: the export of a period with its dialogs and progress.
  std::function<void(TKVRDevice& device, const QDateTime& from, const QDateTime& to)> ExportRange;
  TOperatorPrompts* Prompts = nullptr;  // errors go there when it is set
  // The file dialog given the name offered (an empty answer gives up), and the print dialog
  // (false gives up). Tests answer them.
  std::function<QString(const QString& suggested)> AskImageFile;
  std::function<bool(QPrinter& printer)> AskPrinter;
  QPrinter& Printer() { return *printer_; }

 private:
  void ShowError(const QString& text);

  TMonitorModel& model_;
  QWidget& chart_;
  QWidget& window_;
  std::unique_ptr<QPrinter> printer_;  // keeps the operator's choices between prints
};

}  // namespace scopera
