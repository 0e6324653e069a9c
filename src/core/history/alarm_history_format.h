#pragma once

#include <QStringList>

#include "history/record_format.h"

namespace scopera {

// data.dsh, record by record, as the administrator panel lists it: "Data", "Zdarzenie",
// "Adres", "Model", "Wersja", "Uzytkownik", with the row's picture (1 an alarm, 3 a reset,
// otherwise 0 for a known user and 5 for a guest).
class TAlarmHistoryFormat : public TRecordFormat {
 public:
  enum TColumn { colDate, colEvent, colAddress, colModel, colVersion, colUser, colCount };

  // The decoded names of the accounts in record order: a record names its user by index.
  // Set while no view asks for rows.
  void SetUserNames(const QStringList& names) { userNames_ = names; }

  int RecordSize() const override { return 32; }
  void Facts(const char* data, int size, TRecordFacts* facts) const override;
  QStringList Columns() const override;
  TRecordRow Row(const QByteArray& record) const override;
  bool Folds() const override { return true; }
  int SummaryColumn() const override { return colEvent; }
  QString DeviceText(int32_t device, const QByteArray& name) const override;
  bool HasDevices() const override { return true; }
  bool HasAlarms() const override { return true; }

 private:
  QStringList userNames_;
};

}  // namespace scopera
