#pragma once

class QLineEdit;
class QWidget;

namespace scopera {

// A password edit of the login dialogs: masked with "*" whatever the style draws, no copying
// out, no input method remembering the text.
QLineEdit* NewPasswordField(QWidget* parent);

}  // namespace scopera
