/*
 * Shows the chart's series as a tree of groups and lets the user show, hide and restyle them. An
 * item holds only a slot number (-1 for a group) and a check image; the settings live in the
 * series array shared with the chart, which points back to the items through Node. Build fills
 * both sides and must run before UpdateTexts has nodes to write to. Clicks and menu choices change
 * the array first and then emit SeriesChanged, so a listener finds the new state.
 */
#include "series_tree.h"

#include <QActionGroup>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "charts/colour_menu.h"
#include "charts/monitor_config.h"
#include "devices/device.h"
#include "platform/ini_file.h"
#include "platform/number_text.h"

namespace scopera {

namespace {

// Holds the item's index into the series array, or -1 for a group.
constexpr int kSlotRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kIndent = 5;
constexpr int kIconSize = 16;
const QColor kLime(0, 255, 0);

// Where the parts of a row go: for a series the colour square (as high as the row) first, then
// the check image, then the text; a group has no square.
struct TRowParts {
  QRect Square, Icon;
  int TextLeft;
};

// Used for painting and for hit testing through IconRect, so a click lands where the image is
// drawn. A series row at left 5, top 0 and 18 high has its square at x 5 to 22, its icon at x 24,
// y 1, and its text from x 43.
TRowParts PartsOf(const QRect& row, bool series) {
  TRowParts parts;
  int x = row.left();
  if (series) {
    parts.Square = QRect(x, row.top(), row.height(), row.height());
    x += row.height() + 1;
  }
  parts.Icon = QRect(x, row.top() + (row.height() - kIconSize) / 2, kIconSize, kIconSize);
  parts.TextLeft = parts.Icon.right() + 4;
  return parts;
}

// Paints a whole row: the colour square of a series (black, inset 3 its shade, inset 4 its
// colour), the check image and the text.
class TSeriesDelegate : public QStyledItemDelegate {
 public:
  // Both arguments are kept as references, so they must outlive the delegate; the tree passes its
  // own members.
  TSeriesDelegate(const TSeriesArray& series, const QList<QPixmap>& images, QObject* parent)
      : QStyledItemDelegate(parent), series_(series), images_(images) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const int slot = index.data(kSlotRole).toInt();
    const TRowParts parts = PartsOf(option.rect, slot >= 0);
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    const QString text = index.data(Qt::DisplayRole).toString();
    const QFontMetrics metrics(option.font);
    const QRect textRect(parts.TextLeft, option.rect.top(), metrics.horizontalAdvance(text) + 4,
                         option.rect.height());
    // The highlight lies behind the text only, leaving the square's colours as they are.
    if (selected) painter->fillRect(textRect, option.palette.highlight());
    if (slot >= 0 && slot < kSeriesSlots) {
      const TChartSeries& s = series_[slot];
      painter->fillRect(parts.Square, Qt::black);
      painter->fillRect(parts.Square.adjusted(3, 3, -3, -3), QColor(RgbOf(s.ShadeColor)));
      painter->fillRect(parts.Square.adjusted(4, 4, -4, -4), QColor(RgbOf(s.Color)));
    }
    const int image = index.data(kImageRole).toInt();
    // The image number is the index into the list; a number without a picture leaves the icon's
    // place empty.
    if (image >= 0 && image < images_.size()) painter->drawPixmap(parts.Icon, images_[image]);
    painter->setFont(option.font);
    painter->setPen(selected ? option.palette.highlightedText().color() : kLime);
    painter->drawText(textRect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->restore();
  }

  // Must follow the layout of PartsOf: a series adds its square and the one pixel after it. The 8
  // covers the 3 pixels between icon and text and the 4 that paint adds to the text's width, with
  // one to spare.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QFontMetrics metrics(option.font);
    const int height = std::max(kIconSize, metrics.height()) + 2;
    const bool series = index.data(kSlotRole).toInt() >= 0;
    return QSize((series ? height + 1 : 0) + kIconSize + 8 +
                     metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()),
                 height);
  }

