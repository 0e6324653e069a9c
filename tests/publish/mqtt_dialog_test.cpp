// "Publikacja MQTT...": the dialog, its "Testuj" against a real broker, and its menu entry.

#include "publish/mqtt_dialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "link/controller.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"
#include "publish/broker.h"
#include "publish/mqtt_publisher.h"
#include "shell/main_window.h"
#include "support/temp_home.h"
#include "ui/started_desktop.h"

namespace scopera {
namespace {

using testing::Broker;

// SetSettings followed by Settings must be lossless, including a field that has no widget. The
// second half drives the TLS box and watches the port and the CA field follow it.
TEST(MqttDialog, ShowsAndGivesBackTheSettings) {  // #19
  testing::TempHome home;
  TMqttDlg dialog;
  TMqttSettings s;
  s.Enabled = true;
  s.Host = "broker.firma.pl";
  s.Port = 1884;
  s.User = "hala3";
  s.Password = "tajne";
  s.Prefix = "firma";
  s.Station = "hala-3";
  s.QoS = 0;
  // Differs from what the widgets could supply, so the comparison with s below fails if Settings
  // builds a fresh record instead of starting from the one it was given.
  s.RetryMaxMs = 5000;  // not shown, kept
  dialog.SetSettings(s);
  EXPECT_EQ(dialog.ED_Password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(dialog.L_Topics->text(),
            "firma/hala-3/status\nfirma/hala-3/device/<adres>/state | sample | alarm");
  EXPECT_FALSE(dialog.ED_CaFile->isEnabled());
  EXPECT_EQ(dialog.Settings(), s);

  // The usual ports follow TLS; a port of one's own stays.
  dialog.SE_Port->setValue(1883);
  dialog.CB_Tls->setChecked(true);
  EXPECT_EQ(dialog.SE_Port->value(), 8883);
  EXPECT_TRUE(dialog.ED_CaFile->isEnabled());
  dialog.CB_Tls->setChecked(false);
  EXPECT_EQ(dialog.SE_Port->value(), 1883);
  // 9001 is neither 1883 nor 8883, so ticking TLS must leave it alone.
  dialog.SE_Port->setValue(9001);
  dialog.CB_Tls->setChecked(true);
  EXPECT_EQ(dialog.SE_Port->value(), 9001);
}

// Each row fills the dialog and presses OK. In MQTT # and + are subscription wildcards and may not
// stand in a topic that is published to, hence the first two refusals. The same bad prefix passes
// when publishing is off, because nothing would be sent with it.
TEST(MqttDialog, OkRefusesWhatCannotWorkWhenSwitchedOn) {  // #19
  testing::TempHome home;
  struct Case {
    const char* name;
    bool enabled;
    const char* host;
    const char* prefix;
    const char* station;
    bool accepted;
  };
  const Case cases[] = {
      {"a wildcard in the prefix", true, "127.0.0.1", "firma/#", "hala", false},
      {"a plus in the station", true, "127.0.0.1", "firma", "hala+1", false},
      {"no broker", true, "", "firma", "hala", false},
      {"an empty level", true, "127.0.0.1", "firma//x", "hala", false},
      {"switched off: kept as typed", false, "", "firma/#", "hala", true},
      {"good", true, "127.0.0.1", "firma/oddzial", "hala 3", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMqttDlg dialog;
    dialog.CB_Enabled->setChecked(c.enabled);
    dialog.ED_Host->setText(c.host);
    dialog.ED_Prefix->setText(c.prefix);
    dialog.ED_Station->setText(c.station);
    // Starts from a known result, so Accepted below can only come from OkClick.
    dialog.setResult(QDialog::Rejected);
    dialog.OkClick();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
    // A refusal has to give its reason in the label and an accepted dialog leaves it empty, so one
    // flag decides both checks.
    EXPECT_EQ(dialog.L_TestResult->text().isEmpty(), c.accepted);
  }
}

// Runs the dialog's connection test against three brokers: one with a password and no TLS, one
// with TLS, and one that is stopped again. Each row names how the result text must start and what
// it must contain.
TEST(MqttDialog, TestSaysWhatHappenedWithoutHoldingTheWindow) {  // #19
  testing::TempHome home;
  // The options are positional: Tls, Anonymous, Accounts. Anonymous is off here, so a wrong
  // password is really refused.
  Broker plain(home.Path("plain"), {false, false, {{"hala", "dobre"}}});
  ASSERT_TRUE(plain.Start()) << plain.Error().toStdString();
  Broker tls(home.Path("tls"), {true, true, {}});
  ASSERT_TRUE(tls.Start()) << tls.Error().toStdString();
  // It has to start once even though it is only needed stopped: Start is what picks its port and
  // makes its CA file. Afterwards the port refuses connections and the CA serves as one that did
  // not sign the other broker's certificate.
  Broker gone(home.Path("gone"), {true, true, {}});  // stopped; its CA is not the other's
  ASSERT_TRUE(gone.Start()) << gone.Error().toStdString();
  gone.Stop();

  struct Case {
    const char* name;
    int port;
    const char* password;
    bool tls;
    QString ca;
    const char* start;
    const char* detail;
  };
  const Case cases[] = {
      {"right password", plain.Port(), "dobre", false, "", "Połączono z brokerem 127.0.0.1:", ""},
      {"wrong password", plain.Port(), "zle", false, "",
       "Broker 127.0.0.1:", "odrzucił połączenie: Connection Refused: not authorised."},
      {"nobody listening", gone.Port(), "dobre", false, "", "Brak połączenia z brokerem",
       "Connection refused"},
      {"TLS with the CA", tls.Port(), "", true, tls.CaFile(), "Połączono z brokerem", ""},
      {"TLS with another CA", tls.Port(), "", true, gone.CaFile(), "Brak połączenia z brokerem",
       "certificate verify failed"},
      {"TLS with no CA file", tls.Port(), "", true, gone.CaFile() + ".none",
       "Ustawienia nie pozwalają", "CA file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMqttDlg dialog;
    TMqttSettings s;
    s.Port = c.port;
    s.User = "hala";
    s.Password = c.password;
    s.Tls = c.tls;
    s.CaFile = c.ca;
    s.Station = "hala";
    dialog.SetSettings(s);
    dialog.TestClick();
    // Checked straight after the click, before any events are pumped: a TestClick that waited for
    // the answer would already be finished here.
    EXPECT_TRUE(dialog.Testing()) << "the test runs beside the window's event loop";
    EXPECT_FALSE(dialog.B_Test->isEnabled());
    ASSERT_TRUE(PumpUntil([&] { return !dialog.Testing(); }, 20000));
    EXPECT_TRUE(dialog.B_Test->isEnabled());
    const QString text = dialog.L_TestResult->text();
    EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.start))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.detail))) << text.toStdString();
    // The result text must not show the password, whether the login worked or not.
    EXPECT_FALSE(text.contains("dobre"));
  }
}

