/*
 * Presents the accounts and the history logs as tabs of one dialog. The menu entries, shortcuts
 * and side buttons of the users tab share the same QAction objects, so each operation has a single
 * handler. A handler reads the selected record afresh from the store, asks the operator, writes
 * through the store, adds a journal line if a journal is set, and rebuilds the list. A row number
 * serves as the record index, which holds because rows are added in store order and the list is
 * not sorted. The edit dialogs are created once and reused, so each handler loads its dialog
 * before running it.
 */
#include "admin_panel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "admin/account_journal.h"
#include "admin/account_text.h"
#include "admin/add_user_dialog.h"
#include "admin/expiry_dialog.h"
#include "admin/new_rights_dialog.h"
#include "history/record_view.h"
#include "integrity/journal.h"
#include "kit/action_button.h"
#include "platform/b64.h"
#include "platform/date_time.h"
#include "platform/operator_prompts.h"
#include "users/password_field.h"
#include "users/password_verifier.h"
#include "users/session_guard.h"
#include "users/user_store.h"

namespace scopera {

namespace {
// These are tab positions: ShowPage compares them with the index from PageControl, so they must
// follow the order in which the tabs are added.
enum TPage { pgUsers = 0, pgAlarms = 1, pgEvents = 2, pgJournal = 3, pgNotify = 4 };

// The journal line of an account the panel stored: what it holds now against what it held.
void JournalAccountChange(TJournal* journal, const TUserStore& users, int index,
                          const TUserRecord& before, int32_t rights) {
  // The record is read back from the store, so the line describes what was really stored and not
  // what was requested. Without a journal, or when the index cannot be read, nothing is written.
  TUserRecord after;
  if (journal && users.ReadUser(index, &after))
    journal->Write(TJournalAction::AccountChange, QString(),
                   AccountChangeJournalText(before, after, rights));
}

QTreeWidget* NewReportView(QWidget* parent, const QStringList& headers) {
  auto* view = new QTreeWidget(parent);
  view->setHeaderLabels(headers);
  view->setRootIsDecorated(false);
  view->setUniformRowHeights(true);
  view->setAllColumnsShowFocus(true);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  return view;
}
}  // namespace

TFAdminPanel::TFAdminPanel(TUserStore& users, TSessionGuard& session, TAlarmLog& alarmLog,
                           TOperatorPrompts& prompts, QWidget* parent)
    : QDialog(parent), users_(users), session_(session), alarmLog_(alarmLog), prompts_(&prompts) {
  setObjectName("TFAdminPanel");
  setWindowTitle("Panel administratora");
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  BuildUsersTab();
  BuildAlarmsTab();
  BuildEventsTab();
  BuildJournalTab();
  BuildNotifyTab();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(PageControl);
  resize(860, 520);

  AddUserDlg = new TAddUserDlg(*prompts_, this);
  NewRightsDlg = new TNewRightsDlg(this);
  ChangeExpTimeDlg = new TChangeExpTimeDlg(this);

  // Tab changes while the dialog is hidden load nothing; showEvent loads the current page once the
  // dialog appears.
  connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) {
    if (isVisible()) ShowPage(index);
  });
  // Fills logins_ and names_ already here, so Logins() and UserNames() have content before the
  // first show.
  RebuildUsers();
}

TFAdminPanel::~TFAdminPanel() = default;

// The panel keeps a pointer, so the given object must outlive the panel or be replaced by another
// call. The add dialog and the record views hold their own, hence the passing on.
void TFAdminPanel::SetPrompts(TOperatorPrompts& prompts) {
  prompts_ = &prompts;
  AddUserDlg->SetPrompts(prompts);
  for (TRecordView* view : {LVAlarms, MEvents, LVJournal, LVNotify}) view->SetPrompts(&prompts);
}

