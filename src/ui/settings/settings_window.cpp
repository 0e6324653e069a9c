#include "settings_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCollator>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "devices/device.h"
#include "devices/device_journal.h"
#include "devices/name_tables.h"
#include "devicetree/tree_node.h"
#include "link/controller.h"
#include "link/operator_write.h"
#include "platform/ini_file.h"
#include "settings/name_change_dialog.h"
#include "settings/register_tree.h"
#include "settings/set_value_area.h"
#include "settings/settings_pictures.h"
#include "users/session_guard.h"

namespace scopera {

namespace {

constexpr int kPictureRole = Qt::UserRole + 1;
constexpr int kBitRole = Qt::UserRole;
constexpr int kGap = 6;  // between the panels: the right ones start 6 pixels right of the left
constexpr int kMinProcessRows = 4;
const QSize kDesignedSize(720, 660);

// The rows of "Aktualne parametry", top to bottom, with their name labels.
const struct {
  int Index;
  const char* Label;
  const char* Caption;
} kRows[] = {{kSV1, "L_SV1_Name", "SV1:"},
             {kSV2, "L_SV2_Name", "SV2:"},
             {kHUM, "L_Hum_Name", "HUM:"},
             {kGEAR, "L_Gear_Name", "Bieg"},
             {kMODE, "L_MODE_Name", "Tryb"}};

// The name under which a register's value is shown: the operator's name, or its key when it has
// none, so that a register is never shown without a name.
QString RegisterLabel(const TRegBase* reg) {
  if (!reg) return QString();
  return reg->User.isEmpty() ? reg->Name : reg->User;
}

// The items of a list in the order of their texts, as the operator's language sorts them.
void AddSorted(QListWidget* list, std::vector<std::pair<QString, int>> entries) {
  QCollator collator;
  std::sort(entries.begin(), entries.end(), [&collator](const auto& a, const auto& b) {
    return collator.compare(a.first, b.first) < 0;
  });
  for (const auto& [text, bit] : entries) {
    auto* item = new QListWidgetItem(text, list);
    item->setData(kBitRole, bit);
    item->setData(kPictureRole, 0);
  }
}

// Sets an item's picture; true when it changed.
bool SetPicture(QListWidgetItem* item, int picture) {
  if (TFSettings::Picture(item) == picture) return false;
  item->setData(kPictureRole, picture);
  item->setIcon(ListIcon(picture));
  return true;
}

// A picture that takes no part in the window's work.
QToolButton* PictureLabel(const QIcon& icon, QWidget* parent) {
  auto* picture = new QToolButton(parent);
  picture->setIcon(icon);
  picture->setAutoRaise(true);
  picture->setFocusPolicy(Qt::NoFocus);
  picture->setAttribute(Qt::WA_TransparentForMouseEvents);
  return picture;
}

}  // namespace

TFSettings::TFSettings(TKVRDevice& device, TController& controller, TSessionGuard& session,
                       TNameChangeDlg& names, QWidget* parent)
    : QWidget(parent), device_(device), controller_(controller), session_(session), names_(names) {
  // The window's font is the main window's: it is left to be inherited.
  setObjectName("TFSettings");
  lastConnected_ = device.Connected;
  setWindowTitle(Caption());
  if (auto* views = dynamic_cast<TNodeViews*>(device.Views)) views->SettingsForm = this;

  ActOnOff = new QAction(QString::fromUtf8("Wyłącz"), this);
  ActOnOff->setObjectName("ActOnOff");
  ActResetAllAllarms = new QAction("Resetuj wszystkie alarmy", this);
  ActResetAllAllarms->setObjectName("ActResetAllAllarms");
  ActResetSelectedAlarms = new QAction("Resetuj wybrane alarmy", this);
  ActResetSelectedAlarms->setObjectName("ActResetSelectedAlarms");
  connect(ActOnOff, &QAction::triggered, this, &TFSettings::SwitchOnOff);
  connect(ActResetAllAllarms, &QAction::triggered, this, &TFSettings::ResetAllAlarms);
  connect(ActResetSelectedAlarms, &QAction::triggered, this, &TFSettings::ResetSelectedAlarms);

  BuildParameters();
  BuildLists();
  inPanel_ = new QGroupBox(QString::fromUtf8("Rejestry Wejściowe"), this);
  outPanel_ = new QGroupBox(QString::fromUtf8("Rejestry Wyjściowe"), this);
  inRegs_ = new TRegisterTree(device_, TRegisterTree::Inputs, inPanel_);
  outRegs_ = new TRegisterTree(device_, TRegisterTree::Outputs, outPanel_);
  for (auto [panel, tree] : {std::pair{inPanel_, inRegs_}, std::pair{outPanel_, outRegs_}}) {
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(tree);
    // The dialog opens once the double click is over, not inside its mouse events.
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
      const int slot = TRegisterTree::SlotOf(item);
      if (slot >= 0) QTimer::singleShot(0, this, [this, slot] { RenameRegister(slot); });
    });
  }

  TmrInc.setObjectName("TmrInc");
  TmrDec.setObjectName("TmrDec");
  connect(&TmrInc, &QTimer::timeout, this, [this] { RepeatTick(1); });
  connect(&TmrDec, &QTimer::timeout, this, [this] { RepeatTick(-1); });

  resize(kDesignedSize);
  UpdateEnabling();
}

