/*
 * Turns alarm records into table cells and print lines on demand. The model keeps the raw records
 * and the account names; AlarmHistoryRow builds a row's texts and picture anew for each request,
 * so screen and print agree. SetRecords replaces records and names together inside a model reset.
 */
#include "alarm_history_model.h"

#include <cmath>

#include "platform/date_time.h"
#include "platform/number_text.h"

namespace scopera {

namespace {
// The order must match row.Texts in AlarmHistoryRow; the column count is taken from here.
const QStringList kHeaders = {"Data", "Zdarzenie", "Adres", "Model", "Wersja", "Uzytkownik"};

// Pads to at least four hex digits: 31 gives "001F", while a longer code keeps all its digits.
QString Code(const char* label, uint32_t code) {
  return label + QString::number(code, 16).toUpper().rightJustified(4, '0');
}

// A damaged record may hold any double; only days from year 1 to 9999 are a date.
QString TimeText(TDateTime time) {
  // Finiteness is tested first, as NaN would pass both comparisons. The upper bound is the first
  // day of year 10000 and is itself excluded.
  if (!std::isfinite(time) || time < -693593 || time >= 2958466) return QString();
  return DefaultDateTimeText(FromTDateTime(time));
}
}  // namespace

TAlarmHistoryRow AlarmHistoryRow(const TAlarmHistoryRecord& record, const QStringList& userNames) {
  TAlarmHistoryRow row;
  // -1 means not chosen yet. A reset is tested before the code, so a reset carrying a code still
  // gets picture 3.
  row.Icon = -1;
  QString event;
  if (record.Reset) {
    event = Code("Kod resetu", record.Code);
    row.Icon = 3;
  } else if (record.Code != 0) {
    event = Code("Kod alarmu", record.Code);
    row.Icon = 1;
  } else {
    event = record.Connected ? QString("Ok") : QString::fromUtf8("Niepodłączony");
  }
  // The index comes from the record and may not fit the list: with three names, 0 to 2 are known,
  // while -1 or 3 is a guest.
  const bool known = record.UserIndex >= 0 && record.UserIndex < userNames.size();
  if (row.Icon < 0) row.Icon = known ? 0 : 5;
  row.Texts = QStringList{
      TimeText(record.Time),
      event,
      QString::number(record.Address),
      (record.Model > 99 ? "TQ" : "KVR") + QString::number(record.Model),
      FloatSettingText(record.Version / 10.0),  // the shortest general form: 31 is "3,1"
      known ? userNames.at(record.UserIndex) : QString::fromUtf8("Gość"),
  };
  return row;
}

TAlarmHistoryModel::TAlarmHistoryModel(QList<QPixmap> icons, QObject* parent)
    : QAbstractTableModel(parent), icons_(std::move(icons)) {}

void TAlarmHistoryModel::SetRecords(std::vector<TAlarmHistoryRecord> records,
                                    QStringList userNames) {
  beginResetModel();
  records_ = std::move(records);
  userNames_ = std::move(userNames);
  endResetModel();
}

void TAlarmHistoryModel::Clear() {
  // The names are copied into the by-value parameter, so they survive the clearing.
  SetRecords({}, userNames_);
}

TAlarmHistoryRow TAlarmHistoryModel::Row(int row) const {
  // at() throws for a row out of range; data() checks the row beforehand.
  return AlarmHistoryRow(records_.at(size_t(row)), userNames_);
}

QStringList TAlarmHistoryModel::PrintLines() const {
  QStringList lines;
  lines.reserve(int(records_.size()));
  for (const TAlarmHistoryRecord& record : records_) {
    const QStringList texts = AlarmHistoryRow(record, userNames_).Texts;
    QString line = texts.first();
    for (int i = 1; i < texts.size(); ++i) line += " \t" + texts.at(i);
    lines.append(line);
  }
  return lines;
}

int TAlarmHistoryModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells of a flat table have no children.
  return parent.isValid() ? 0 : int(records_.size());
}

int TAlarmHistoryModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(kHeaders.size());
}

QVariant TAlarmHistoryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return QVariant();
  if (role == Qt::DisplayRole) return Row(index.row()).Texts.value(index.column());
  // The picture belongs to the first column alone.
  if (index.column() != 0) return QVariant();
  if (role == kIconRole) return Row(index.row()).Icon;
  if (role == Qt::DecorationRole) return icons_.value(Row(index.row()).Icon);
  return QVariant();
}

QVariant TAlarmHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return kHeaders.value(section);
  return QVariant();
}

}  // namespace scopera