void TFAdminPanel::BuildUsersTab() {
  TSUsers = new QWidget(PageControl);
  LVUsers = NewReportView(TSUsers, {QString::fromUtf8("Użytkownik"), "Uprawnienia", "Utworzone",
                                    QString::fromUtf8("Ważne do"), "Stan"});
  LVUsers->setObjectName("LVUsers");
  QHeaderView* header = LVUsers->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int column = 1; column <= 3; ++column) header->resizeSection(column, 150);
  header->resizeSection(kStateColumn, 100);
  PageControl->addTab(TSUsers, "Uzytkownicy");

  PMUsers = new QMenu(this);
  PMUsers->setObjectName("PMUsers");
  ActChangeProperties = PMUsers->addAction(QString::fromUtf8("Zmień właściwości"));
  // The menu shows the first: "Enter", as the key is labelled.
  ActChangeProperties->setShortcuts({QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Return)});
  PMUsers->setDefaultAction(ActChangeProperties);
  ActNewRights = PMUsers->addAction("Nowe uprawnienia...");
  ActExpTime = PMUsers->addAction(QString::fromUtf8("Data wygaśnięcia..."));
  ActLock = PMUsers->addAction("Zablokuj konto");
  ActLock->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
  PMUsers->addSeparator();
  ActAddUser = PMUsers->addAction(QString::fromUtf8("Dodaj nowego użytkownika"));
  ActAddUser->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  // The shortcuts work in the list without the menu being open.
  for (QAction* action : {ActChangeProperties, ActLock, ActAddUser}) {
    // With the default window-wide context, Enter pressed elsewhere in the dialog would also open
    // the account's properties.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    LVUsers->addAction(action);
  }
  connect(ActChangeProperties, &QAction::triggered, this, &TFAdminPanel::ChangePropertiesClick);
  connect(ActNewRights, &QAction::triggered, this, &TFAdminPanel::NewRightsClick);
  connect(ActExpTime, &QAction::triggered, this, &TFAdminPanel::ChangeExpTimeClick);
  connect(ActLock, &QAction::triggered, this, &TFAdminPanel::LockClick);
  connect(ActAddUser, &QAction::triggered, this, &TFAdminPanel::AddUserClick);

  LVUsers->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(LVUsers, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    UsersPopupOpening();
    PMUsers->popup(LVUsers->viewport()->mapToGlobal(at));
  });
  // The shortcuts and buttons use these actions without the menu opening, so their state has to
  // follow the selection as well.
  connect(LVUsers, &QTreeWidget::itemSelectionChanged, this, &TFAdminPanel::UsersPopupOpening);
  connect(LVUsers, &QTreeWidget::itemDoubleClicked, this, &TFAdminPanel::ChangePropertiesClick);

  // The menu's entries also stand beside the list, where they are seen without a right click.
  auto* buttons = new QVBoxLayout;
  for (QAction* action : {ActAddUser, ActChangeProperties, ActLock, ActNewRights, ActExpTime}) {
    QPushButton* button = NewActionButton(action, TSUsers);
    UserButtons.append(button);
    buttons->addWidget(button);
  }
  buttons->addStretch();
  auto* layout = new QHBoxLayout(TSUsers);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(LVUsers, 1);
  layout->addLayout(buttons);
}

// The accounts are read first, so that names_ is current when a history page is loaded after it.
void TFAdminPanel::showEvent(QShowEvent* event) {
  RebuildUsers();
  ShowPage(PageControl->currentIndex());
  QDialog::showEvent(event);
}

// The users page has no branch here, because RebuildUsers fills it.
void TFAdminPanel::ShowPage(int index) {
  if (index == pgAlarms) ShowAlarmHistory();
  if (index == pgEvents) ShowEventHistory();
  if (index == pgJournal) ShowJournal();
  if (index == pgNotify) ShowNotifyLog();
}

// ---- users ---------------------------------------------------------------------------------

void TFAdminPanel::RebuildUsers() {
  // Taken before clear(), which drops the selection. It is restored by row number, so the same
  // account stays selected as long as its record index is unchanged.
  const int selected = SelectedUser();
  LVUsers->clear();
  logins_.clear();
  names_.clear();
  TUserRecord record;
  // The first index that ReadUser refuses ends the list, so the row count equals the number of
  // records read.
  for (int index = 0; users_.ReadUser(index, &record); ++index) {
    // The unlocked form of the rights word is used, so a locked account still shows its own level.
    const int32_t rights = UnlockedRights(record);
    // Rights that do not match their check word mean a locked account. The value serves as picture
    // index, state text and, under kIconRole, as the lock flag that UsersPopupOpening reads.
    const int icon = RightsMatch(record) ? 0 : 1;
    auto* item = new QTreeWidgetItem(LVUsers);
    item->setText(0, record.Name());
    item->setText(1, LevelName(rights));
    item->setText(2, RecordTimeText(record.Created));
    item->setText(3, IsAdministrator(rights) ? QString() : RecordTimeText(record.Expires));
    item->setText(kStateColumn, icon == 1 ? "zablokowane" : "aktywne");
    item->setIcon(0, images_.Users.value(icon));
    item->setData(0, kIconRole, icon);
    logins_.append(record.LoginText());
    names_.append(record.Name());
  }
  if (selected >= 0 && selected < LVUsers->topLevelItemCount())
    LVUsers->setCurrentItem(LVUsers->topLevelItem(selected));
  // Called directly so that the actions are right even when no row could be selected again, as in
  // an empty list.
  UsersPopupOpening();
}

