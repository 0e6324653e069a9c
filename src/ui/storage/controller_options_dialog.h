#pragma once

#include <QDialog>
#include <optional>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace scopera {

class TController;
class TKVRDevice;
class TOperatorPrompts;

// "Ustawienia monitoringu" ("Opcje..."): the time between two samples of a device and the largest
// size of its sample file, with an estimate of how long such a file lasts. A new size sorts and
// cuts every device's file before it is stored, behind the "Trwa przeindeksowywanie" panel.
// "Uruchamiaj przy logowaniu" writes or removes the desktop's autostart entry for the station,
// so that the monitoring starts with the operator's login, hidden in the tray.
class TControlerOptionsDlg : public QDialog {
  Q_OBJECT

 public:
  TControlerOptionsDlg(TController& controller, TOperatorPrompts& prompts,
                       QWidget* parent = nullptr);

  void SetPrompts(TOperatorPrompts& prompts) { prompts_ = &prompts; }
  // The boxes from the controller's settings, and the estimate; done each time it is shown.
  void LoadSettings();
  void UpdateEstimate();
  // OK: stores the period, and the size after the question and the re-indexing.
  void ActEnterExecute();
  bool Reindexing() const { return reindexing_; }

  // The program the autostart entry starts: this one.
  QString Program;

  QSpinBox* SE_SavePeriod;
  QGroupBox* CkBAutoErase;  // "Ogranicz wielkość plików", the check box heading the size group
  QSpinBox* SE_MaxFileSize;
  QLabel* L_StorageTime;
  QCheckBox* CB_AutoStart;  // "Uruchamiaj przy logowaniu": the entry there or not
  QPushButton* BOk;
  QPushButton* BCancel;
  QFrame* P_PleaseWait;
  QLabel* L_ReindexDevice;  // which device's file is being re-indexed
  QProgressBar* PB_Reindex;

 public slots:
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ApplyAutostart();
  void Reindex(int records);
  void ShowProgress(int done, int count, const TKVRDevice* device);

  TController& controller_;
  TOperatorPrompts* prompts_;
  QWidget* form_;
  int sizeShown_ = 0;  // the megabytes the size box showed when the dialog opened
  bool reindexing_ = false;
};

// A spin box's number, brought into its range; none while its text is no whole number.
std::optional<int> SpinBoxInteger(const QSpinBox* box);

}  // namespace scopera
