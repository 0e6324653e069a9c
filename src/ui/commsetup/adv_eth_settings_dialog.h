#pragma once

#include <QDialog>
#include <memory>

class QPushButton;
class QTabWidget;

namespace scopera {

class TGatewaySession;
class TGatewaySettingsPage;
class TGatewayUpdatePage;
class TGatewayUsersPage;
class TOperatorPrompts;
class TSrvExchange;
class TUpdateCompilationPage;

// "Zaawansowane ustawienia serwera": the gateway's settings, its accounts, the upload of an
// update and the compilation of update files, on a connected gateway client. Page i stays
// when bit i of the page mask is set (7: the first three; 255: all four).
class TAdvEthSettingsDlg : public QDialog {
  Q_OBJECT

 public:
  TAdvEthSettingsDlg(TSrvExchange& exchange, int pageMask, const QString& updateFilesPath,
                     TOperatorPrompts& prompts, QWidget* parent = nullptr);
  ~TAdvEthSettingsDlg() override;

  // The update-files folder as the compilation page left it.
  QString UpdateFilesPath() const;
  TGatewaySession& Session() { return *session_; }

  QTabWidget* PageControl;
  // Null for a page the mask leaves out.
  TGatewaySettingsPage* SettingsPage = nullptr;
  TGatewayUsersPage* UsersPage = nullptr;
  TGatewayUpdatePage* UpdatePage = nullptr;
  TUpdateCompilationPage* CompilationPage = nullptr;
  QPushButton* BClose;

 protected:
  void done(int result) override;

 private:
  std::unique_ptr<TGatewaySession> session_;
};

}  // namespace scopera
