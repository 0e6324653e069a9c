#pragma once

class QLineEdit;
class QString;
class QWidget;

namespace scopera {

// A password edit of the login dialogs: masked with "*" whatever the style draws, no copying
// out, no input method remembering the text.
QLineEdit* NewPasswordField(QWidget* parent);

// Overwrites a password's characters before letting it go, so no copy of it lingers in freed
// memory.
void WipePassword(QString* text);

}  // namespace scopera