int TFAdminPanel::SelectedUser() const {
  const QList<QTreeWidgetItem*> selected = LVUsers->selectedItems();
  return selected.isEmpty() ? -1 : LVUsers->indexOfTopLevelItem(selected.first());
}

void TFAdminPanel::UsersPopupOpening() {
  const int row = SelectedUser();
  for (QAction* action : {ActChangeProperties, ActNewRights, ActExpTime, ActLock})
    action->setEnabled(row >= 0);
  // The lock state comes from the row and so dates from the last rebuild. It only picks the
  // caption; LockClick decides from the record itself.
  const bool locked = row >= 0 && LVUsers->topLevelItem(row)->data(0, kIconRole).toInt() == 1;
  ActLock->setText(locked ? "Odblokuj konto" : "Zablokuj konto");
}

// The only unlocked administrator keeps the station administrable: it is neither locked nor
// demoted. True, with the message shown, when `rights` (the word it would get, or -1 for a lock)
// would leave none.
bool TFAdminPanel::RefusedForLastAdministrator(int index, const TUserRecord& record,
                                               int32_t rights) {
  // A word that keeps administrator rights passes at once, without asking the store.
  if (IsAdministrator(rights) || !users_.LastAdministrator(index)) return false;
  const QString what = rights < 0
                           ? QString::fromUtf8("zablokować konta \"%1\"")
                           : QString::fromUtf8("odebrać uprawnień administratora kontu \"%1\"");
  // The name goes into the phrase first and the phrase then into the sentence, so a "%1" inside a
  // name is not taken for a placeholder.
  prompts_->ShowWarning(QString::fromUtf8("Nie można %1: to jedyny aktywny administrator.\r\n"
                                          "Najpierw nadaj uprawnienia administratora innemu "
                                          "kontu.")
                            .arg(what.arg(record.Name())));
  return true;
}

// The logged-in administrator's own account changed: the session takes its new rights at once,
// and a user who is no administrator any more leaves the panel.
void TFAdminPanel::FollowOwnAccount(int index) {
  // The session is told first, because the rights tested on the next line are the ones it holds
  // after the change. reject() closes the panel, so the callers do this last.
  session_.AccountChanged(index);
  if (!IsAdministrator(session_.CurrentRights())) reject();
}

void TFAdminPanel::Failed() {
  prompts_->ShowError(QString::fromUtf8("Nie udało się zapisać zmian konta użytkownika."));
}

// The record is taken by value: the lock mark and rights are changed in a copy, and NewRightsClick
// can still journal its own record as the state before the change.
bool TFAdminPanel::StoreUser(int index, TUserRecord record, int32_t rights, bool keepLock) {
  record.Rights = rights;
  // The record is written as unlocked, so the leading '~' of a locked login comes off: "~abc" is
  // stored as "abc". If keepLock is set, LockUser marks it again.
  if (record.Login.startsWith('~')) record.Login.remove(0, 1);
  // ReplaceUser ties RightsCheck and the seal to the unlocked record; locking it again then
  // complements the word and marks the login, as a lock always does.
  const bool ok = users_.ReplaceUser(index, record, session_.CurrentRights()) &&
                  (!keepLock || users_.LockUser(index));
  if (!ok) Failed();
  return ok;
}

void TFAdminPanel::AddUserClick() {
  // The logins of the last rebuild go in for the duplicate check, one more reason to rebuild after
  // every change.
  AddUserDlg->PrepareAdd(logins_);
  if (AddUserDlg->exec() != QDialog::Accepted) return;
  QString password = AddUserDlg->TakePassword();
  const bool ok = users_.AddUser(AddUserDlg->EName->text(), AddUserDlg->ELogin->text(), password,
                                 AddUserDlg->Rights(), ToTDateTime(AddUserDlg->Expires()));
  // Wiped as soon as the store has used it, before an error message can hold up the method.
  WipePassword(&password);
  if (!ok) Failed();
  if (ok && Journal)
    Journal->Write(TJournalAction::NewAccount, QString(),
                   NewAccountJournalText(AddUserDlg->EName->text(), AddUserDlg->Rights(),
                                         RecordTimeText(RecordTimeField(AddUserDlg->Expires()))));
  // Runs after a failure too, so the list shows what the store holds.
  RebuildUsers();
}

