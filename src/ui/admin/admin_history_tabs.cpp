// The administrator panel's history tabs: the alarm history (data.dsh), the event history, the
// journal of operator actions and the notification log, each a record view over its file.

#include <QAction>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QPrintDialog>
#include <QTabWidget>
#include <QVBoxLayout>

#include "admin/admin_panel.h"
#include "alarms/alarm_log.h"
#include "history/alarm_history_format.h"
#include "history/event_history_format.h"
#include "history/journal_format.h"
#include "history/notify_log_format.h"
#include "history/record_grid.h"
#include "history/record_model.h"
#include "history/record_view.h"
#include "integrity/event_history.h"
#include "integrity/journal.h"
#include "notify/notify_log.h"
#include "platform/b64.h"
#include "platform/date_time.h"
#include "platform/operator_prompts.h"

namespace scopera {

namespace {
enum TPage { pgAlarms = 1 };

QWidget* Page(QTabWidget* tabs, QWidget* view) {
  auto* page = new QWidget(tabs);
  view->setParent(page);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(4, 0, 4, 4);
  layout->addWidget(view);
  return page;
}
}  // namespace

void TFAdminPanel::BuildAlarmsTab() {
  alarmFormat_ = std::make_shared<TAlarmHistoryFormat>();
  LVAlarms = new TRecordView(alarmFormat_, this);
  LVAlarms->setObjectName("LVAlarms");
  LVAlarms->SetPrompts(prompts_);
  LVAlarms->ExportName = QStringLiteral("historia_alarmow.txt");
  LVAlarms->Grid()->SetIcons(images_.Events);
  const int widths[] = {150, 150, 75, 75, 75};
  // The date and time must show whole beside the arrow of a folded row and the picture.
  const int dateWidth = LVAlarms->Grid()->FirstColumnWidth(
      DateTimeText(QDateTime(QDate(2026, 12, 28), QTime(23, 59, 59))));
  LVAlarms->Grid()->SetColumnWidths(
      {std::max(widths[0], dateWidth), widths[1], widths[2], widths[3], widths[4]});
  TSAlarms = Page(PageControl, LVAlarms);
  PageControl->addTab(TSAlarms, "Historia alarmow");

  PMAlarms = LVAlarms->PopupMenu;
  PMAlarms->addSeparator();
  ActPrint = PMAlarms->addAction("Drukuj");
  ActClear = PMAlarms->addAction(QString::fromUtf8("Wyczyść"));
  connect(ActPrint, &QAction::triggered, this, &TFAdminPanel::PrintClick);
  connect(ActClear, &QAction::triggered, this, &TFAdminPanel::ClearClick);
}

void TFAdminPanel::BuildEventsTab() {
  MEvents = new TRecordView(std::make_shared<TEventHistoryFormat>(), this);
  MEvents->setObjectName("MEvents");
  MEvents->SetPrompts(prompts_);
  MEvents->ExportName = QStringLiteral("historia_zdarzen.txt");
  MEvents->Grid()->SetColumnWidths(
      {MEvents->Grid()->fontMetrics().horizontalAdvance("2026/12/28 23:59:59.999") + 24});
  TSEvents = Page(PageControl, MEvents);
  PageControl->addTab(TSEvents, "Historia zdarzen");
}

void TFAdminPanel::BuildJournalTab() {
  LVJournal = new TRecordView(std::make_shared<TJournalFormat>(), this);
  LVJournal->setObjectName("LVJournal");
  LVJournal->SetPrompts(prompts_);
  LVJournal->ExportName = QStringLiteral("dziennik_operacji.txt");
  LVJournal->Grid()->SetColumnWidths(
      {LVJournal->Grid()->fontMetrics().horizontalAdvance("2026/12/28 23:59:59.999") + 24, 130, 200,
       170});
  TSJournal = Page(PageControl, LVJournal);
  PageControl->addTab(TSJournal, QString::fromUtf8("Dziennik operacji"));
}

void TFAdminPanel::BuildNotifyTab() {
  LVNotify = new TRecordView(std::make_shared<TNotifyLogFormat>(), this);
  LVNotify->setObjectName("LVNotify");
  LVNotify->SetPrompts(prompts_);
  LVNotify->ExportName = QStringLiteral("powiadomienia.txt");
  LVNotify->Grid()->SetColumnWidths(
      {LVNotify->Grid()->fontMetrics().horizontalAdvance("2026/12/28 23:59:59.999") + 24, 200, 260,
       150});
  TSNotify = Page(PageControl, LVNotify);
  PageControl->addTab(TSNotify, QString::fromUtf8("Powiadomienia"));
}

// ---- alarm history ---------------------------------------------------------------------------

void TFAdminPanel::ShowAlarmHistory() {
  LVAlarms->Close();
  // The view compares the file's checksum first and records a difference as an event.
  TAlarmLog::CheckAlarmHistory();
  const QString path = TAlarmLog::AlarmHistoryPath();
  const QFileInfo file(path);
  if (!file.exists()) return;
  PageControl->setTabText(pgAlarms, QString::fromUtf8("Historia alarmów (%1)")
                                        .arg(file.size() / qint64(sizeof(TAlarmHistoryRecord))));
  alarmFormat_->SetUserNames(names_);
  QString error;
  if (!LVAlarms->OpenFile(path, &error))
    prompts_->ShowError(QString::fromUtf8("Nie można odczytać historii alarmów!\r\n") + path +
                        ": " + error);
}

void TFAdminPanel::PrintClick() {
  QPrintDialog dialog(&printer_, this);
  if (dialog.exec() != QDialog::Accepted) return;
  printer_.setDocName(DefaultDateTimeText(QDateTime::currentDateTime()));
  LVAlarms->Print(printer_);
}

void TFAdminPanel::ClearClick() {
  LVAlarms->Close();
  if (!alarmLog_.ClearAlarmHistory())
    prompts_->ShowError(QString::fromUtf8("Nie udało się wyczyścić historii alarmów."));
  else if (Journal)
    Journal->Write(TJournalAction::AlarmHistoryCleared, QString(), TAlarmLog::AlarmHistoryPath());
}

// ---- event history ---------------------------------------------------------------------------

void TFAdminPanel::ShowEventHistory() {
  MEvents->Close();
  if (QFileInfo::exists(EventHistoryPath())) {
    MEvents->OpenFile(EventHistoryPath());
    return;
  }
  // The file is gone: the copy in the registry, under the notice that says so (on top: the
  // view shows the last line first).
  const QStringList lines = ReadEventHistory();
  if (lines.isEmpty()) return;
  QByteArray bytes;
  for (int i = 1; i < lines.size(); ++i)
    bytes += (B64(lines[i].section('\t', 0, 0)) + '@' + B64(lines[i].section('\t', 1))).toLatin1() +
             "\r\n";
  bytes += ('@' + B64(lines[0])).toLatin1() + "\r\n";
  MEvents->OpenBytes(bytes);
}

// ---- journal of operator actions ------------------------------------------------------------

void TFAdminPanel::ShowJournal() {
  LVJournal->Close();
  // As the alarm history: an edit from outside is recorded before the view shows it.
  TJournal::CheckBeforeView();
  if (QFileInfo::exists(TJournal::Path())) LVJournal->OpenFile(TJournal::Path());
}

// ---- notification log ----------------------------------------------------------------------

// The last sends: every attempt to reach a recipient, newest first.
void TFAdminPanel::ShowNotifyLog() {
  LVNotify->Close();
  const QString path = TNotifyLog::DefaultPath();
  if (QFileInfo::exists(path)) LVNotify->OpenFile(path);
}

}  // namespace scopera
