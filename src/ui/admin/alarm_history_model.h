#pragma once

#include <QAbstractTableModel>
#include <QPixmap>
#include <QStringList>
#include <vector>

#include "alarms/alarm_log.h"

namespace scopera {

// One record of data.dsh as the alarm history list shows it: the texts of its six columns
// ("Data", "Zdarzenie", "Adres", "Model", "Wersja", "Uzytkownik") and its picture.
struct TAlarmHistoryRow {
  QStringList Texts;
  int Icon;  // 1 alarm, 3 reset; otherwise 0 for a known user, 5 for a guest
};
// `userNames` are the decoded names of the accounts in record order.
TAlarmHistoryRow AlarmHistoryRow(const TAlarmHistoryRecord& record, const QStringList& userNames);

// The records of data.dsh behind the alarm history list. The texts are made as rows are shown,
// so a history of a million events costs its 32 bytes per record and no more.
class TAlarmHistoryModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kIconRole = Qt::UserRole + 1;

  explicit TAlarmHistoryModel(QList<QPixmap> icons, QObject* parent = nullptr);

  void SetRecords(std::vector<TAlarmHistoryRecord> records, QStringList userNames);
  void Clear();
  TAlarmHistoryRow Row(int row) const;
  // Every row as one line: the date, then each further column after " \t".
  QStringList PrintLines() const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  QList<QPixmap> icons_;
  std::vector<TAlarmHistoryRecord> records_;
  QStringList userNames_;
};

}  // namespace scopera
