// com.cfg: the settings of each way to reach the controllers, the gateway's password sealed.

#include <gtest/gtest.h>

#include <QFile>

#include "commsetup/communication_port.h"
#include "platform/b64.h"
#include "platform/credential_store.h"
#include "platform/ini_file.h"
#include "support/temp_home.h"
#include "support/test_text.h"

namespace scopera {
namespace {

class ComConfig : public ::testing::Test {
 protected:
  TCommunicationPort Serial(const QString& name) {
    TCommunicationPort port;
    port.Name = name;
    port.PortKind = 0;
    return port;
  }
  TCommunicationPort Gateway() {
    TCommunicationPort port;
    port.Name = "ethernet";
    port.PortKind = 2;
    port.PortNo = 80;
    port.Host = QString::fromUtf8("nie określony");
    return port;
  }

  testing::TempHome home;
  TIniFile file{TComConfig::DefaultPath()};
  TCredentialStore credentials;
  TComConfig config{file, credentials};
};

TEST_F(ComConfig, PortWithoutSectionIs9600EightNoneOne) {  // #16
  TCommunicationPort port = Serial("COM3");
  port.RateIndex = 0;  // whatever the entry held before
  port.SizeIndex = 4;
  port.Parity = 2;
  port.StopBits = 2;
  config.LoadPort(port);
  EXPECT_EQ(BaudOfRateIndex(port.RateIndex), 9600);
  EXPECT_EQ(port.SizeIndex + 1, 8);
  EXPECT_EQ(port.Parity, 0) << "none";
  EXPECT_EQ(port.StopBits, 0) << "one";
}

TEST_F(ComConfig, SerialSettingsComeBackAndDamagedValuesAreIgnored) {  // #16
  TCommunicationPort port = Serial("COM2");
  port.RateIndex = 1;
  port.SizeIndex = 6;
  port.Parity = 2;
  port.StopBits = 1;
  ASSERT_TRUE(config.SavePort(port));
  EXPECT_EQ(home.ReadFile("Library/com.cfg"),
            QByteArray("[COM2]\r\nRate=1\r\nSize=6\r\nParity=2\r\nBits=1\r\n"));
  TCommunicationPort back = Serial("COM2");
  config.LoadPort(back);
  EXPECT_EQ(back.RateIndex, 1);
  EXPECT_EQ(back.SizeIndex, 6);
  EXPECT_EQ(back.Parity, 2);
  EXPECT_EQ(back.StopBits, 1);

  // Values no combo holds would leave the panel without a line: they read as the default.
  home.WriteFile("Library/com.cfg", "[COM2]\r\nRate=9\r\nSize=-1\r\nParity=5\r\nBits=x\r\n");
  TCommunicationPort damaged = Serial("COM2");
  config.LoadPort(damaged);
  EXPECT_EQ(damaged.RateIndex, 2);
  EXPECT_EQ(damaged.SizeIndex, 7);
  EXPECT_EQ(damaged.Parity, 0);
  EXPECT_EQ(damaged.StopBits, 0);
}

TEST_F(ComConfig, GatewayPasswordIsSealedAndOnlyKeptWhenAskedFor) {  // #16
  TCommunicationPort port = Gateway();
  port.Host = "10.0.0.7";
  port.PortNo = 5020;
  port.User = QString::fromUtf8("serwis");
  port.Password = QString::fromUtf8("Tajne-hasło");
  port.SavePassword = true;
  ASSERT_TRUE(config.SavePort(port));
  const QByteArray text = home.ReadFile("Library/com.cfg");
  EXPECT_TRUE(text.contains("Host=10.0.0.7\r\n"));
  EXPECT_TRUE(text.contains("Port=5020\r\n"));
  EXPECT_TRUE(text.contains("User=c2Vyd2lz\r\n")) << "the login as B64 text";
  EXPECT_TRUE(text.contains("Pswd=S:"));
  EXPECT_FALSE(text.contains("Tajne")) << "never in the clear";
  EXPECT_FALSE(text.contains(B64(port.Password).toLatin1())) << "nor in B64 only";

  TCommunicationPort back = Gateway();
  config.LoadPort(back);
  EXPECT_EQ(back.Host, "10.0.0.7");
  EXPECT_EQ(back.PortNo, 5020);
  EXPECT_EQ(back.User, "serwis");
  EXPECT_EQ(back.Password, QString::fromUtf8("Tajne-hasło"));
  EXPECT_TRUE(back.SavePassword) << "a stored password sets the option";

  back.SavePassword = false;
  ASSERT_TRUE(config.SavePort(back));
  EXPECT_FALSE(home.ReadFile("Library/com.cfg").contains("Pswd"));
  TCommunicationPort forgotten = Gateway();
  config.LoadPort(forgotten);
  EXPECT_FALSE(forgotten.SavePassword);
  EXPECT_TRUE(forgotten.Password.isEmpty());
}

TEST_F(ComConfig, OlderB64PasswordIsReadAndSealedAtOnce) {  // #16
  home.WriteFile("Library/com.cfg", "[ethernet]\r\nHost=gw\r\nPort=80\r\nUser=YQ\r\nPswd=" +
                                        B64("stare").toLatin1() + "\r\n");
  TCommunicationPort port = Gateway();
  config.LoadPort(port);
  EXPECT_EQ(port.Password, "stare");
  EXPECT_EQ(port.User, "a");
  const QByteArray text = home.ReadFile("Library/com.cfg");
  EXPECT_TRUE(text.contains("Pswd=S:")) << text.constData();
  EXPECT_FALSE(text.contains(B64("stare").toLatin1()));
  TCommunicationPort again = Gateway();
  config.LoadPort(again);
  EXPECT_EQ(again.Password, "stare");
}

// The key file is gone (or the keyring does not answer): the password cannot be read back. The
// entry says so, and closing the dialog keeps the stored secret until a new one is typed.
TEST_F(ComConfig, AnUnreadablePasswordKeepsItsStoredSecret) {  // #24
  TCommunicationPort port = Gateway();
  port.Password = "tajne";
  port.SavePassword = true;
  ASSERT_TRUE(config.SavePort(port));
  const QString stored = file.ReadString("ethernet", "Pswd", "");
  ASSERT_TRUE(stored.startsWith("S:"));
  ASSERT_TRUE(QFile::remove(TCredentialStore::KeyFilePath()));

  TCredentialStore keyless;  // a later run: nothing of the key in memory
  TComConfig later(file, keyless);
  TCommunicationPort loaded = Gateway();
  later.LoadPort(loaded);
  EXPECT_TRUE(loaded.SavePassword);
  EXPECT_TRUE(loaded.PasswordUnreadable);
  EXPECT_TRUE(loaded.Password.isEmpty());
  ASSERT_TRUE(later.SavePort(loaded));  // the dialog closes
  EXPECT_EQ(file.ReadString("ethernet", "Pswd", ""), stored) << "not overwritten by an empty one";

  // A new password typed by the operator takes its place.
  loaded.Password = "nowe";
  loaded.PasswordUnreadable = false;
  ASSERT_TRUE(later.SavePort(loaded));
  EXPECT_NE(file.ReadString("ethernet", "Pswd", ""), stored);
  TCommunicationPort again = Gateway();
  later.LoadPort(again);
  EXPECT_FALSE(again.PasswordUnreadable);
  EXPECT_EQ(again.Password, "nowe");
}

// com.cfg is code page 1250: a modem's name from ports.map with letters outside it is kept under
// a section that reads back, and two such names do not share one.
TEST_F(ComConfig, ANameOutsideCodePage1250KeepsItsSettingsAcrossARestart) {  // #24
  const QString names[] = {QString::fromUtf8("Модем USB"), QString::fromUtf8("Módem Señal"),
                           QString::fromUtf8("Модем GSM")};
  int rate = 0;
  for (const QString& name : names) {
    TCommunicationPort port = Serial(name);
    port.PortKind = 1;
    port.RateIndex = rate++;
    ASSERT_TRUE(config.SavePort(port));
  }
  TIniFile reread(TComConfig::DefaultPath());  // the next start reads the file anew
  TComConfig next(reread, credentials);
  rate = 0;
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    TCommunicationPort port = Serial(name);
    port.PortKind = 1;
    port.RateIndex = 2;
    next.LoadPort(port);
    EXPECT_EQ(port.RateIndex, rate++);
    EXPECT_FALSE(reread.ReadSections().contains(QString()));
  }
  EXPECT_NE(TComConfig::SectionOf(names[0]), TComConfig::SectionOf(names[2]));
  EXPECT_TRUE(TComConfig::SectionOf(names[1]).startsWith(QString::fromUtf8("Módem Senal #")));
  EXPECT_TRUE(TComConfig::SectionOf(names[0]).startsWith("_____ USB #"));
  EXPECT_EQ(TComConfig::SectionOf(QString::fromUtf8("Modem Zażółć")),
            QString::fromUtf8("Modem Zażółć"))
      << "a name the code page holds is its own section, as it always was";
}

TEST_F(ComConfig, GatewayWithoutSectionKeepsItsDefaults) {  // #16
  TCommunicationPort port = Gateway();
  config.LoadPort(port);
  EXPECT_EQ(port.Host, QString::fromUtf8("nie określony"));
  EXPECT_EQ(port.PortNo, 80);
  // A port number beyond TCP's keeps the one before.
  home.WriteFile("Library/com.cfg", "[ethernet]\r\nPort=70000\r\n");
  config.LoadPort(port);
  EXPECT_EQ(port.PortNo, 80);
}

}  // namespace
}  // namespace scopera
