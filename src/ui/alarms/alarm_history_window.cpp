#include "alarm_history_window.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>

#include "admin/admin_images.h"
#include "alarms/alarm_log.h"
#include "history/alarm_log_format.h"
#include "history/record_grid.h"
#include "history/record_model.h"
#include "history/record_view.h"
#include "platform/date_time.h"
#include "platform/operator_prompts.h"

namespace scopera {

namespace {
enum TPage { pgTable = 0, pgText = 1 };
}  // namespace

TFAlarmsHistory::TFAlarmsHistory(QWidget* parent) : QDialog(parent) {
  setObjectName("TFAlarmsHistory");
  setWindowTitle(QString::fromUtf8("Historia alarmów"));
  PCViews = new QTabWidget(this);
  PCViews->setObjectName("PCViews");
  PCViews->setDocumentMode(true);

  Table = new TRecordView(std::make_shared<TAlarmLogFormat>(), PCViews);
  Table->setObjectName("Table");
  Table->Grid()->SetIcons(TAdminImages().Events);
  Table->ExportName = QStringLiteral("historia_alarmow.txt");
  // Time, device, user, "Podłączony", code; the alarms take the rest.
  const QFontMetrics metrics = Table->Grid()->Header()->fontMetrics();
  const int timeWidth = Table->Grid()->FirstColumnWidth(
      DateTimeText(QDateTime(QDate(2026, 12, 28), QTime(23, 59, 59))));
  // The short columns as wide as their titles (a cut cell shows whole in its tooltip); the
  // alarms and the runs' descriptions get the rest of the 862 pixels.
  const auto titled = [&metrics](const char* title) {
    return metrics.horizontalAdvance(QString::fromUtf8(title)) + 10;
  };
  Table->Grid()->SetColumnWidths(
      {timeWidth, 150, titled("Użytkownik"), titled("Podłączony"), titled("Kod alarmu")});
  PCViews->addTab(Table, QStringLiteral("Tabela"));

  auto* text = new QWidget(PCViews);
  TextModel = new TRecordModel(std::make_shared<TTextLineFormat>(), this);
  TextModel->SetAscending(true);
  RE1 = new TRecordGrid(text);
  RE1->setObjectName("RE1");
  RE1->SetTextMode(true);
  RE1->SetModel(TextModel);
  auto* textLayout = new QVBoxLayout(text);
  textLayout->setContentsMargins(0, 4, 0, 0);
  textLayout->addWidget(RE1);
  PCViews->addTab(text, QStringLiteral("Tekst"));
  connect(PCViews, &QTabWidget::currentChanged, this, [this](int page) {
    if (page == pgText) ShowText();
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(PCViews);
  resize(862, 613);
}

TFAlarmsHistory::~TFAlarmsHistory() = default;

bool TFAlarmsHistory::OpenLog(const QString& path, QString* error) {
  path_ = path;
  TextModel->Close();
  if (!Table->OpenFile(path, error)) return false;
  if (PCViews->currentIndex() == pgText) ShowText();
  return true;
}

// The text is read once it is asked for: most of the time the table is all an operator needs.
void TFAlarmsHistory::ShowText() {
  if (!TextModel->IsOpen() && !path_.isEmpty()) TextModel->OpenFile(path_);
}

bool ShowAlarmLog(QWidget* parent, TOperatorPrompts& prompts) {
  const QString path = TAlarmLog::AlarmLogPath();
  if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
    prompts.ShowWarning(QString::fromUtf8("Brakuje pliku z historią alarmów!"));
    return false;
  }
  TFAlarmsHistory window(parent);
  QString error;
  if (!window.OpenLog(path, &error)) {
    prompts.ShowError(QString::fromUtf8("Nie można odczytać pliku z historią alarmów!\r\n") + path +
                      ": " + error);
    return false;
  }
  window.Table->SetPrompts(&prompts);
  window.exec();
  return true;
}

}  // namespace scopera
