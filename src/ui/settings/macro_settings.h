#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;

namespace scopera {

class TController;
class TKVRDevice;

// The devices "Ustawienia zbiorowe" writes to, in its order: for each selected node in
// selection order, a device itself, a group's children from the last to the first (a group
// among them in the same way). A device selected twice is visited twice.
QList<TKVRDevice*> MacroVisitOrder(const QList<QTreeWidgetItem*>& selection);

// "Ustawienia zbiorowe": the same set values written to every device of the tree's selection.
// An empty field changes nothing; a gear of "bez zmian" neither.
class TFMacroSettings : public QDialog {
  Q_OBJECT

 public:
  TFMacroSettings(TController& controller, QList<TKVRDevice*> devices, QWidget* parent = nullptr);

  // "Wykonaj": the writes are queued and the dialog closes. A typed value outside a device's
  // range is not written to that device; one message then names those devices, with the range.
  void Apply();

  QLineEdit* ED_SV1;
  QLineEdit* ED_SV2;
  QLineEdit* ED_HUM;
  QComboBox* CB_GEAR;
  QPushButton* B_Apply;
  QPushButton* B_Cancel;

 private:
  // A value some devices' range refused, and those devices.
  struct TRefusal {
    int Row;        // the dialog's row of the value: SV1, SV2, HUM
    QString Name;   // "SV1"
    QString Range;  // "Dozwolony zakres: ..."
    QStringList Devices;
  };
  void Write(TKVRDevice& device);
  void JournalApply();
  void NoteRefused(const TKVRDevice& device, int index);
  void TellRefused();

  TController& controller_;
  QList<TKVRDevice*> devices_;
  std::vector<TRefusal> refused_;
};

// Opens the dialog, modal, for the tree's selection.
void OpenMacroSettings(TController& controller, const QList<QTreeWidgetItem*>& selection,
                       QWidget* parent);

}  // namespace scopera
