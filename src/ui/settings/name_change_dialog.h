#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace scopera {

class TSessionGuard;

// "Zmiana nazwy": the long name, short name and unit of a register or set value. The caller sets
// the caption and fills the fields before showing it and applies the result. Only a user of
// rights 2 or more may confirm it; anybody else sees " (Brak uprawnień)" after the caption and
// can only cancel or ask for the default names.
class TNameChangeDlg : public QDialog {
  Q_OBJECT

 public:
  // The result of "Domyślne", beside Accepted (OK) and Rejected ("Anuluj").
  static constexpr int Defaults = 2;

  explicit TNameChangeDlg(TSessionGuard& session, QWidget* parent = nullptr);

  // The unit list shows the unit; "brak" when it is not one of the list's entries.
  void ShowUnit(const QString& unit);
  // The chosen unit: empty for "brak", and for a typed text that is no entry of the list.
  QString Unit() const;
  void SetUnitEnabled(bool enabled);

  QLineEdit* E_Name;
  QLineEdit* E_SName;
  QLabel* LUnit;
  QComboBox* CB_Unit;
  QPushButton* OkButton;
  QPushButton* CancelButton;
  QPushButton* DefaultsButton;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TSessionGuard& session_;
};

}  // namespace scopera
