#include "font_dialog.h"

#include <QIntValidator>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>
#include <algorithm>

namespace scopera {

namespace {
int Bounded(int size) {
  return std::clamp(size, TFontDlg::kMinSize, TFontDlg::kMaxSize);
}

QFont WithBoundedSize(QFont font) {
  if (font.pointSize() > 0) font.setPointSize(Bounded(font.pointSize()));
  return font;
}

// Takes 8 to 12 and what can still become one of them while it is typed ("1"); Qt's integer
// validator would let "20" stand as a text under way, and the dialog takes each text as typed.
class TSizeValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    if (input.isEmpty()) return Intermediate;
    for (const QChar c : input)
      if (!c.isDigit()) return Invalid;
    const int value = input.toInt();
    if (value >= TFontDlg::kMinSize && value <= TFontDlg::kMaxSize) return Acceptable;
    for (int scale = 10; value > 0 && value * scale <= TFontDlg::kMaxSize; scale *= 10)
      if (value * scale + scale - 1 >= TFontDlg::kMinSize) return Intermediate;
    return Invalid;
  }
};

bool AllNumbers(const QStringList& texts) {
  if (texts.isEmpty()) return false;
  for (const QString& text : texts) {
    bool number = false;
    text.toInt(&number);
    if (!number) return false;
  }
  return true;
}
}  // namespace

// Qt's dialog has no size limits of its own; its size field is the line edit that takes
// integers, and its size list the one of its lists that holds numbers only.
TFontDlg::TFontDlg(const QFont& initial, QWidget* parent) : QFontDialog(parent) {
  setOption(QFontDialog::DontUseNativeDialog);
  setOption(QFontDialog::ScalableFonts);
  setCurrentFont(WithBoundedSize(initial));
  for (QLineEdit* edit : findChildren<QLineEdit*>())
    if (qobject_cast<const QIntValidator*>(edit->validator())) sizeEdit_ = edit;
  for (QListView* list : findChildren<QListView*>()) {
    auto* model = qobject_cast<QStringListModel*>(list->model());
    if (model && AllNumbers(model->stringList())) sizeList_ = list;
  }
  if (sizeEdit_) sizeEdit_->setValidator(new TSizeValidator(sizeEdit_));
  if (sizeList_) {
    // The dialog fills the list anew for every family and style; it is cut down once the
    // dialog has chosen its row in the full list.
    connect(sizeList_->model(), &QAbstractItemModel::modelReset, this, &TFontDlg::KeepSizesInRange,
            Qt::QueuedConnection);
    KeepSizesInRange();
  }
}

void TFontDlg::KeepSizesInRange() {
  auto* model = qobject_cast<QStringListModel*>(sizeList_->model());
  if (!model) return;
  const QStringList all = model->stringList();
  QStringList kept;
  for (const QString& size : all)
    if (size.toInt() >= kMinSize && size.toInt() <= kMaxSize) kept.append(size);
  if (kept == all) return;
  const QString current =
      QString::number(Bounded(sizeEdit_ ? sizeEdit_->text().toInt() : currentFont().pointSize()));
  model->setStringList(kept);
  // Choosing the row tells the dialog its size.
  const int row = int(kept.indexOf(current));
  if (row >= 0) sizeList_->setCurrentIndex(model->index(row));
}

QFont TFontDlg::ChosenFont() const {
  return WithBoundedSize(currentFont());
}

QStringList TFontDlg::ListedSizes() const {
  auto* model = sizeList_ ? qobject_cast<QStringListModel*>(sizeList_->model()) : nullptr;
  return model ? model->stringList() : QStringList();
}

}  // namespace scopera