TFSettings::~TFSettings() {
  Detach();
}

TFSettings* TFSettings::Of(const TKVRDevice& device) {
  auto* views = dynamic_cast<TNodeViews*>(device.Views);
  return views ? qobject_cast<TFSettings*>(views->SettingsForm.data()) : nullptr;
}

int TFSettings::Picture(const QListWidgetItem* item) {
  return item ? item->data(kPictureRole).toInt() : 0;
}

QString TFSettings::Caption() const {
  QString caption = "Ustawienia - " + device_.Name;
  if (!device_.Connected) caption += QString::fromUtf8(" (Niepodłączony)");
  return caption;
}

// ---- building -----------------------------------------------------------------------------

void TFSettings::BuildParameters() {
  parameters_ = new QGroupBox("Aktualne parametry", this);
  auto* column = new QVBoxLayout(parameters_);
  auto* grid = new QGridLayout;
  grid->setColumnStretch(2, 1);
  int row = 0;
  for (const auto& spec : kRows) {
    grid->addWidget(PictureLabel(SetValueIcon(spec.Index), parameters_), row, 0);
    auto* name = new QLabel(spec.Caption, parameters_);
    name->setObjectName(spec.Label);
    name->installEventFilter(this);
    nameLabels_[spec.Index] = name;
    grid->addWidget(name, row, 1);
    auto* area = new TSetValueArea(device_, controller_, spec.Index, parameters_);
    areas_[spec.Index] = area;
    connect(area, &TSetValueArea::StepPressed, this, &TFSettings::HoldPressed);
    connect(area, &TSetValueArea::StepReleased, this, &TFSettings::HoldReleased);
    grid->addWidget(area, row, 2);
    ++row;
  }
  column->addLayout(grid);
  stateLine_ = new QLabel(QString::fromUtf8("Stan układu: nieznany"), parameters_);
  stateLine_->setObjectName("L24thProcess");
  column->addWidget(stateLine_);
  // A command the controller did not carry out, in red; it keeps room for two lines when empty,
  // so that the panels do not move when it speaks and a narrow window still shows it whole.
  writeResult_ = new QLabel(parameters_);
  writeResult_->setObjectName("L_WriteResult");
  QPalette warning = writeResult_->palette();
  warning.setColor(QPalette::WindowText, QColor(192, 0, 0));
  writeResult_->setPalette(warning);
  writeResult_->setWordWrap(true);
  writeResult_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  writeResult_->setMinimumHeight(2 * writeResult_->fontMetrics().lineSpacing());
  column->addWidget(writeResult_);

  buttonRow_ = new QWidget(parameters_);
  onOffButton_ = new QToolButton(buttonRow_);
  onOffButton_->setObjectName("B_OnOff");
  onOffButton_->setDefaultAction(ActOnOff);
  resetButton_ = new QToolButton(buttonRow_);
  resetButton_->setObjectName("B_ResetAlarms");
  resetButton_->setDefaultAction(ActResetAllAllarms);
  for (QToolButton* button : {onOffButton_, resetButton_})
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  buttonRow_->setFixedHeight(onOffButton_->sizeHint().height() + 2);
  buttonRow_->installEventFilter(this);
  column->addWidget(buttonRow_);
  column->addStretch(1);
}

