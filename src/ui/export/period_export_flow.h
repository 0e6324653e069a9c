#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

class QProgressDialog;
class QWidget;

namespace scopera {

class TController;
class TOperatorPrompts;
class TPeriodDlg;
class TPeriodExport;

// The name the export offers: "<device name>_<from>_<to>.csv", the times as yyyyMMdd-HHmmss and
// the characters a file name cannot hold in the device's name replaced by "_" (a device without
// a name is "device_<address>").
QString PeriodFileName(const QString& deviceName, int address, const QDateTime& from,
                       const QDateTime& to);

// "Eksportuj zakres...": the period, the file, then the export with a progress dialog that can
// cancel it. The window stays usable all along: the progress dialog does not hold it, the
// writing runs on its own thread. The flow deletes itself once the export has ended, or when
// the operator gave up before it began.
class TPeriodExportFlow : public QObject {
  Q_OBJECT

 public:
  // The device by its address: it may go while a dialog is open.
  TPeriodExportFlow(TController& controller, int address, TOperatorPrompts& prompts,
                    QWidget* parent);
  ~TPeriodExportFlow() override;

  // Offers the period (the chart's selection, or the last day), then asks for the file and
  // starts the export. False when nothing was started. Its end says where the file is and how
  // many samples it holds.
  bool Run(const QDateTime& from, const QDateTime& to);

  // The file dialog, given the name offered; an empty answer gives up. Tests answer it.
  std::function<QString(const QString& suggested)> AskFile;
  // The export just before it starts (tests hold its writing there).
  std::function<void(TPeriodExport& export_)> BeforeStart;

  TPeriodDlg* Period;
  QProgressDialog* Progress = nullptr;
  TPeriodExport* Export = nullptr;

 signals:
  void Ended();

 private:
  void ShowProgress();
  void Finished();

  QPointer<TController> controller_;
  int address_;
  TOperatorPrompts& prompts_;
  QWidget* window_;
  QTimer progressTimer_;
};

}  // namespace scopera
