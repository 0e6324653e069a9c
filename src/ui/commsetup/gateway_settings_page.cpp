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
// Edits a value cell: a pick list for yes/no settings, an edit with the setting's mask otherwise.
class TSettingDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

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
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    const QString value = index.data().toString();
    if (auto* combo = qobject_cast<QComboBox*>(editor))
      combo->setCurrentIndex(value == "Tak" ? 1 : 0);
    else if (auto* edit = qobject_cast<QLineEdit*>(editor))
      edit->setText(value);
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor))
      model->setData(index, combo->currentText());
    else if (auto* edit = qobject_cast<QLineEdit*>(editor))
      model->setData(index, edit->text().trimmed());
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
  Grid->setItemDelegateForColumn(1, new TSettingDelegate(Grid));
  for (int row = 0; row < Grid->rowCount(); ++row) {
    auto* name = new QTableWidgetItem(QString::fromLatin1(kGatewaySettings[size_t(row)].Name));
    name->setFlags(Qt::ItemIsEnabled);
    Grid->setItem(row, 0, name);
    Grid->setItem(row, 1, new QTableWidgetItem);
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

void TGatewaySettingsPage::Refresh() {
  const TGatewaySession::Scope busy(session_);
  for (int row = 0; row < Grid->rowCount(); ++row) {
    const std::optional<QString> value =
        ReadGatewaySetting(session_.Exchange, kGatewaySettings[size_t(row)]);
    Grid->item(row, 1)->setText(value.value_or(QString()));
  }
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
    outcome = ApplyGatewaySettings(session_.Exchange, Values());
  }
  if (outcome.Kind == TApplyOutcome::Done)
    session_.Prompts.ShowInformation(outcome.Text());
  else
    session_.Prompts.ShowWarning(outcome.Text());
}

}  // namespace scopera
