#include "alarm_history_window.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "admin/admin_images.h"
#include "alarms/alarm_log.h"
#include "history/alarm_log_format.h"
#include "history/record_grid.h"
#include "history/record_model.h"
#include "history/record_view.h"
#include "kit/layout.h"
#include "platform/date_time.h"
#include "platform/message_pump.h"
#include "platform/operator_prompts.h"

namespace scopera {

namespace {
enum TPage { pgTable = 0, pgText = 1 };
// The window's designed first size, set for a smaller font than today's desktops use.
const QSize kDesignedSize(862, 613);
constexpr int kDeviceWidth = 150;
constexpr int kMargin = 4;
// The newest rows the columns are fitted to: what the first screens show.
constexpr int64_t kRowsMeasured = 500;
// How long a first opening waits for them: the newest rows of even a huge log come at once.
constexpr int kFirstRowsMs = 500;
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
      {timeWidth, kDeviceWidth, titled("Użytkownik"), titled("Podłączony"), titled("Kod alarmu")});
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
  connect(Table->Model(), &TRecordModel::RowsInserted, this, [this] { FitColumns(); });
  connect(PCViews, &QTabWidget::currentChanged, this, [this](int page) {
    if (page == pgText) ShowText();
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  layout->addWidget(PCViews);
  resize(kDesignedSize);
}

TFAlarmsHistory::~TFAlarmsHistory() = default;

bool TFAlarmsHistory::OpenLog(const QString& path, QString* error) {
  path_ = path;
  TextModel->Close();
  if (!Table->OpenFile(path, error)) return false;
  if (PCViews->currentIndex() == pgText) ShowText();
  return true;
}

// The device column as wide as the longest name among the newest rows, as they come in; the
// descriptions (a folded run's "od ... do ..." among them) measured for the window's first
// width. A column only widens: what the operator widened stays.
void TFAlarmsHistory::FitColumns() {
  TRecordGrid* grid = Table->Grid();
  TRecordModel* model = Table->Model();
  const int64_t rows = std::min<int64_t>(model->RowCount(), kRowsMeasured);
  int device = grid->Header()->sectionSize(TAlarmLogFormat::colDevice);
  widestSummary_ = 0;
  for (int64_t row = 0; row < rows; ++row) {
    const QStringList cells = model->Row(row).Cells;
    device = std::max(device, grid->CellWidth(cells.value(TAlarmLogFormat::colDevice)));
    widestSummary_ =
        std::max(widestSummary_, grid->CellWidth(cells.value(TAlarmLogFormat::colAlarms)));
  }
  grid->Header()->resizeSection(TAlarmLogFormat::colDevice, device);
}

void TFAlarmsHistory::WaitForFirstRows() {
  const TRecordModel* model = Table->Model();
  PumpUntil([model] { return model->Complete() || model->RowCount() >= kRowsMeasured; },
            kFirstRowsMs);
  FitColumns();
}

// Wide enough for every column as fitted, the descriptions whole, as far as the screen allows;
// never smaller than the designed 862 x 613.
void TFAlarmsHistory::FirstSize() {
  const QHeaderView* header = Table->Grid()->Header();
  int columns = 0;
  for (int column = 0; column < TAlarmLogFormat::colAlarms; ++column)
    columns += header->sectionSize(column);
  // The window's margins, the grid's frame and its scroll bar around the rows.
  const TRecordGrid* grid = Table->Grid();
  const int around = 2 * kMargin + 2 * grid->frameWidth() +
                     grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
  QSize wanted(std::max(kDesignedSize.width(), columns + widestSummary_ + around),
               kDesignedSize.height());
  if (const QScreen* screen = this->screen())
    wanted = wanted.boundedTo(screen->availableGeometry().size() * 9 / 10)
                 .expandedTo(kDesignedSize.boundedTo(screen->availableGeometry().size()));
  resize(wanted);
}

// The text is read once it is asked for: most of the time the table is all an operator needs.
void TFAlarmsHistory::ShowText() {
  if (!TextModel->IsOpen() && !path_.isEmpty()) TextModel->OpenFile(path_);
}

bool ShowAlarmLog(QWidget* parent, TOperatorPrompts& prompts, TIniFile* layouts) {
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
  // Where the operator last left it; the first time as wide as its rows need.
  if (!layouts || !LoadLayout(*layouts, &window)) {
    window.WaitForFirstRows();
    window.FirstSize();
  }
  window.exec();
  if (layouts) SaveLayout(*layouts, &window);
  return true;
}

}  // namespace scopera
