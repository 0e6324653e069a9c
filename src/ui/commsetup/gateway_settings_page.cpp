/*
 * Shows the gateway's settings as a two-column grid, reads them one by one when the page appears
 * and hands the edited values back on "Zastosuj". Each value cell carries a flag beside its text
 * that tells a failed read from an empty value; the delegate clears it once the operator enters
 * something. Grid rows and kGatewaySettings share one index, which reading, editing and applying
 * rely on. Reads and writes run under a session scope, so that the pages take turns.
 */
#include "gateway_settings_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "commsetup/gateway_admin.h"
#include "commsetup/gateway_session.h"
#include "link/srv_cmd.h"
#include "platform/operator_prompts.h"

namespace scopera {

// Turns a "mask;flag;blank" edit mask into a Qt input mask. In Qt 9 demands a digit and 0 merely
// permits one, so the two swap: "!099.099;1;_" becomes "900.900;_". The middle part is ignored, a
// missing blank becomes a space, and an empty mask gives an empty string, which leaves the edit
// unrestricted.
QString InputMaskOf(const QString& editMask) {
  const QStringList parts = editMask.split(';');
  QString mask;
  for (QChar c : parts.value(0)) {
    switch (c.unicode()) {
      case '!':
        break;  // leading blanks dropped: the value is trimmed anyway
      case '0':
        mask += '9';
        break;
      case '9':
        mask += '0';
        break;
      case 'A':
        mask += 'H';
        break;  // the MAC address: hexadecimal digits
      default:
        mask += c;
        break;
    }
  }
  const QString blank = parts.value(2);
  return mask.isEmpty() ? QString() : mask + ";" + (blank.isEmpty() ? QString(" ") : blank.left(1));
}

namespace {
// A value cell whose read failed and into which the operator has entered nothing: "Zastosuj"
// refuses the row rather than write a value nobody chose.
constexpr int kUnreadRole = Qt::UserRole + 1;

bool Unread(const QModelIndex& index) {
  return index.data(kUnreadRole).toBool();
}

// Edits a value cell: a pick list for yes/no settings, an edit with the setting's mask otherwise.
class TSettingDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  // The placeholder exists only in the painted option. The cell's own text stays empty, so
  // Values() never picks the placeholder up as a setting.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!Unread(index)) return;
    option->text = QString::fromUtf8("(nie odczytano)");
    option->font.setItalic(true);
    option->palette.setColor(QPalette::Text, QColor(128, 128, 128));
  }

 public:
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex& index) const override {
    const TGatewaySetting& setting = kGatewaySettings[size_t(index.row())];
    if (setting.Kind == TSettingKind::YesNo) {
      auto* combo = new QComboBox(parent);
      combo->addItems({"Nie", "Tak"});
      return combo;
    }
    auto* edit = new QLineEdit(parent);
    edit->setInputMask(InputMaskOf(QString::fromLatin1(setting.EditMask)));
    return edit;
  }
  // An unread row's pick list starts with no choice, so that nothing is chosen by opening it.
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    const QString value = index.data().toString();
    // findText gives -1 for a value that is neither "Nie" nor "Tak", so such a value also opens
    // with no choice, and closing the list untouched keeps it.
    if (auto* combo = qobject_cast<QComboBox*>(editor))
      combo->setCurrentIndex(Unread(index) ? -1 : combo->findText(value));
    else if (auto* edit = qobject_cast<QLineEdit*>(editor))
      edit->setText(value);
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    QString value;
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      if (combo->currentIndex() < 0) return;
      value = combo->currentText();
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
      // setText resets the modified mark, so only the operator's own typing counts here; opening
      // and leaving an unread cell keeps it unread.
      if (Unread(index) && !edit->isModified()) return;
      value = edit->text().trimmed();
    }
    model->setData(index, value);
    // From here the cell counts as entered by the operator, even when the text was typed and then
    // erased to nothing.
    model->setData(index, false, kUnreadRole);
  }
};
}  // namespace

TGatewaySettingsPage::TGatewaySettingsPage(TGatewaySession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
  setObjectName("TSSettings");
  Grid = new QTableWidget(int(kGatewaySettings.size()), 2, this);
  Grid->setObjectName("SGSettings");
  Grid->setHorizontalHeaderLabels({"Nazwa", "Wartosc"});
  Grid->verticalHeader()->hide();
  Grid->horizontalHeader()->setStretchLastSection(true);
  Grid->setColumnWidth(0, 170);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  // The grid does not take ownership of a delegate set this way; the parent given here deletes it.
  Grid->setItemDelegateForColumn(1, new TSettingDelegate(Grid));
  for (int row = 0; row < Grid->rowCount(); ++row) {
    auto* name = new QTableWidgetItem(QString::fromLatin1(kGatewaySettings[size_t(row)].Name));
    // Neither editable nor selectable, so editors open only in the value column.
    name->setFlags(Qt::ItemIsEnabled);
    Grid->setItem(row, 0, name);
    auto* value = new QTableWidgetItem;
    value->setData(kUnreadRole, true);  // until a read brings it
    Grid->setItem(row, 1, value);
  }
  BApply = new QPushButton("Zastosuj", this);
  BApply->setObjectName("BApply");
  connect(BApply, &QPushButton::clicked, this, &TGatewaySettingsPage::BApplyClick);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(BApply);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Grid);
  layout->addLayout(row);
}

void TGatewaySettingsPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Read once the page is on the screen and the gateway is free, never inside the show event.
  session_.WhenIdle(this, [this] {
    if (isVisible()) Refresh();
  });
}

// Overwrites every value cell, including edits not yet applied. A failed read empties the cell and
// marks it unread, so an older value cannot pass for the current one.
void TGatewaySettingsPage::Refresh() {
  const TGatewaySession::Scope busy(session_);
  for (int row = 0; row < Grid->rowCount(); ++row) {
    const std::optional<QString> value =
        ReadGatewaySetting(session_.Exchange, kGatewaySettings[size_t(row)]);
    QTableWidgetItem* cell = Grid->item(row, 1);
    cell->setText(value.value_or(QString()));
    cell->setData(kUnreadRole, !value.has_value());
  }
}

QList<int> TGatewaySettingsPage::UnreadRows() const {
  QList<int> rows;
  for (int row = 0; row < Grid->rowCount(); ++row)
    if (Grid->item(row, 1)->data(kUnreadRole).toBool()) rows.append(row);
  return rows;
}

QStringList TGatewaySettingsPage::Values() const {
  QStringList values;
  for (int row = 0; row < Grid->rowCount(); ++row) values.append(Grid->item(row, 1)->text());
  return values;
}

void TGatewaySettingsPage::BApplyClick() {
  if (session_.Busy()) return;
  TApplyOutcome outcome;
  {
    const TGatewaySession::Scope busy(session_);
    // An editor still open hands its value in as its cell stops being the current one.
    if (Grid->currentIndex().isValid()) Grid->setCurrentCell(Grid->currentRow(), 0);
    // Both lists must be taken after the open editor has committed, since that changes the cell's
    // text and its flag. The inner block ends the scope before the message appears, so the widgets
    // are enabled again while the operator reads it.
    outcome = ApplyGatewaySettings(session_.Exchange, Values(), UnreadRows());
  }
  if (outcome.Kind == TApplyOutcome::Done)
    session_.Prompts.ShowInformation(outcome.Text());
  else
    session_.Prompts.ShowWarning(outcome.Text());
}

}  // namespace scopera