TEST(MqttMenu, EntryOpensToRightsTwoAndItsSettingsRestartThePublisher) {  // #19
  testing::StartedDesktop desktop;
  TFMain& main = desktop.main;
  const testing::TempHome& home = desktop.home;
  QAction* entry = main.Action("ActMqtt");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->text(), "Publikacja MQTT...");
  ASSERT_NE(main.Publisher(), nullptr);
  EXPECT_FALSE(main.Publisher()->Running()) << "publishing is off by default";
  desktop.ExpectOfferedFromRightsTwo(entry);

  // OK in the dialog stores the settings and starts publishing.
  Broker broker(home.Path("broker"), {});
  ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
  TMqttDlg& dialog = main.MqttDialog();
  // The timer can fire only once an event loop runs, which happens inside MqttSettings while the
  // dialog is open. It must therefore be queued before that call; the lambda then fills in the
  // fields and presses OK as a user would.
  QTimer::singleShot(0, &dialog, [&] {
    dialog.CB_Enabled->setChecked(true);
    dialog.SE_Port->setValue(broker.Port());
    dialog.ED_Station->setText("menu");
    // The broker has no password file, so the value matters only for how it is stored, checked at
    // the end.
    dialog.ED_Password->setText("bez-znaczenia");
    dialog.OKBtn->click();
  });
  main.MqttSettings();
  EXPECT_TRUE(main.Publisher()->Running());
  EXPECT_TRUE(PumpUntil([&] { return main.Publisher()->Connected(); }, 10000));
  TIniFile cfg(LibraryDir() + "Main.cfg");
  // The defaults passed here differ from the expected values, so a missing key fails the check
  // instead of hiding behind its default.
  EXPECT_TRUE(cfg.ReadBool("MQTT", "Enabled", false));
  EXPECT_EQ(cfg.ReadInteger("MQTT", "Port", 0), broker.Port());
  EXPECT_EQ(cfg.ReadString("MQTT", "Station", ""), "menu");
  // The password must not stand in the file as typed, yet LoadMqttSettings has to get it back from
  // the same file.
  EXPECT_FALSE(home.ReadFile("Library/Main.cfg").contains("bez-znaczenia"));
  EXPECT_EQ(LoadMqttSettings(cfg).Password, "bez-znaczenia");
}

}  // namespace
}  // namespace scopera