void TFSettings::BuildLists() {
  alarmsPanel_ = new QGroupBox("Alarmy", this);
  alarms_ = new QListWidget(alarmsPanel_);
  alarms_->setObjectName("LVAlarms");
  alarms_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  std::vector<std::pair<QString, int>> alarms;
  for (int bit = 0; bit < kAlarmBits; ++bit) alarms.emplace_back(AlarmName(bit), bit);
  AddSorted(alarms_, alarms);
  alarmsMenu_ = new QMenu(this);
  alarmsMenu_->addAction(ActResetSelectedAlarms);
  alarmsMenu_->addSeparator();
  alarmsMenu_->addAction(ActResetAllAllarms);
  connect(alarms_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { alarmsMenu_->popup(alarms_->viewport()->mapToGlobal(at)); });
  auto* alarmsLayout = new QVBoxLayout(alarmsPanel_);
  alarmsLayout->addWidget(alarms_);

  processesPanel_ = new QGroupBox("Procesy", this);
  processes_ = new QListWidget(processesPanel_);
  processes_->setObjectName("LVProcesses");
  processes_->setSelectionMode(QAbstractItemView::NoSelection);
  processes_->setFlow(QListView::TopToBottom);
  processes_->setWrapping(true);
  processes_->setResizeMode(QListView::Adjust);
  processes_->setSpacing(1);
  // The rows are chosen so that every column fits across; a scroll bar would only take room.
  processes_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  std::vector<std::pair<QString, int>> processes;
  for (int bit = 0; bit < 24; ++bit)
    if (!ProcessFlagName(bit).isEmpty()) processes.emplace_back(ProcessFlagName(bit), bit);
  AddSorted(processes_, processes);
  auto* processesLayout = new QVBoxLayout(processesPanel_);
  processesLayout->addWidget(processes_);

  for (QListWidget* list : {alarms_, processes_}) list->installEventFilter(this);
}

// ---- layout -------------------------------------------------------------------------------

void TFSettings::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

QSize TFSettings::sizeHint() const {
  return kDesignedSize;
}

QSize TFSettings::minimumSizeHint() const {
  const int rowHeight = fontMetrics().height() + 4;
  return {2 * (parameters_->minimumSizeHint().width() + kGap / 2),
          parameters_->sizeHint().height() + 2 * kGap + 12 * rowHeight};
}

// The four corner panels are each half the width less 3 pixels, the right ones 6 pixels right
// of the left ones; the processes take the whole width between the rows; the register trees
// take what is left below.
void TFSettings::LayOut() {
  const int half = width() / 2 - kGap / 2;
  const int right = width() / 2 + kGap / 2;
  const int topHeight = parameters_->sizeHint().height();
  parameters_->setGeometry(0, 0, half, topHeight);
  alarmsPanel_->setGeometry(right, 0, half, topHeight);

  // The panel's title, margins and frame around the list's items.
  const QMargins margins = processesPanel_->layout()->contentsMargins();
  const int frame = 2 * processes_->frameWidth();
  const int title = processesPanel_->sizeHint().height() - processes_->sizeHint().height();
  const int chrome = margins.left() + margins.right() + frame + 8;
  const int spacing = processes_->spacing();
  int itemHeight = processes_->sizeHintForRow(0) + spacing;
  const auto placeProcesses = [&](int rows) {
    const int listHeight = frame + rows * itemHeight + spacing + 2;
    processesPanel_->setGeometry(0, topHeight + kGap, width(), title + listHeight);
  };
  int rows = ProcessRows(width() - chrome);
  placeProcesses(rows);
  // The estimate is checked against the list's own layout: one more row while a column would
  // still be cut off.
  if (processes_->isVisible() && processes_->count() > 1) {
    processes_->doItemsLayout();
    // The rows as far apart as the list really sets them.
    const QAbstractItemModel* model = processes_->model();
    const int pitch = processes_->visualRect(model->index(1, 0)).top() -
                      processes_->visualRect(model->index(0, 0)).top();
    if (pitch > 0 && pitch != itemHeight) {
      itemHeight = pitch;
      placeProcesses(rows);
      processes_->doItemsLayout();
    }
    while (processes_->horizontalScrollBar()->maximum() > 0 && rows < processes_->count()) {
      placeProcesses(++rows);
      processes_->doItemsLayout();
    }
  }

  const int bottomTop = processesPanel_->geometry().bottom() + 1 + kGap;
  const int bottomHeight = std::max(height() - bottomTop, 4 * itemHeight);
  inPanel_->setGeometry(0, bottomTop, half, bottomHeight);
  outPanel_->setGeometry(right, bottomTop, half, bottomHeight);
  // The window is never shorter than its panels at this width: a stored or dragged height that
  // left the register trees below its edge hid them without a scroll bar to find them by.
  const int needed = bottomTop + 4 * itemHeight;
  if (minimumHeight() != needed) setMinimumHeight(needed);
  // Its frame in the main window's area follows, title bar and border added; a minimised frame
  // keeps the size of its title bar.
  auto* subWindow = qobject_cast<QMdiSubWindow*>(parentWidget());
  if (!subWindow || subWindow->isMinimized()) return;
  const QMargins border = subWindow->contentsMargins();
  const int framed = needed + border.top() + border.bottom();
  if (subWindow->minimumHeight() != framed) subWindow->setMinimumHeight(framed);
}

