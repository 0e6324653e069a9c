#pragma once

class QAction;
class QPushButton;
class QWidget;

namespace scopera {

// A push button that stands for an action: its text and enabled state follow the action's, and
// a click triggers it. For actions that live in a pop-up menu and deserve a button too.
QPushButton* NewActionButton(QAction* action, QWidget* parent);

}  // namespace scopera