 private:
  const TSeriesArray& series_;
  const QList<QPixmap>& images_;
};

// The tag travels in the action's data: the triggered handlers store it in the series, and
// ValidateMenu compares it to set the check mark.
QAction* Choice(QMenu* menu, const QString& caption, int tag) {
  QAction* item = menu->addAction(caption);
  item->setData(tag);
  item->setCheckable(true);
  return item;
}

}  // namespace

TSeriesTree::TSeriesTree(TSeriesArray& series, QList<QPixmap> checkImages, QWidget* parent)
    : QTreeWidget(parent), series_(series), checkImages_(std::move(checkImages)) {
  setObjectName("TV1");
  setHeaderHidden(true);
  setIndentation(kIndent);
  setRootIsDecorated(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // The delegate gets the member checkImages_, not the parameter, which has been moved from by
  // now.
  setItemDelegate(new TSeriesDelegate(series_, checkImages_, this));
  QPalette colours = palette();
  colours.setColor(QPalette::Base, Qt::black);
  colours.setColor(QPalette::Window, Qt::black);
  colours.setColor(QPalette::Text, kLime);
  setPalette(colours);
  setAutoFillBackground(true);

  menu_ = new QMenu(this);
  colourMenu_ = new TColourMenu(menu_);
  menu_->addMenu(colourMenu_);
  styleMenu_ = menu_->addMenu("Styl");
  const char* const styles[] = {"Ciągła", "Kreskowana", "Kropkowana", "Kreska-Kropka",
                                "Kreska-Kropka-Kropka"};
  // The tag is also the index into the captions, so their order must match the values from lsSolid
  // to lsDashDotDot.
  for (int tag = lsSolid; tag <= lsDashDotDot; ++tag)
    Choice(styleMenu_, QString::fromUtf8(styles[tag]), tag);
  kindMenu_ = menu_->addMenu("Rodzaj");
  Choice(kindMenu_, "Linie", kdLines);
  Choice(kindMenu_, "Obszary", kdAreas);
  menu_->addSeparator();
  QAction* showAll = menu_->addAction("Zaznacz wszystkie");
  showAll->setObjectName("ShowAll");
  QAction* hideAll = menu_->addAction("Odznacz wszystkie");
  hideAll->setObjectName("HideAll");

  connect(menu_, &QMenu::aboutToShow, this, &TSeriesTree::ValidateMenu);
  connect(colourMenu_, &TColourMenu::Chosen, this, &TSeriesTree::ColourChosen);
  connect(styleMenu_, &QMenu::triggered, this, [this](QAction* item) {
    if (TChartSeries* s = SelectedSeries()) s->Style = uint8_t(item->data().toInt());
    emit SeriesChanged();
  });
  connect(kindMenu_, &QMenu::triggered, this, [this](QAction* item) {
    if (TChartSeries* s = SelectedSeries()) s->Kind = uint8_t(item->data().toInt());
    emit SeriesChanged();
  });
  connect(showAll, &QAction::triggered, this, [this] { ShowAll(true); });
  connect(hideAll, &QAction::triggered, this, [this] { ShowAll(false); });

  // A replaceable function: it returns false on a cancelled choice and then leaves the colour
  // passed in untouched.
  ChooseColor = [this](QColor* chosen) {
    const QColor color = QColorDialog::getColor(*chosen, this, "Kolor");
    // QColorDialog reports a cancel as an invalid colour.
    if (!color.isValid()) return false;
    *chosen = color;
    return true;
  };
}

// No item gives -1, the same answer as a group, so callers need only one test for "no series
// here".
int TSeriesTree::SlotOf(const QTreeWidgetItem* item) {
  return item ? item->data(0, kSlotRole).toInt() : -1;
}

int TSeriesTree::Image(const QTreeWidgetItem* item) {
  return item->data(0, kImageRole).toInt();
}

// Looks at top-level items only and compares the whole text; null when none matches.
QTreeWidgetItem* TSeriesTree::Root(const QString& text) const {
  for (int i = 0; i < topLevelItemCount(); ++i)
    if (topLevelItem(i)->text(0) == text) return topLevelItem(i);
  return nullptr;
}

// In viewport coordinates, as mouse events give them.
QRect TSeriesTree::IconRect(const QTreeWidgetItem* item) const {
  return PartsOf(visualItemRect(item), SlotOf(item) >= 0).Icon;
}

void TSeriesTree::SetImage(QTreeWidgetItem* item, int image) {
  item->setData(0, kImageRole, image);
}

QTreeWidgetItem* TSeriesTree::AddGroup(QTreeWidgetItem* parent, const QString& text) {
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
  item->setText(0, text);
  // Must be set: a missing value would read as 0 through toInt and pass for a slot number.
  item->setData(0, kSlotRole, -1);
  SetImage(item, ciHidden);
  return item;
}

void TSeriesTree::AddSeries(QTreeWidgetItem* parent, const TKVRDevice& device, int slot,
                            const TIniFile& cfg) {
  const TSlotInfo info = SlotInfo(device, slot);
  TChartSeries& s = series_[slot];
  // Replaces the whole struct, so Section and Node can be set only after it, and the stored
  // settings only after Section, which names where they are found.
  s = DefaultSeries(info.Kind);
  // A set value takes its caption as section name, other series their register's name. A missing
  // register gives an empty name, for which ReadSeriesSettings does nothing.
  s.Section = info.Kind == skSetValue      ? SeriesCaption(device, info)
              : device.Regs[info.Register] ? device.Regs[info.Register]->Name
                                           : QString();
  ReadSeriesSettings(cfg, s);
  auto* item = new QTreeWidgetItem(parent);
  item->setText(0, s.Section);
  item->setData(0, kSlotRole, slot);
  s.Node = item;
  SetImage(item, s.Visible ? ciShown : ciHidden);
  // Repeated for each series added, so the groups' images are right after the last one without a
  // separate pass.
  RecomputeAncestors(item);
}

void TSeriesTree::Build(const TKVRDevice& device, const TIniFile& cfg) {
  clear();
  // clear() has deleted the items, so the old Node pointers must go before anything follows them.
  for (TChartSeries& s : series_) s = TChartSeries{};
  QTreeWidgetItem* setValues = AddGroup(nullptr, QString::fromUtf8("Wartości zadane"));
  QTreeWidgetItem* outputs = AddGroup(nullptr, QString::fromUtf8("Wyjścia"));
  QTreeWidgetItem* inputs = AddGroup(nullptr, QString::fromUtf8("Wejścia"));
  auto fill = [&](QTreeWidgetItem* group, int first, int count) {
    for (int slot = first; slot < first + count; ++slot) AddSeries(group, device, slot, cfg);
  };
  fill(setValues, kSeriesSetValues, kChartSetValues);
  // Q and D outputs share one run of slots: with 4 of Q and 2 of D, the first six from
  // kSeriesOutputs are filled.
  fill(AddGroup(outputs, "Cyfrowe"), kSeriesOutputs, device.OutQ + device.OutD);
  // The groups made under a count test are left out when the device has none of that kind; the two
  // "Cyfrowe" groups are always there.
  if (device.OutP > 0) fill(AddGroup(outputs, "Modulowane"), kSeriesP, device.OutP);
  if (device.OutY > 0) fill(AddGroup(outputs, "Analogowe"), kSeriesY, device.OutY);
  fill(AddGroup(inputs, "Cyfrowe"), kSeriesInputs, device.InE);
  if (device.InB > 0) fill(AddGroup(inputs, "Rezystancyjne"), kSeriesB, device.InB);
  if (device.InX > 0) fill(AddGroup(inputs, "Analogowe"), kSeriesX, device.InX);
  // Slots without a register keep their defaults, hidden; every slot gets its shade.
  for (int slot = 0; slot < kSeriesSlots; ++slot)
    if (!series_[slot].Node) {
      // A null Node marks a slot that no fill reached, which relies on the reset at the start of
      // Build.
      series_[slot] = DefaultSeries(SlotInfo(device, slot).Kind);
    }
  expandAll();
}

// Rewrites the node texts from the device's current sample. The register is looked up anew on each
// call, so a node whose register has gone is passed over and keeps its last text.
void TSeriesTree::UpdateTexts(const TKVRDevice& device) {
  const TSampleRecord& sample = device.Sample;
  for (int slot = 0; slot < kSeriesSlots; ++slot) {
    QTreeWidgetItem* node = series_[slot].Node;
    if (!node) continue;
    const TSlotInfo info = SlotInfo(device, slot);
    const TRegBase* reg =
        info.Register >= 0 && info.Kind != skSetValue ? device.Regs[info.Register].get() : nullptr;
    const QString name = reg ? reg->ShortCaption() : QString();
    const QString unit = SeriesUnit(device, info);
    const int value = SeriesValue(sample, info);
    auto onOff = [](bool on) { return on ? QString::fromUtf8("Wł.") : QString::fromUtf8("Wył."); };
    QString text;
    switch (info.Kind) {
      case skP:
      case skY:
      case skX:
        // These values come in tenths: 215 is shown as 21.5 with its unit.
        text = name + " : " + FixedText(value / 10.0) + unit;
        break;
      case skB:
        // Compared before the division by ten, so the limits are in tenths: 705 and -255 still
        // print as numbers, 706 and -256 as words.
        if (value >= 706)
          text = name + ": WYSOKI";
        else if (value < -255)
          text = name + ": NISKI";
        else
          text = name + ": " + FloatSettingText(value / 10.0) + unit;
        break;
      case skE:
        // Each input is one bit, picked by its index: with InBits 5 (binary 101), indexes 0 and 2
        // are on and index 1 is off.
        text = name + " : " + onOff((sample.InBits >> info.Index) & 1u);
        break;
      case skQ:
      case skD:
        text = name + " : " + onOff((sample.OutBits >> info.Index) & 1u);
        break;
      case skSetValue: {
        // Inside the switch, continue goes on to the next slot, so the setText below is skipped.
        if (info.Index >= 3) continue;  // GEAR keeps its first text
        const TParamReg& param = device.Params[info.Index];
        const QString caption =
            param.Short.isEmpty() ? param.Name : param.Name + " - " + param.Short;
        text = caption + " : " + FixedText(value / 10.0) + param.Unit;
        break;
      }
      case skNone:
        continue;  // the device lost the register since the tree was built
    }
    // Without a register the text was built around an empty name, so it is dropped here.
    if (!reg && info.Kind != skSetValue) continue;
    node->setText(0, text);
  }
}

// Works downwards only: the item, its series and everything below take the same state. The groups
// above are left to the caller, who needs RecomputeAncestors unless the whole tree is set.
void TSeriesTree::SetShown(QTreeWidgetItem* item, bool shown) {
  SetImage(item, shown ? ciShown : ciHidden);
  const int slot = SlotOf(item);
  if (slot >= 0) series_[slot].Visible = shown ? 1 : 0;
  for (int i = 0; i < item->childCount(); ++i) SetShown(item->child(i), shown);
}

// Goes from the parent up to the root, because each group's image is worked out from its
// children's images and must be current before the next level reads it. With three children, none
// shown gives hidden, two shown gives partly and three gives shown.
void TSeriesTree::RecomputeAncestors(QTreeWidgetItem* item) {
  for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent()) {
    int image = ciHidden;
    int shown = 0;
    bool partly = false;
    for (int i = 0; i < parent->childCount() && !partly; ++i) {
      const int child = Image(parent->child(i));
      // One partly shown child settles the group's image, so the loop ends there.
      partly = child == ciPartly;
      if (child == ciShown) ++shown;
    }
    if (partly)
      image = ciPartly;
    else if (shown == 0)
      image = ciHidden;
    else
      image = shown == parent->childCount() ? ciShown : ciPartly;
    SetImage(parent, image);
  }
}

