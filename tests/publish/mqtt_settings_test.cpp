/*
 * Moves broker settings between the [MQTT] section of Main.cfg, a TMqttSettings value and the
 * credential store, and checks what arrives at each end. A test that touches the file opens a
 * TempHome first, because LibraryDir() then leads into it: text written there as Library/Main.cfg
 * is what LoadMqttSettings reads. Saving splits the settings, the password to the store and the
 * rest to the file, and loading joins them again.
 */
#include "publish/mqtt_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/credential_store.h"
#include "platform/ini_file.h"
#include "platform/program_folder.h"
#include "support/temp_home.h"

namespace scopera {
namespace {

QString HostName() {
  // Zeroed, and one byte longer than gethostname is told, so a name that is cut still ends in a
  // zero.
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  return QString::fromLocal8Bit(name);
}

TEST(MqttSettings, DefaultsOfAnEmptyFile) {  // #19
  testing::TempHome home;
  TIniFile cfg(LibraryDir() + "Main.cfg");
  const TMqttSettings s = LoadMqttSettings(cfg);
  EXPECT_FALSE(s.Enabled);
  EXPECT_EQ(s.Host, "127.0.0.1");
  EXPECT_EQ(s.Port, 1883);
  EXPECT_EQ(s.Prefix, "scopera");
  EXPECT_EQ(s.Station, HostName());
  EXPECT_EQ(s.QoS, 1);
  EXPECT_FALSE(s.Tls);
  EXPECT_EQ(s.CaFile, "");
  EXPECT_EQ(s.User, "");
  EXPECT_EQ(s.Password, "");
  EXPECT_EQ(s.QueueCapacity, 10000);
  EXPECT_EQ(s.TopicBase(), "scopera/" + HostName());
}

TEST(MqttSettings, ValuesOfTheFile) {  // #19
  struct Case {
    const char* name;
    const char* text;
    int port;
    int qos;
    bool tls;
  };
  // Tls=1 alone moves the port from 1883 to 8883, but Port=9000 beside it wins. 70000 is above
  // 65535, the highest TCP port, so it falls back to 1883.
  const Case cases[] = {
      {"TLS without a port takes 8883", "[MQTT]\r\nTls=1\r\n", 8883, 1, true},
      {"a port of its own stays", "[MQTT]\r\nTls=1\r\nPort=9000\r\n", 9000, 1, true},
      {"a port out of range is the default", "[MQTT]\r\nPort=70000\r\n", 1883, 1, false},
      {"QoS 0", "[MQTT]\r\nQoS=0\r\n", 1883, 0, false},
      {"QoS 2 is not offered: 1", "[MQTT]\r\nQoS=2\r\n", 1883, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new home for each row keeps the keys of one row out of the next.
    testing::TempHome home;
    home.WriteFile("Library/Main.cfg", c.text);
    TIniFile cfg(LibraryDir() + "Main.cfg");
    const TMqttSettings s = LoadMqttSettings(cfg);
    EXPECT_EQ(s.Port, c.port);
    EXPECT_EQ(s.QoS, c.qos);
    EXPECT_EQ(s.Tls, c.tls);
  }
}

TEST(MqttSettings, PasswordLivesInTheCredentialStoreNeverInTheFile) {  // #19
  testing::TempHome home;
  TIniFile cfg(LibraryDir() + "Main.cfg");
  TMqttSettings s;
  s.Enabled = true;
  s.Host = "broker.example";
  s.Port = 8883;
  s.Tls = true;
  s.CaFile = "/etc/scopera/ca.crt";
  s.User = "hala3";
  s.Password = "Zazolc-Gesla-Jazn-42";
  s.Prefix = "firma";
  s.Station = "hala-3";
  s.QoS = 0;
  ASSERT_TRUE(SaveMqttSettings(cfg, s));

  const QByteArray file = home.ReadFile("Library/Main.cfg");
  EXPECT_TRUE(file.contains("[MQTT]\r\n")) << file.constData();
  for (const char* line :
       {"Enabled=1", "Host=broker.example", "Port=8883", "Prefix=firma", "Station=hala-3", "QoS=0",
        "Tls=1", "CaFile=/etc/scopera/ca.crt", "User=hala3"})
    EXPECT_TRUE(file.contains(line)) << line;
  EXPECT_FALSE(file.contains("Zazolc")) << "the password is not in Main.cfg";
  EXPECT_FALSE(home.ReadFile("registry/registry.ini").contains("Zazolc"))
      << "the registry store holds it sealed";

  // A second TIniFile, so the values come back through a fresh object and not the one that wrote
  // them.
  TIniFile again(LibraryDir() + "Main.cfg");
  const TMqttSettings read = LoadMqttSettings(again);
  TMqttSettings expected = s;
  EXPECT_EQ(read, expected);
  EXPECT_EQ(TCredentialStore(kMqttCredentialKey).Read(kMqttPasswordName).value_or(""),
            "Zazolc-Gesla-Jazn-42");
}

TEST(MqttSettings, ForgettingTheAutomaticLoginKeepsTheBrokersPassword) {  // #19
  testing::TempHome home;
  TIniFile cfg(LibraryDir() + "Main.cfg");
  TMqttSettings s;
  s.Password = "tajne";
  ASSERT_TRUE(SaveMqttSettings(cfg, s));
  TCredentialStore login;  // the automatic login's store
  ASSERT_TRUE(login.Write("SP", "haslo"));
  // Has to clear "SP" without reaching the entry kept under kMqttCredentialKey; the two
  // expectations below check one half each.
  login.RemoveAll();
  EXPECT_FALSE(login.Read("SP").has_value());
  EXPECT_EQ(LoadMqttSettings(cfg).Password, "tajne");
}

TEST(MqttSettings, TopicParts) {  // #19
  struct Case {
    const char* part;
    bool valid;
  };
  // An inner slash and a space are allowed. Refused are empty text, the MQTT wildcards + and #,
  // and empty levels, which a leading, trailing or doubled slash makes.
  const Case cases[] = {
      {"scopera", true},  {"firma/oddzial", true}, {"", false},         {"a/+/b", false},
      {"#", false},       {"a//b", false},         {"/scopera", false}, {"hala 3", true},
      {"scopera/", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    EXPECT_EQ(TMqttSettings::ValidTopicPart(c.part), c.valid);
  }
}

}  // namespace
}  // namespace scopera
