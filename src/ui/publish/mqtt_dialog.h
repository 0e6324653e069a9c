#pragma once

#include <QDialog>

#include "publish/mqtt_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace scopera {

class TMqttProbe;

// "Publikacja MQTT": where the station publishes its devices for dashboards and historians.
// "Testuj" connects once with what is filled in and says what happened, without waiting in the
// window's thread.
class TMqttDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TMqttDlg(QWidget* parent = nullptr);
  ~TMqttDlg() override;

  void SetSettings(const TMqttSettings& settings);
  TMqttSettings Settings() const;

  void TestClick();
  void OkClick();
  bool Testing() const;

  QCheckBox* CB_Enabled;
  QLineEdit* ED_Host;
  QSpinBox* SE_Port;
  QCheckBox* CB_Tls;
  QLineEdit* ED_CaFile;
  QPushButton* B_CaFile;
  QLineEdit* ED_User;
  QLineEdit* ED_Password;
  QLineEdit* ED_Prefix;
  QLineEdit* ED_Station;
  QComboBox* CB_QoS;
  QLabel* L_Topics;
  QPushButton* B_Test;
  QLabel* L_TestResult;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

 private:
  void TlsToggled(bool on);
  void ShowTopics();
  void ShowResult(bool ok, const QString& text);
  // The first field that keeps the settings from working, with why; none: empty text.
  QString Invalid(QWidget** field) const;

  TMqttSettings base_;  // what the dialog does not show travels through unchanged
  TMqttProbe* probe_;
};

}  // namespace scopera