void TSeriesTree::ClickIcon(QTreeWidgetItem* item) {
  if (!item) return;
  // A partly shown group counts as not shown: the first click shows all of it, the next hides it.
  SetShown(item, Image(item) != ciShown);
  RecomputeAncestors(item);
  viewport()->update();
  // Sent once after the whole subtree has changed, so a click on a group asks for one redraw, not
  // one per series.
  emit SeriesChanged();
}

void TSeriesTree::ShowAll(bool shown) {
  // Every item gets the same state from the top down, so no group has to be worked out again.
  for (int i = 0; i < topLevelItemCount(); ++i) SetShown(topLevelItem(i), shown);
  viewport()->update();
  emit SeriesChanged();
}

QTreeWidgetItem* TSeriesTree::SelectedNode() const {
  QTreeWidgetItem* item = currentItem();
  // Qt can keep a current item that is not selected; that one does not count.
  return item && item->isSelected() ? item : nullptr;
}

TChartSeries* TSeriesTree::SelectedSeries() {
  const int slot = SlotOf(SelectedNode());
  // Points into the shared array, so a change through it is a change to the chart's own series.
  // Null for a group or no selection.
  return slot >= 0 && slot < kSeriesSlots ? &series_[slot] : nullptr;
}

void TSeriesTree::ValidateMenu() {
  TChartSeries* s = SelectedSeries();
  colourMenu_->menuAction()->setEnabled(s != nullptr);
  styleMenu_->menuAction()->setEnabled(s != nullptr);
  if (!s) return;
  for (QAction* item : styleMenu_->actions()) item->setChecked(item->data().toInt() == s->Style);
  for (QAction* item : kindMenu_->actions()) item->setChecked(item->data().toInt() == s->Kind);
  colourMenu_->CheckColour(s->Color);
}

