/*
 * Builds a tabbed dialog for administering a gateway, with the pages picked by a bit mask. One
 * session object, created before the pages, is handed to each of them and carries the exchange,
 * the update folder and the list of guarded widgets. Closing by the button goes through done(),
 * which refuses while the session is busy and asks first when the compilation page holds unsaved
 * files.
 */
#include "adv_eth_settings_dialog.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "commsetup/gateway_session.h"
#include "commsetup/gateway_settings_page.h"
#include "commsetup/gateway_update_page.h"
#include "commsetup/gateway_users_page.h"
#include "commsetup/update_compilation_page.h"
#include "kit/prompts.h"

namespace scopera {

TAdvEthSettingsDlg::TAdvEthSettingsDlg(TSrvExchange& exchange, int pageMask,
                                       const QString& updateFilesPath, TOperatorPrompts& prompts,
                                       QWidget* parent)
    : QDialog(parent), session_(std::make_unique<TGatewaySession>(exchange, prompts)) {
  setObjectName("TAdvEthSettingsDlg");
  setWindowTitle("Zaawansowane ustawienia serwera");
  session_->UpdateFilesPath = updateFilesPath;
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  session_->Guarded.append(PageControl->tabBar());
  // A mask of 5 makes the first and third pages; UsersPage and CompilationPage then stay null.
  if (pageMask & 1) {
    SettingsPage = new TGatewaySettingsPage(*session_, PageControl);
    PageControl->addTab(SettingsPage, "Ustawienia");
  }
  if (pageMask & 2) {
    UsersPage = new TGatewayUsersPage(*session_, PageControl);
    PageControl->addTab(UsersPage, QString::fromUtf8("Użytkownicy"));
  }
  if (pageMask & 4) {
    UpdatePage = new TGatewayUpdatePage(*session_, PageControl);
    PageControl->addTab(UpdatePage, "Aktualizacja");
  }
  if (pageMask & 8) {
    CompilationPage = new TUpdateCompilationPage(*session_, PageControl);
    PageControl->addTab(CompilationPage, QString::fromUtf8("Tworzenie plików aktualizacji"));
  }
  // The mask may have left a page out, so its pointer is tested before its button joins the list.
  if (SettingsPage) session_->Guarded.append(SettingsPage->BApply);
  if (UsersPage) session_->Guarded.append(UsersPage->BNew);
  if (UpdatePage) session_->Guarded.append(UpdatePage->BUpdate);
  BClose = new QPushButton("Zamknij", this);
  // A button in a dialog is auto-default unless told otherwise, and Enter could then close the
  // window.
  BClose->setAutoDefault(false);
  connect(BClose, &QPushButton::clicked, this, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(BClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl);
  layout->addLayout(row);
  resize(600, 380);
}

// Defined here because the unique_ptr needs the complete TGatewaySession to delete it; the header
// only declares the class.
TAdvEthSettingsDlg::~TAdvEthSettingsDlg() = default;

QString TAdvEthSettingsDlg::UpdateFilesPath() const {
  return session_->UpdateFilesPath;
}

void TAdvEthSettingsDlg::done(int result) {
  // An exchange in progress waits with events running: the dialog stays until it returns.
  if (session_->Busy()) return;
  if (CompilationPage && CompilationPage->Changed()) {
    QMessageBox box(QMessageBox::Warning, windowTitle(),
                    QString::fromUtf8("Dodane pliki nie zostały zapisane jako kompilacja..\r\n"
                                      "Czy chcesz zamknąć to okno?"),
                    QMessageBox::No | QMessageBox::Ok, this);
    box.setDefaultButton(QMessageBox::No);
    PolishButtons(box);
    // Any answer but OK, Escape included, keeps the dialog and the added files.
    if (box.exec() != QMessageBox::Ok) return;
  }
  QDialog::done(result);
}

}  // namespace scopera
