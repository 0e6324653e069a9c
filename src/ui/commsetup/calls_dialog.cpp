/*
 * Keeps a list of named telephone numbers and remembers one of them as chosen, which Execute gives
 * to the controller once the dialog has ended. The tree's selection and the choice are separate
 * things: a single click moves the selection, and LVCallsDblClick turns it into the choice,
 * copying name and number and redrawing the entries. The entries live in the tree, so they last as
 * long as the dialog object does.
 */
#include "calls_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "commsetup/new_call_dialog.h"
#include "kit/prompts.h"
#include "link/controller.h"

namespace scopera {

namespace {
// A telephone; the chosen entry's is green with a tick.
QIcon CallIcon(bool chosen) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor body = chosen ? QColor(40, 140, 60) : QColor(90, 90, 100);
  painter.setPen(Qt::NoPen);
  painter.setBrush(body);
  painter.drawRoundedRect(QRectF(1, 2, 14, 4), 2, 2);  // the handset
  painter.drawRoundedRect(QRectF(3, 7, 10, 8), 2, 2);  // the base
  painter.setBrush(Qt::white);
  // Six keys in two rows of three: the columns start at 4.5, 7 and 9.5, so the last key ends at
  // 11, inside the base that reaches 13.
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 3; ++col)
      painter.drawRect(QRectF(4.5 + 2.5 * col, 9 + 2.5 * row, 1.5, 1.5));
  if (chosen) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(20, 110, 40), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({QPointF(9, 4.5), QPointF(11, 6.5), QPointF(15, 1.5)}));
  }
  return QIcon(pixmap);
}
}  // namespace

TCalsDlg::TCalsDlg(QWidget* parent) : QDialog(parent), NewCallDlg(new TNewCallDlg(this)) {
  setObjectName("TCalsDlg");
  setWindowTitle(QString::fromUtf8("Połączenia"));
  LVCalls = new QTreeWidget(this);
  LVCalls->setObjectName("LVCalls");
  LVCalls->setColumnCount(2);
  LVCalls->setHeaderLabels({"Nazwa", "Numer telefonu"});
  LVCalls->setRootIsDecorated(false);
  LVCalls->setSelectionMode(QAbstractItemView::SingleSelection);
  LVCalls->header()->resizeSection(0, 180);
  // The clicked item is not passed on, because LVCallsDblClick works from the selection, which
  // ChooseNumberInUse sets by code as well.
  connect(LVCalls, &QTreeWidget::itemDoubleClicked, this, [this] { LVCallsDblClick(); });

  BAdd = new QPushButton("Dodaj", this);
  BEdit = new QPushButton("Edytuj", this);
  // Enabled by LVCallsDblClick once an entry has been chosen.
  BEdit->setEnabled(false);
  BOk = new QPushButton("OK", this);
  BOk->setDefault(true);
  BCancel = new QPushButton("Anuluj", this);
  BCancel->setAutoDefault(false);
  connect(BAdd, &QPushButton::clicked, this, &TCalsDlg::BAddClick);
  connect(BEdit, &QPushButton::clicked, this, &TCalsDlg::BEditClick);
  connect(BOk, &QPushButton::clicked, this, &TCalsDlg::BOkClick);
  connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* row = new QHBoxLayout;
  row->addWidget(BAdd);
  row->addWidget(BEdit);
  row->addStretch();
  row->addWidget(BOk);
  row->addWidget(BCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LVCalls);
  layout->addLayout(row);
  resize(420, 280);
}

TCalsDlg::~TCalsDlg() = default;

void TCalsDlg::Execute(TController& controller) {
  ChooseNumberInUse(controller.PhoneNo);
  exec();
  // The number is read after exec(), so it reflects choices and edits made in the dialog. With
  // nothing chosen an empty string is passed.
  controller.SetPhoneNo(chosenNumber_);
}