// Tag 0 does not mean black here but asks for a free choice through ChooseColor, which starts from
// the series' present colour. Any other tag is the colour itself. A cancelled choice changes
// nothing and sends no signal.
void TSeriesTree::ColourChosen(TColorRef tag) {
  TChartSeries* s = SelectedSeries();
  if (!s) return;
  if (tag != 0) {
    s->SetColor(tag);
  } else {
    QColor chosen(RgbOf(s->Color));
    if (!ChooseColor || !ChooseColor(&chosen)) return;
    s->SetColor(ColorRefOf(chosen.red(), chosen.green(), chosen.blue()));
  }
  viewport()->update();
  emit SeriesChanged();
}

// The row under the pointer is selected before the menu opens, because the menu's actions work on
// the selected series. Over empty space both the selection and the current item are cleared, so
// ValidateMenu finds no series.
void TSeriesTree::OpenMenuAt(const QPoint& pos) {
  QTreeWidgetItem* item = itemAt(pos);
  if (item) {
    setCurrentItem(item);
  } else {
    clearSelection();
    setCurrentItem(nullptr);
  }
  menu_->popup(viewport()->mapToGlobal(pos));
}

void TSeriesTree::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    if (item && IconRect(item).contains(event->position().toPoint())) ClickIcon(item);
  }
  // Called for every press, also one on an icon, so a click that toggles a row still selects it as
  // usual.
  QTreeWidget::mousePressEvent(event);
}

// A scroll area hands the viewport's event on: the position is the viewport's.
void TSeriesTree::contextMenuEvent(QContextMenuEvent* event) {
  OpenMenuAt(event->pos());
}

// No expand buttons in an indent of five pixels: a double click opens and closes a group.
void TSeriesTree::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex&) const {
  // The base class is not called, so the style draws no lines or arrows here.
  painter->fillRect(rect, Qt::black);
}

}  // namespace scopera