void TFAdminPanel::ChangePropertiesClick() {
  const int index = SelectedUser();
  TUserRecord record;
  // The index is tested first, since it is -1 when no row is selected; a shortcut or double click
  // gets the same check as the menu.
  if (index < 0 || !users_.ReadUser(index, &record)) return;
  AddUserDlg->PrepareEdit(record);
  if (AddUserDlg->exec() != QDialog::Accepted) return;
  // Copied before the edits below: the last-administrator question and the journal line both need
  // the old state.
  const TUserRecord before = record;
  QString password = AddUserDlg->TakePassword();
  record.Login = B64(AddUserDlg->ELogin->text());
  // An empty password field means no change, so the stored verifier stays.
  if (!password.isEmpty()) record.Password = MakePasswordVerifier(password);
  WipePassword(&password);
  record.Expires = RecordTimeField(AddUserDlg->Expires());
  // A verifier that could not be made would lock the account out: nothing is written then.
  if (record.Password.isEmpty()) {
    Failed();
  } else if (!RefusedForLastAdministrator(index, before, AddUserDlg->Rights()) &&
             StoreUser(index, record, AddUserDlg->Rights(), false)) {  // saving unlocks it
    JournalAccountChange(Journal, users_, index, before, AddUserDlg->Rights());
    RebuildUsers();
    // Comes after the rebuild, since it may close the panel. Refused and failed changes skip it
    // and end at the rebuild below.
    FollowOwnAccount(index);
    return;
  }
  RebuildUsers();
}

void TFAdminPanel::NewRightsClick() {
  const int index = SelectedUser();
  TUserRecord record;
  if (index < 0 || !users_.ReadUser(index, &record)) return;
  NewRightsDlg->SetRights(UnlockedRights(record));
  if (NewRightsDlg->exec() != QDialog::Accepted) return;
  // The refusal is tested first, so a refused change writes nothing. Unlike saving the properties,
  // this keeps a lock: for a locked account RightsMatch is false, so keepLock is true and
  // StoreUser locks it again after writing.
  if (!RefusedForLastAdministrator(index, record, NewRightsDlg->Rights()) &&
      StoreUser(index, record, NewRightsDlg->Rights(), !RightsMatch(record))) {
    // `record` has not been modified here, so it serves as the state before the change.
    JournalAccountChange(Journal, users_, index, record, NewRightsDlg->Rights());
    RebuildUsers();
    FollowOwnAccount(index);
    return;
  }
  RebuildUsers();
}

void TFAdminPanel::ChangeExpTimeClick() {
  const int index = SelectedUser();
  TUserRecord record;
  if (index < 0 || !users_.ReadUser(index, &record)) return;
  ChangeExpTimeDlg->SetExpires(RecordTime(record.Expires));
  if (ChangeExpTimeDlg->exec() != QDialog::Accepted) return;
  const TUserRecord before = record;
  record.Expires = RecordTimeField(ChangeExpTimeDlg->Expires());
  // The rights word is passed on as it was, so there is no demotion to ask about, and a locked
  // account stays locked.
  if (StoreUser(index, record, UnlockedRights(record), !RightsMatch(record)))
    JournalAccountChange(Journal, users_, index, before, UnlockedRights(before));
  RebuildUsers();
}

void TFAdminPanel::LockClick() {
  const int index = SelectedUser();
  TUserRecord record;
  if (index < 0 || !users_.ReadUser(index, &record)) return;
  // Matching rights mean an active account, so the click locks it; otherwise it unlocks. The
  // record decides, even if the caption is out of date.
  const bool lock = RightsMatch(record);
  // -1 stands for a lock, which selects the wording of the refusal. Unlocking takes no
  // administrator away and is not tested.
  if (lock && RefusedForLastAdministrator(index, record, -1)) return;
  const QString question =
      (lock ? QString::fromUtf8("Czy na pewno zablokować konto użytkownika: \"%1\" ?\r\n")
            : QString::fromUtf8("Czy na pewno odblokować konto użytkownika: \"%1\" ?\r\n")) +
      QString::fromUtf8("Uprawnienia: %2\r\nUtworzone: %3\r\nWażdne do: %4\r\n");
  // One arg() call fills all four places in a single pass, so a "%2" inside a name is left as it
  // is.
  if (!prompts_->AskYesNo(question.arg(record.Name(), LevelName(UnlockedRights(record)),
                                       RecordTimeText(record.Created),
                                       RecordTimeText(record.Expires))))
    return;
  if (!(lock ? users_.LockUser(index) : users_.UnlockUser(index)))
    Failed();
  else if (Journal)
    Journal->Write(lock ? TJournalAction::LockAccount : TJournalAction::UnlockAccount, QString(),
                   AccountJournalText(record));
  // Reached after a failed write as well, so the list and the session are brought in line with the
  // store either way.
  RebuildUsers();
  FollowOwnAccount(index);
}

}  // namespace scopera
