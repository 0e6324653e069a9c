/*
 * Lists the gateway's accounts in a table and lets the operator add and edit them in memory.
 * Refresh fills users_ through the session's Exchange, and ShowRows rebuilds the table from it, so
 * a table row number is also an index into users_. BNewClick and EditRow change users_ first and
 * then redraw. Refresh replaces the whole list, also when the page is shown again, so edits last
 * only until the next read.
 */
#include "gateway_users_page.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "commsetup/gateway_admin.h"
#include "commsetup/gateway_session.h"
#include "commsetup/srv_user_dialog.h"

namespace scopera {

TGatewayUsersPage::TGatewayUsersPage(TGatewaySession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
  setObjectName("TSUsers");
  List = new QTableWidget(0, 3, this);
  List->setObjectName("VLUsers");
  List->setHorizontalHeaderLabels({"User", "Permitions", QString()});
  List->verticalHeader()->hide();
  List->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
  List->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  List->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
  List->setColumnWidth(0, 160);
  List->setColumnWidth(2, 28);
  List->setEditTriggers(QAbstractItemView::NoEditTriggers);
  List->setSelectionBehavior(QAbstractItemView::SelectRows);
  connect(List, &QTableWidget::cellDoubleClicked, this, [this](int row) { EditRow(row); });
  BNew = new QPushButton("New", this);
  BNew->setObjectName("BNew");
  connect(BNew, &QPushButton::clicked, this, &TGatewayUsersPage::BNewClick);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(BNew);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(List);
  layout->addLayout(row);
}

void TGatewayUsersPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Read once the page is on the screen and the gateway is free, never inside the show event.
  session_.WhenIdle(this, [this] {
    // The page may be hidden again by the time the session is idle; the read is then skipped.
    if (isVisible()) Refresh();
  });
}

void TGatewayUsersPage::Refresh() {
  const TGatewaySession::Scope busy(session_);
  users_ = ReadGatewayUsers(session_.Exchange);
  ShowRows();
}

void TGatewayUsersPage::ShowRows() {
  List->setRowCount(int(users_.size()));
  for (int row = 0; row < users_.size(); ++row) {
    List->setItem(row, 0, new QTableWidgetItem(users_[row].Login));
    List->setItem(row, 1, new QTableWidgetItem(GatewayUserPermissions(users_[row])));
    auto* more = new QToolButton(List);
    more->setText(QString::fromUtf8("…"));
    more->setAutoRaise(true);
    // The button keeps its row by value. This stays right because ShowRows makes new buttons after
    // each change of users_.
    connect(more, &QToolButton::clicked, this, [this, row] { EditRow(row); });
    List->setCellWidget(row, 2, more);
  }
}

// A row for one more account, as the gateway numbers its slots: at most one per slot.
void TGatewayUsersPage::BNewClick() {
  if (users_.size() >= kUserSlots) return;
  TGatewayUser user;
  user.Valid = true;
  user.Level = 7;
  user.CanWrite = false;
  // The number is the list's size before the append: with three accounts present the new one is
  // called "Użytkownik 3".
  user.Login = QString::fromUtf8("Użytkownik %1").arg(users_.size());
  users_.append(user);
  ShowRows();
}

void TGatewayUsersPage::EditRow(int row) {
  // EditRow is public, so the row is checked before it is used as an index.
  if (row < 0 || row >= users_.size()) return;
  TSrvUserDlg dialog(this);
  dialog.SetUser(users_[row].Login, users_[row].Level, users_[row].CanWrite);
  // Cancelling leaves both the account and the table as they were.
  if (dialog.exec() != QDialog::Accepted) return;
  users_[row].Login = dialog.Login();
  users_[row].Level = dialog.Level();
  users_[row].CanWrite = dialog.CanWrite();
  ShowRows();
}

}  // namespace scopera