// The processes in as few rows as let all their columns be seen across the window, never fewer
// than four.
int TFSettings::ProcessRows(int width) const {
  const int count = processes_->count();
  const int spacing = processes_->spacing();
  for (int rows = kMinProcessRows; rows < count; ++rows) {
    int total = 0;
    for (int first = 0; first < count; first += rows) {
      int column = 0;
      for (int i = first; i < std::min(first + rows, count); ++i)
        column = std::max(column,
                          processes_->sizeHintForIndex(processes_->model()->index(i, 0)).width());
      total += column + 2 * spacing;
    }
    if (total <= width) return rows;
  }
  return std::max(count, kMinProcessRows);
}

// The on/off button is a third of the panel wide; the reset button fills the rest after a gap as
// wide as the panel's left margin.
void TFSettings::LayOutButtons() {
  const int margin = buttonRow_->geometry().left();
  const int onOffWidth = parameters_->width() / 3;
  const int height = buttonRow_->height() - 2;
  onOffButton_->setGeometry(0, 1, onOffWidth, height);
  const int resetLeft = onOffWidth + margin;
  resetButton_->setGeometry(resetLeft, 1, std::max(buttonRow_->width() - resetLeft, 0), height);
}

// ---- showing and closing ------------------------------------------------------------------

void TFSettings::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  UpdateEnabling();
  if (shownOnce_) return;
  shownOnce_ = true;
  for (int index : {kSV1, kHUM, kSV2, kGEAR}) {
    const TParamReg& param = device_.Params[index];
    nameLabels_[index]->setText(param.Name + ":" + param.User);
  }
  for (TParamReg& param : device_.Params)
    if (!param.Editing) param.Pending = TParamReg::kNoPending;
  RefreshFromDevice(kFullRefresh);
  LayOut();
  // The window opens with the focus away from the value boxes, so that every value is live
  // until the operator goes into one.
  inRegs_->setFocus(Qt::OtherFocusReason);
}

void TFSettings::closeEvent(QCloseEvent* event) {
  Detach();
  QWidget::closeEvent(event);
}

// The device forgets the window; a value still waiting to be sent is not sent.
void TFSettings::Detach() {
  if (detached_) return;
  detached_ = true;
  HoldReleased();
  for (TSetValueArea* area : areas_)
    if (area) area->Detach();
  if (auto* views = dynamic_cast<TNodeViews*>(device_.Views))
    if (views->SettingsForm == this) views->SettingsForm = nullptr;
}

void TFSettings::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::FontChange) return;
  writeResult_->setMinimumHeight(2 * writeResult_->fontMetrics().lineSpacing());
  LayOut();
}

