/*
 * Loads the publishing settings from the configuration file, stores them again and checks topic
 * names. Loading repairs what it can: a bad port or QoS is replaced, and an empty station becomes
 * the host name. The password takes a separate path through the credential store in both
 * directions.
 */
#include "mqtt_settings.h"

#include <QHostInfo>

#include "platform/credential_store.h"
#include "platform/ini_file.h"

namespace scopera {

namespace {
const QString kSection = "MQTT";
}  // namespace

QString TMqttSettings::TopicBase() const {
  return Prefix + "/" + (Station.isEmpty() ? DefaultStationName() : Station);
}

bool TMqttSettings::ValidTopicPart(const QString& part) {
  // MQTT keeps '+' and '#' for subscription filters and allows no null character in a topic.
  if (part.isEmpty() || part.contains('+') || part.contains('#') || part.contains(QChar(0)))
    return false;
  // Splitting yields an empty level for "/a", "a/" and "a//b", which all fail; "a/b" passes.
  for (const QString& level : part.split('/'))
    if (level.isEmpty()) return false;
  return true;
}

bool TMqttSettings::operator==(const TMqttSettings& o) const {
  // A field added to the settings must be added here too, or a change to it goes unnoticed.
  return Enabled == o.Enabled && Host == o.Host && Port == o.Port && Prefix == o.Prefix &&
         Station == o.Station && QoS == o.QoS && Tls == o.Tls && CaFile == o.CaFile &&
         User == o.User && Password == o.Password && RetryMinMs == o.RetryMinMs &&
         RetryMaxMs == o.RetryMaxMs && QueueCapacity == o.QueueCapacity;
}

QString DefaultStationName() {
  const QString name = QHostInfo::localHostName();
  return name.isEmpty() ? QString("scopera") : name;
}

TMqttSettings LoadMqttSettings(const TIniFile& cfg) {
  TMqttSettings s;
  s.Enabled = cfg.ReadBool(kSection, "Enabled", false);
  s.Host = cfg.ReadString(kSection, "Host", s.Host).trimmed();
  // Read before the port, whose default depends on it: with TLS on, a missing port or one such as
  // 70000 becomes kTlsPort.
  s.Tls = cfg.ReadBool(kSection, "Tls", false);
  s.Port = cfg.ReadInteger(kSection, "Port",
                           s.Tls ? TMqttSettings::kTlsPort : TMqttSettings::kPlainPort);
  if (s.Port < 1 || s.Port > 65535)
    s.Port = s.Tls ? TMqttSettings::kTlsPort : TMqttSettings::kPlainPort;
  s.Prefix = cfg.ReadString(kSection, "Prefix", s.Prefix).trimmed();
  s.Station = cfg.ReadString(kSection, "Station", QString()).trimmed();
  if (s.Station.isEmpty()) s.Station = DefaultStationName();
  // QoS 2 is not offered: its extra round trip buys nothing a historian needs over QoS 1.
  s.QoS = cfg.ReadInteger(kSection, "QoS", 1) == 0 ? 0 : 1;
  s.CaFile = cfg.ReadString(kSection, "CaFile", QString()).trimmed();
  s.User = cfg.ReadString(kSection, "User", QString()).trimmed();
  s.Password = TCredentialStore(kMqttCredentialKey).Read(kMqttPasswordName).value_or(QString());
  return s;
}

bool SaveMqttSettings(TIniFile& cfg, const TMqttSettings& s) {
  bool written = true;
  {
    const TIniFile::Batch batch(cfg);
    // Joined with &= and not &&, so that one failed write does not keep the later keys from being
    // written.
    written &= cfg.WriteBool(kSection, "Enabled", s.Enabled);
    written &= cfg.WriteString(kSection, "Host", s.Host);
    written &= cfg.WriteInteger(kSection, "Port", s.Port);
    written &= cfg.WriteString(kSection, "Prefix", s.Prefix);
    written &= cfg.WriteString(kSection, "Station", s.Station);
    written &= cfg.WriteInteger(kSection, "QoS", s.QoS);
    written &= cfg.WriteBool(kSection, "Tls", s.Tls);
    written &= cfg.WriteString(kSection, "CaFile", s.CaFile);
    written &= cfg.WriteString(kSection, "User", s.User);
  }
  written &= TCredentialStore(kMqttCredentialKey).Write(kMqttPasswordName, s.Password);
  return written;
}

}  // namespace scopera