// The list starts with the number the link dials as its chosen entry - one of its own, or a new
// one for a number stored at an earlier run - so that closing the dialog keeps that number.
void TCalsDlg::ChooseNumberInUse(const QString& number) {
  // An empty number leaves the earlier choice alone. A number that is already chosen is left too:
  // if two entries share it and the second is chosen, the search below would move the choice to
  // the first.
  if (number.isEmpty() || (chosenItem_ && chosenNumber_ == number)) return;
  QTreeWidgetItem* entry = nullptr;
  // Stops at the first entry whose text is identical; "12 34" and "1234" count as different
  // numbers and would give a second entry.
  for (int i = 0; i < LVCalls->topLevelItemCount() && !entry; ++i)
    if (LVCalls->topLevelItem(i)->text(1) == number) entry = LVCalls->topLevelItem(i);
  if (!entry) {
    entry = new QTreeWidgetItem(LVCalls, {QString::fromUtf8("Bieżące połączenie"), number});
    SetImage(entry, false);
  }
  // The selection has to be in place before LVCallsDblClick runs, since that is what it reads. The
  // current item is set as well, because BEditClick works on that one.
  LVCalls->clearSelection();
  entry->setSelected(true);
  LVCalls->setCurrentItem(entry);
  LVCallsDblClick();
}

// Sets both states in full, so the same call marks an entry and takes the mark away.
void TCalsDlg::SetImage(QTreeWidgetItem* item, bool chosen) {
  item->setIcon(0, CallIcon(chosen));
  for (int column = 0; column < 2; ++column) {
    QFont font = item->font(column);
    font.setBold(chosen);
    item->setFont(column, font);
  }
  item->setData(0, Qt::UserRole, chosen ? 3 : 2);  // the image index the entry shows
}

void TCalsDlg::BAddClick() {
  // Suggests a name from the count: with three entries in the list the new one is offered as
  // number 4.
  NewCallDlg->EdName->setText(
      QString::fromUtf8("Połączenie %1").arg(LVCalls->topLevelItemCount() + 1));
  NewCallDlg->EdPhoneNo->clear();
  NewCallDlg->EdName->setFocus();
  if (NewCallDlg->exec() != QDialog::Accepted) return;
  // Giving the tree as parent appends the entry and makes the tree its owner. It is not chosen
  // until it is double-clicked.
  auto* item =
      new QTreeWidgetItem(LVCalls, {NewCallDlg->EdName->text(), NewCallDlg->EdPhoneNo->text()});
  SetImage(item, false);
}

void TCalsDlg::BEditClick() {
  // Edits the current entry, which need not be the chosen one.
  QTreeWidgetItem* item = LVCalls->currentItem();
  if (!item) return;
  // The number is shown too: retyping it for a change of name would be asking for mistakes.
  NewCallDlg->EdName->setText(item->text(0));
  NewCallDlg->EdPhoneNo->setText(item->text(1));
  if (NewCallDlg->exec() != QDialog::Accepted) return;
  item->setText(0, NewCallDlg->EdName->text());
  item->setText(1, NewCallDlg->EdPhoneNo->text());
  // The chosen entry edited is dialled with what it says now.
  if (item == chosenItem_) {
    // The chosen name and number are copies, so changing the item's text alone would leave Execute
    // passing on the old number.
    chosenName_ = item->text(0);
    chosenNumber_ = item->text(1);
  }
}

void TCalsDlg::LVCallsDblClick() {
  QTreeWidgetItem* selected = nullptr;
  for (int i = 0; i < LVCalls->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = LVCalls->topLevelItem(i);
    // Each entry is redrawn, not just the selected one, so the mark of the previous choice goes.
    SetImage(item, item->isSelected());
    if (item->isSelected() && !selected) selected = item;
  }
  chosenItem_ = selected;
  chosenName_ = selected ? selected->text(0) : QString();
  chosenNumber_ = selected ? selected->text(1) : QString();
  BEdit->setEnabled(selected != nullptr);
}

bool TCalsDlg::WarnAbortIgnore(const QString& text) {
  QMessageBox box(QMessageBox::Warning, windowTitle(), text,
                  QMessageBox::Abort | QMessageBox::Ignore, this);
  box.setDefaultButton(QMessageBox::Abort);
  PolishButtons(box);
  return box.exec() == QMessageBox::Ignore;
}

void TCalsDlg::BOkClick() {
  // At most one warning is shown, the first that applies: no selection, then no number, then no
  // name. Abort returns to the list, Ignore accepts it as it is.
  QString warning;
  if (LVCalls->selectedItems().isEmpty())
    warning = QString::fromUtf8("Nie zaznaczono żadnego połączenia.");
  else if (chosenNumber_.isEmpty())
    warning = QString::fromUtf8("Zaznaczone połączenie nie podanego numeru telefonu");
  else if (chosenName_.isEmpty())
    warning = QString::fromUtf8("Zaznaczone połączenie nie ma podanej nazwy");
  if (warning.isEmpty() || WarnAbortIgnore(warning)) accept();
}

}  // namespace scopera
