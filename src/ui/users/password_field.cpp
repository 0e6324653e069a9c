#include "password_field.h"

#include <QApplication>
#include <QLineEdit>
#include <QProxyStyle>

namespace scopera {

namespace {
// The operators know the "*" mask; Fusion would draw bullets.
class TStarMaskStyle : public QProxyStyle {
 public:
  TStarMaskStyle() : QProxyStyle(QApplication::style()->name()) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};
}  // namespace

QLineEdit* NewPasswordField(QWidget* parent) {
  auto* field = new QLineEdit(parent);
  auto* style = new TStarMaskStyle;
  style->setParent(field);  // the widget only points at its style; the field owns this one
  field->setStyle(style);
  // Password mode already refuses copy and cut and turns input-method hints off.
  field->setEchoMode(QLineEdit::Password);
  return field;
}

void WipePassword(QString* text) {
  text->fill(QChar(0));
  text->clear();
}

}  // namespace scopera
