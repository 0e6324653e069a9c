#pragma once

#include <QString>

namespace scopera {

class TIniFile;

// Where and how the station publishes: Main.cfg section [MQTT]. The password is never in the
// file; it lives in the credential store under a key of its own.
struct TMqttSettings {
  static constexpr int kPlainPort = 1883;
  static constexpr int kTlsPort = 8883;

  bool Enabled = false;
  QString Host = "127.0.0.1";
  int Port = kPlainPort;
  QString Prefix = "scopera";
  QString Station;  // the machine's host name when empty
  int QoS = 1;      // 0 or 1
  bool Tls = false;
  QString CaFile;  // empty with TLS: the system's certificate authorities
  QString User;
  QString Password;  // from the credential store, never written to Main.cfg

  // How long the publisher waits between two connection attempts: from the shortest, doubling
  // after each failure, up to the longest. Not settings of the file; tests shorten them.
  int RetryMinMs = 1000;
  int RetryMaxMs = 60000;
  // Messages waiting for the broker; beyond it the oldest samples go first.
  int QueueCapacity = 10000;

  // "scopera/hala-3": Prefix/Station, the start of every topic.
  QString TopicBase() const;
  // A prefix or station name is one or more topic levels: no wildcards, no empty level.
  static bool ValidTopicPart(const QString& part);
  bool operator==(const TMqttSettings& other) const;
  bool operator!=(const TMqttSettings& other) const { return !(*this == other); }
};

// The machine's host name, the default station name.
QString DefaultStationName();

// The credential store's key and name of the broker's password.
constexpr const char* kMqttCredentialKey = "SOFTWARE\\KVR Scopera\\MQTT";
constexpr const char* kMqttPasswordName = "MQTTPassword";  // also its name in the keyring

TMqttSettings LoadMqttSettings(const TIniFile& mainCfg);
// Writes the keys of [MQTT] and the password; false when either could not be stored.
bool SaveMqttSettings(TIniFile& mainCfg, const TMqttSettings& settings);

}  // namespace scopera
