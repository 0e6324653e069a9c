#pragma once

#include <QFont>
#include <QFontDialog>

class QLineEdit;
class QListView;

namespace scopera {

// "Czcionka...": scalable fonts only, with effects, and sizes 8 to 12 points only — the
// windows are laid out for them. The size list offers only those sizes, the size field takes
// no other, and a font that comes in larger or smaller (a hand-edited Main.cfg) leaves the
// dialog at the nearest of them.
class TFontDlg : public QFontDialog {
  Q_OBJECT

 public:
  static constexpr int kMinSize = 8;
  static constexpr int kMaxSize = 12;

  explicit TFontDlg(const QFont& initial, QWidget* parent = nullptr);

  // The chosen font, its size within the limits.
  QFont ChosenFont() const;
  // The sizes the list offers now.
  QStringList ListedSizes() const;
  QLineEdit* SizeEdit() const { return sizeEdit_; }

 private:
  void KeepSizesInRange();

  QLineEdit* sizeEdit_ = nullptr;
  QListView* sizeList_ = nullptr;
};

}  // namespace scopera
