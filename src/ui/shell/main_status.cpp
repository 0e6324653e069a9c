// The state of the link in the caption, the title and the tray; the connection watch; the
// ring indicator; what logging in and out changes in the window.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMetaMethod>

#include "devicetree/device_list.h"
#include "diagnostics/service_info.h"
#include "kit/tray_icon.h"
#include "link/controller.h"
#include "link/serial_port.h"
#include "platform/tone_generator.h"
#include "shell/main_window.h"
#include "station/station.h"

namespace scopera {

void TFMain::RefreshStatus() {
  const bool active = Controller() && Controller()->Active;
  const QString user = session_ ? session_->CurrentUserName() : QString();
  const QString caption =
      QString::fromUtf8(kHint) + " (" +
      (active ? QString::fromUtf8("Podłączony") : QString::fromUtf8("Niepodłączony")) + ") " + user;
  setWindowTitle(caption);
  applicationTitle_ = caption;
  if (deviceList_) deviceList_->SetOffline(!active);
  // An alarm keeps the tray in its alarm state until the notification ends it.
  if (AlarmActive()) return;
  tray_->SetState(active ? TTrayIcon::tsConnected : TTrayIcon::tsOffline);
  tray_->SetToolTip(active ? QString() : QString("Program pracuje w trybie Off-line"));
}

void TFMain::MonitoringChanged(int) {
  RefreshStatus();
}

void TFMain::LinkChanged(bool active) {
  MonitoringChanged(active ? 1 : 2);
}

void TFMain::LinkQuery(int, bool& allow) {
  allow = true;
}

void TFMain::ConnectionWatchTick() {
  if (station_) station_->LinkWatchTick();
  RefreshStatus();
}

void TFMain::ControllerEnabledExecute() {
  if (!Controller()) return;
  if (Controller()->Active)
    Controller()->Disconnect();
  else
    Controller()->Connect();
  RefreshStatus();
}

bool TFMain::MonitoringOn() const {
  return Controller() && Controller()->Active;
}

void TFMain::SetMonitoring(bool on) {
  if (MonitoringOn() != on) ControllerEnabledExecute();
}

// The ring: the modem's ring line, as the status of a line event shows it. The port reports the
// line state with every event (all bits at its opening), so the status, not the event bits,
// tells whether the telephone rings now.
void TFMain::LineEvent(uint32_t events, uint32_t status) {
  if (!(status & MS_RING_ON)) return;
  QFont font = phone_->font();
  font.setPointSize(24);
  phone_->setFont(font);
  phone_->adjustSize();
  phone_->move(centralWidget()->geometry().topLeft() + QPoint(50, 50));
  phone_->show();
  phone_->raise();
  phoneTimer_.start();
  tone_->Beep(1500, 100);
  setWindowTitle(QString::asprintf("Ev%08X St%08X", events, status));
}

void TFMain::LoginStateChanged() {
  const bool in = session_->LoggedIn();
  Action("LogMeIn1")->setText(session_->LoginCaption());
  Action("ChangePswd1")->setVisible(in);
  Action("AdminPanel1")->setVisible(in && session_->Administrator());
  Action("ActAutoLog")->setEnabled(session_->AutoLogAvailable());
  serviceInfo_->SetEditable(in && session_->Administrator());
  UpdateActionsByRights();
  UpdateSilenceAction();
  RefreshStatus();
}

// Entries open to a rights level; one whose dialog does not exist here stays greyed out.
void TFMain::UpdateActionsByRights() {
  const int rights = session_ ? session_->CurrentRights() : -1;
  const bool modem = Controller() && Controller()->PortKind == pkModem;
  const struct {
    const char* name;
    bool allowed;
  } entries[] = {
      {"ActControllerOptions", rights >= 2},
      {"ActCommSettings", rights >= 2},
      {"ActConnWatch", rights >= 2},
      {"ActCalls", rights >= 2 && modem},
      {"ActMqtt", rights >= 2},
      {"ActNotify", rights >= 2},
  };
  for (const auto& entry : entries) {
    QAction* action = Action(entry.name);
    action->setEnabled(entry.allowed && (Bound(action) || action->isCheckable()));
  }
}

}  // namespace scopera
