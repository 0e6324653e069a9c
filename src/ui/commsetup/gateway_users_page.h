#pragma once

#include <QList>
#include <QWidget>

#include "link/srv_cmd.h"

class QPushButton;
class QTableWidget;

namespace scopera {

class TGatewaySession;

// Page "Użytkownicy": the gateway's accounts, read when the page shows. Rows can be added and
// looked at or changed here ("…" opens the account), but the gateway has no command that takes
// them: nothing of this list is sent to it.
class TGatewayUsersPage : public QWidget {
  Q_OBJECT

 public:
  TGatewayUsersPage(TGatewaySession& session, QWidget* parent = nullptr);

  void Refresh();
  void BNewClick();
  void EditRow(int row);
  const QList<TGatewayUser>& Users() const { return users_; }

  QTableWidget* List;
  QPushButton* BNew;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowRows();

  TGatewaySession& session_;
  QList<TGatewayUser> users_;
};

}  // namespace scopera
