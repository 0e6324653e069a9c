/*
 * Mirrors an action in a push button: text and enabled state flow from action to button, clicks
 * flow back as triggers.
 */
#include "action_button.h"

#include <QAction>
#include <QPushButton>

namespace scopera {

QPushButton* NewActionButton(QAction* action, QWidget* parent) {
  auto* button = new QPushButton(action->text(), parent);
  button->setEnabled(action->isEnabled());
  // Otherwise Enter in a dialog could press this button.
  button->setAutoDefault(false);
  QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
  QObject::connect(action, &QAction::changed, button, [action, button] {
    button->setText(action->text());
    button->setEnabled(action->isEnabled());
  });
  return button;
}

}  // namespace scopera