bool TFSettings::eventFilter(QObject* watched, QEvent* event) {
  if (watched == buttonRow_ && event->type() == QEvent::Resize) LayOutButtons();
  if (event->type() == QEvent::MouseButtonDblClick) {
    for (int index = 0; index < int(nameLabels_.size()); ++index)
      if (watched == nameLabels_[index])
        QTimer::singleShot(0, this, [this, index] { RenameSetValue(index); });
  }
  // Leaving either list ends the choice of alarms; a pop-up menu is not leaving.
  if (event->type() == QEvent::FocusOut && (watched == alarms_ || watched == processes_) &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
    alarms_->clearSelection();
  return QWidget::eventFilter(watched, event);
}

// ---- what the device reports --------------------------------------------------------------

void TFSettings::RefreshFromDevice(TChangeFlags flags) {
  if (detached_) return;
  const bool full = flags & dcIdentChanged;
  const bool edge = flags & dcStatusEdge;
  // A new identification may bring other counts, and with them another catalogue.
  if (full && !(inRegs_->BuiltFor(device_) && outRegs_->BuiltFor(device_))) {
    inRegs_->Build();
    outRegs_->Build();
  }
  if ((flags & dcInputRegs) || full) ShowAnalog(inRegs_, {TRegKind::B, TRegKind::X});
  if ((flags & dcHoldingRegs) || full) ShowAnalog(outRegs_, {TRegKind::P, TRegKind::Y});
  if ((flags & dcSetValues) || full)
    for (TSetValueArea* area : areas_) area->ShowReported();
  if ((flags & dcOutputBits) || full || edge) ShowBits(outRegs_, {TRegKind::Q, TRegKind::D}, full);
  if ((flags & dcInputBits) || full || edge) ShowBits(inRegs_, {TRegKind::E}, full);
  // Back from a silence, the state is shown again once a pass has read it.
  if ((flags & dcStatusWord) || edge || (shownState_ == kNoStateShown && (flags & dcPassDone))) ShowStatus(edge);
  if ((flags & dcAlarmCode) || full || edge) ShowAlarms(edge);
}

void TFSettings::ShowAnalog(TRegisterTree* tree, std::initializer_list<TRegKind> kinds) {
  for (TRegKind kind : kinds) {
    for (int slot : tree->Slots(kind)) {
      const QString text =
          RegisterLabel(device_.Regs[slot].get()) + " : " + RegisterValueText(device_, slot);
      QTreeWidgetItem* node = tree->NodeOf(slot);
      if (node->text(0) != text) node->setText(0, text);
    }
  }
}

void TFSettings::ShowBits(TRegisterTree* tree, std::initializer_list<TRegKind> kinds, bool full) {
  const TSampleRecord& sample = device_.Sample;
  for (TRegKind kind : kinds) {
    for (int slot : tree->Slots(kind)) {
      TRegPlace place{};
      RegisterPlace(device_, slot, &place);
      const int bit = kind == TRegKind::E ? int(sample.InBits >> place.Index & 1)
                      : kind == TRegKind::Q
                          ? int(sample.OutBits >> place.Index & 1)
                          : int(sample.OutBits >> (device_.OutQ + place.Index) & 1);
      QTreeWidgetItem* node = tree->NodeOf(slot);
      if (!full && TRegisterTree::State(node) == bit + 1) continue;
      TRegisterTree::SetState(node, bit + 1);
      node->setText(0, RegisterLabel(device_.Regs[slot].get()) + " : " + BitStateText(bit));
    }
  }
}

void TFSettings::ShowStatus(bool edge) {
  const QString caption = QString::fromUtf8(device_.IsOn() ? "Wyłączony" : "Włączony");
  if (ActOnOff->text() != caption) ActOnOff->setText(caption);
  switchSent_ = false;
  const bool commands = session_.CurrentRights() >= 1 && device_.Connected;
  ActOnOff->setEnabled(commands && !device_.InStartStopDelay());

  const int state = device_.RunState & 7;
  if (!device_.Connected) {
    if (shownState_ != kNoStateShown) ShowSilence(QTime());
  } else if (state != shownState_) {
    shownState_ = state;
    stateLine_->setPalette(QPalette());
    stateLine_->setText("Stan ukladu: " + OperatingStateName(state));
  }
  bool changed = false;
  for (int i = 0; i < processes_->count(); ++i) {
    QListWidgetItem* item = processes_->item(i);
    const int bit = item->data(kBitRole).toInt();
    const bool active = device_.Sample.StatusWord >> bit & 1;
    changed = SetPicture(item, active ? lpProcess : lpInactive) || changed;
  }
  if (changed || edge) processes_->viewport()->update();
}

void TFSettings::ShowAlarms(bool edge) {
  bool changed = false;
  QListWidgetItem* raised = nullptr;
  for (int i = 0; i < alarms_->count(); ++i) {
    QListWidgetItem* item = alarms_->item(i);
    const int bit = item->data(kBitRole).toInt();
    const bool active = device_.Sample.AlarmWord >> bit & 1;
    const bool itemChanged = SetPicture(item, active ? lpAlarm : lpInactive);
    if (itemChanged && active && !raised) raised = item;
    changed = itemChanged || changed;
  }
  // An alarm that comes on is brought into view: the list is longer than its panel.
  if (raised) alarms_->scrollToItem(raised);
  if (changed || edge) alarms_->viewport()->update();
}

void TFSettings::UpdateEnabling() {
  if (detached_) return;
  const int rights = session_.CurrentRights();
  const bool connected = device_.Connected;
  renameAllowed_ = rights >= 2;
  const bool commands = rights >= 1 && connected;
  onOffButton_->setVisible(commands);
  resetButton_->setVisible(commands);
  ActOnOff->setEnabled(commands && !switchSent_ && !device_.InStartStopDelay());
  ActResetAllAllarms->setEnabled(commands);
  ActResetSelectedAlarms->setEnabled(commands);
  alarms_->setContextMenuPolicy(commands ? Qt::CustomContextMenu : Qt::NoContextMenu);
  const bool operable = rights >= 0 && connected;
  if (!operable) HoldReleased();
  for (TSetValueArea* area : areas_) area->SetOperable(operable);
  if (connected != lastConnected_) {
    lastConnected_ = connected;
    setWindowTitle(Caption());
    if (!connected) {
      ShowSilence(QTime::currentTime());
    } else {
      stateLine_->setPalette(QPalette());
      stateLine_->setText(QString::fromUtf8("Stan układu: nieznany"));
    }
  }
}

// The last state the controller reported is no longer its state: the line says so, in red,
// rather than go on showing it (the processes keep their last pictures, as the caption says
// "Niepodłączony").
void TFSettings::ShowSilence(const QTime& since) {
  shownState_ = kNoStateShown;
  stateLine_->setPalette(writeResult_->palette());
  stateLine_->setText(since.isValid()
                          ? QString::fromUtf8("Stan ukladu: brak odpowiedzi od %1")
                                .arg(since.toString("HH:mm:ss"))
                          : QString::fromUtf8("Stan ukladu: brak odpowiedzi"));
}

// ---- "+" and "−" held down ----------------------------------------------------------------

void TFSettings::HoldPressed(int index, int direction) {
  if (detached_) return;
  HoldReleased();
  heldIndex_ = index;
  repeatCount_ = 0;
  TSetValueArea* area = areas_[index];
  area->BeginHold();
  area->Step(direction);
  (direction > 0 ? TmrInc : TmrDec).start(500);
}

void TFSettings::RepeatTick(int direction) {
  QTimer& timer = direction > 0 ? TmrInc : TmrDec;
  if (heldIndex_ < 0 || detached_) {
    timer.stop();
    return;
  }
  TSetValueArea* area = areas_[heldIndex_];
  // A release the button never saw (it was hidden meanwhile) ends the repeat as well.
  if (!(direction > 0 ? area->Plus() : area->Minus())->isDown()) {
    HoldReleased();
    return;
  }
  area->Step(direction);
  ++repeatCount_;
  if (repeatCount_ == 1)
    timer.setInterval(200);
  else if (repeatCount_ == 11)
    timer.setInterval(100);
}

void TFSettings::HoldReleased() {
  TmrInc.stop();
  TmrDec.stop();
  heldIndex_ = -1;
}

// ---- commands -----------------------------------------------------------------------------

void TFSettings::ShowWriteOutcome(const TOperatorWrite& write) {
  if (detached_) return;
  const QString text = WriteFailureText(write);
  writeResult_->setText(text);
  writeResult_->setToolTip(text);
  const bool switchCommand =
      write.Kind == TWriteKind::SwitchOn || write.Kind == TWriteKind::SwitchOff;
  if (switchCommand && write.Failed()) ShowStatus(false);
}

void TFSettings::SwitchOnOff() {
  if (detached_) return;
  const bool wasOn = device_.IsOn();
  // Until the device reports its status again. Set before the command: a refusal shows a
  // message box, and the window may be gone when it returns.
  ActOnOff->setText(QString::fromUtf8(wasOn ? "Włącz" : "Wyłącz"));
  ActOnOff->setEnabled(false);
  switchSent_ = true;
  controller_.SwitchDevice(&device_, !wasOn);
}

void TFSettings::ResetAllAlarms() {
  if (!detached_) controller_.ResetAlarms(&device_, 0);
}

// The code is the alarm word to be left: the chosen bits flipped in the current word.
void TFSettings::ResetSelectedAlarms() {
  if (detached_) return;
  uint32_t chosen = 0;
  for (const QListWidgetItem* item : alarms_->selectedItems())
    chosen |= 1u << item->data(kBitRole).toInt();
  if (chosen == 0) return;
  controller_.ResetAlarms(&device_, chosen ^ device_.Sample.AlarmWord);
}

// ---- names --------------------------------------------------------------------------------

void TFSettings::RenameRegister(int slot) {
  if (detached_ || session_.CurrentRights() < 2) return;
  if (slot < 0 || slot >= kRegSlots || !device_.Regs[slot]) return;
  TRegBase* reg = device_.Regs[slot].get();
  const QString key = reg->Name;
  const auto* analog = dynamic_cast<const TRegInfo*>(reg);
  names_.setWindowTitle(QString("Ustawienia dla %1").arg(key));
  names_.E_Name->setText(reg->User);
  names_.E_SName->setText(reg->Short);
  names_.ShowUnit(analog ? analog->Unit : QString());
  names_.SetUnitEnabled(analog != nullptr);
  const QString namesBefore = RegisterNamesText(reg->User, reg->Short, analog ? analog->Unit : "");

  QPointer<TFSettings> self(this);
  const int result = names_.exec();
  if (!self || detached_) return;
  // The dialog ran the event loop: an identification may have rebuilt the catalogue.
  reg = device_.Regs[slot].get();
  if (!reg || reg->Name != key) return;
  auto* unit = dynamic_cast<TRegInfo*>(reg);
  std::optional<TIniFile::Batch> batch;
  if (device_.Profile) batch.emplace(*device_.Profile);
  if (result == QDialog::Accepted) {
    if (!names_.E_Name->text().isEmpty()) reg->SetUser(names_.E_Name->text());
    if (!names_.E_SName->text().isEmpty()) reg->SetShort(names_.E_SName->text());
    if (unit) unit->SetUnit(names_.Unit());
  } else if (result == TNameChangeDlg::Defaults && !unit) {
    reg->SetUser(QString());
    reg->SetShort(QString());
  } else {
    return;
  }
  batch.reset();
  const QString namesAfter = RegisterNamesText(reg->User, reg->Short, unit ? unit->Unit : "");
  if (namesAfter != namesBefore)
    JournalRename(controller_.Journal, device_, key, namesBefore, namesAfter);
  RefreshFromDevice(kFullRefresh);
}

void TFSettings::RenameSetValue(int index) {
  if (detached_ || index < 0 || index >= int(areas_.size())) return;
  if (session_.CurrentRights() < 2) return;
  TParamReg& param = device_.Params[index];
  const bool numeric = index == kSV1 || index == kHUM || index == kSV2;
  names_.setWindowTitle(QString("Zmiana nazwy dla %1").arg(param.Name));
  names_.SetUnitEnabled(numeric);
  names_.E_Name->setText(param.User);
  // A set value's short name is kept with "- " in front.
  names_.E_SName->setText(param.Short.startsWith("- ") ? param.Short.mid(2) : param.Short);
  names_.ShowUnit(param.Unit);

  const QString namesBefore = RegisterNamesText(param.User, param.Short, param.Unit);
  QPointer<TFSettings> self(this);
  if (names_.exec() != QDialog::Accepted || !self || detached_) return;
  const QString shortName = names_.E_SName->text();
  param.User = names_.E_Name->text();
  param.Short = shortName.isEmpty() ? QString() : "- " + shortName;
  param.Unit = names_.Unit();
  nameLabels_[index]->setText(param.User.isEmpty() ? param.Name : param.Name + ":" + param.User);
  if (device_.Profile) {
    const TIniFile::Batch batch(*device_.Profile);
    device_.Profile->WriteString(param.Name, "User", param.User);
    device_.Profile->WriteString(param.Name, "Short", param.Short);
    device_.Profile->WriteString(param.Name, "Unit", param.Unit);
  }
  if (!param.Editing) param.Pending = TParamReg::kNoPending;
  const QString namesAfter = RegisterNamesText(param.User, param.Short, param.Unit);
  if (namesAfter != namesBefore)
    JournalRename(controller_.Journal, device_, param.Name, namesBefore, namesAfter);
  RefreshFromDevice(dcSetValues);
}

}  // namespace scopera
