#pragma once

#include <QDialog>
#include <QPrinter>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "admin/admin_images.h"

class QAction;
class QMenu;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace scopera {

class TAddUserDlg;
class TAlarmHistoryFormat;
class TAlarmLog;
class TChangeExpTimeDlg;
class TJournal;
class TNewRightsDlg;
class TOperatorPrompts;
class TRecordView;
class TSessionGuard;
class TUserStore;
struct TUserRecord;

// "Panel administratora": the accounts of data.dsu with adding, editing, locking and unlocking;
// the alarm history of data.dsh with printing and clearing; the event history; the journal of
// operator actions; the notification log's last sends. An account is known by its record index,
// which is its row in the users list. The history tabs read their files as they are shown,
// newest first, whatever their size.
class TFAdminPanel : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kIconRole = Qt::UserRole + 1;
  static constexpr int kStateColumn = 4;  // "aktywne" or "zablokowane"

  TFAdminPanel(TUserStore& users, TSessionGuard& session, TAlarmLog& alarmLog,
               TOperatorPrompts& prompts, QWidget* parent = nullptr);
  ~TFAdminPanel() override;

  void SetPrompts(TOperatorPrompts& prompts);

  // The users list, with the logins (for the duplicate check) and the names (for the alarm
  // history) of every record.
  void RebuildUsers();
  const QStringList& Logins() const { return logins_; }
  const QStringList& UserNames() const { return names_; }
  int SelectedUser() const;  // -1 when no row is selected

  // The users list's pop-up menu.
  void UsersPopupOpening();
  void ChangePropertiesClick();  // "Zmień właściwości"
  void NewRightsClick();         // "Nowe uprawnienia..."
  void ChangeExpTimeClick();     // "Data wygaśnięcia..."
  void LockClick();              // "Zablokuj konto" / "Odblokuj konto"
  void AddUserClick();           // "Dodaj nowego użytkownika"

  // The history tabs, loaded each time they are shown.
  void ShowAlarmHistory();
  void PrintClick();  // "Drukuj": what the filters show
  void ClearClick();  // "Wyczyść"
  void ShowEventHistory();
  void ShowJournal();  // "Dziennik operacji"
  void ShowNotifyLog();  // "Powiadomienia": the notification log, the last sends first
  // Kept between prints, as the operator set it up in the print dialog.
  QPrinter& Printer() { return printer_; }

  QTabWidget* PageControl;
  QWidget* TSUsers;
  QWidget* TSAlarms;
  QWidget* TSEvents;
  QWidget* TSJournal;
  QWidget* TSNotify;
  QTreeWidget* LVUsers;
  TRecordView* LVAlarms;
  TRecordView* MEvents;
  TRecordView* LVJournal;
  TRecordView* LVNotify;
  QMenu* PMUsers;
  QAction* ActChangeProperties;
  QAction* ActNewRights;
  QAction* ActExpTime;
  QAction* ActLock;
  QAction* ActAddUser;
  QList<QPushButton*> UserButtons;  // the users menu's entries beside the list
  QMenu* PMAlarms;
  QAction* ActPrint;
  QAction* ActClear;
  TAddUserDlg* AddUserDlg;
  TNewRightsDlg* NewRightsDlg;
  TChangeExpTimeDlg* ChangeExpTimeDlg;
  TJournal* Journal = nullptr;  // every change made here gets its line

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildUsersTab();
  void BuildAlarmsTab();
  void BuildEventsTab();
  void BuildJournalTab();
  void BuildNotifyTab();
  void ShowPage(int index);
  // Writes the record with the given rights, as an unlocked account (RightsCheck and seal anew);
  // `keepLock` locks it again afterwards. False, with the error shown, when it could not.
  bool StoreUser(int index, TUserRecord record, int32_t rights, bool keepLock);
  void Failed();
  bool RefusedForLastAdministrator(int index, const TUserRecord& record, int32_t rights);
  void FollowOwnAccount(int index);

  TUserStore& users_;
  TSessionGuard& session_;
  TAlarmLog& alarmLog_;
  TOperatorPrompts* prompts_;
  TAdminImages images_;
  std::shared_ptr<TAlarmHistoryFormat> alarmFormat_;
  QStringList logins_;
  QStringList names_;
  QPrinter printer_;
};

}  // namespace scopera
