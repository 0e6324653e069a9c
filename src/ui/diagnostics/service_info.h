#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class QTableWidget;

namespace scopera {

// "Serwis": who looks after this installation, as name/value rows kept in Library/data.dsi
// ("name=value" lines, code page 1250, CR LF). Everybody may read them; only an administrator
// may change them.
class TFServiceInfo : public QWidget {
  Q_OBJECT

 public:
  using TRows = QList<QPair<QString, QString>>;

  explicit TFServiceInfo(QWidget* parent = nullptr);

  // On while an administrator is logged in; the main window switches it at login and logout.
  void SetEditable(bool editable);
  bool Editable() const { return editable_; }

  TRows Rows() const;
  static QString FilePath();

  QTableWidget* VLEService;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void SetRows(const TRows& rows);
  void LoadFile();
  bool SaveFile();
  void ApplyEditable();

  bool editable_ = false;
};

}  // namespace scopera
