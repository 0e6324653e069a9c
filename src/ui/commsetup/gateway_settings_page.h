#pragma once

#include <QStringList>
#include <QWidget>

class QPushButton;
class QTableWidget;

namespace scopera {

class TGatewaySession;

// Page "Ustawienia": the gateway's network settings, read when the page shows, written row by
// row with "Zastosuj".
class TGatewaySettingsPage : public QWidget {
  Q_OBJECT

 public:
  TGatewaySettingsPage(TGatewaySession& session, QWidget* parent = nullptr);

  void Refresh();
  void BApplyClick();
  QStringList Values() const;
  // The rows whose read failed and into which the operator has entered nothing.
  QList<int> UnreadRows() const;

  QTableWidget* Grid;
  QPushButton* BApply;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TGatewaySession& session_;
};

// A setting's edit mask in the table's notation ("!990.990.990.990;1; ": 0 a digit, 9 an optional
// digit, A a character; then whether literals are kept and the blank) as a Qt input mask.
QString InputMaskOf(const QString& editMask);

}  // namespace scopera
