#include "communication_port.h"

#include <zlib.h>

#include "platform/b64.h"
#include "platform/credential_store.h"
#include "platform/ini_file.h"
#include "platform/program_folder.h"
#include "platform/text_codec.h"

namespace scopera {

namespace {
constexpr int kGatewayKind = 2;

int ReadIndex(const TIniFile& file, const QString& section, const QString& key, int current,
              int last) {
  const int value = file.ReadInteger(section, key, current);
  return value >= 0 && value <= last ? value : current;
}
}  // namespace

int BaudOfRateIndex(int rateIndex) {
  switch (rateIndex) {
    case 0:
      return 2400;
    case 1:
      return 4800;
    default:
      return 9600;
  }
}

int RateIndexOfBaud(int baud) {
  switch (baud) {
    case 2400:
      return 0;
    case 4800:
      return 1;
    case 9600:
      return 2;
    default:
      return -1;
  }
}

TComConfig::TComConfig(TIniFile& file, TCredentialStore& credentials)
    : file_(file), credentials_(credentials) {}

QString TComConfig::DefaultPath() {
  return LibraryDir() + "com.cfg";
}

QString TComConfig::SectionOf(const QString& name) {
  if (FromCp1250(ToCp1250(name)) == name) return name;
  const auto fits = [](const QString& text) { return FromCp1250(ToCp1250(text)) == text; };
  // A letter the code page lacks loses its mark (ñ is n); what has no letter there becomes "_".
  QString section;
  for (const QChar c : name) {
    if (fits(QString(c))) {
      section += c;
      continue;
    }
    QString base;
    for (const QChar part : QString(c).normalized(QString::NormalizationForm_D))
      if (part.category() != QChar::Mark_NonSpacing) base += part;
    section += !base.isEmpty() && fits(base) ? base : QString("_");
  }
  // Two names that come out alike must not share their settings.
  const QByteArray utf8 = name.toUtf8();
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(utf8.constData()), uInt(utf8.size()));
  return section + QString(" #%1").arg(uint32_t(crc), 8, 16, QChar('0')).toUpper();
}

QString TComConfig::KeyringName(const QString& section) {
  return "com.cfg " + section;
}

void TComConfig::LoadPort(TCommunicationPort& port) {
  const QString section = SectionOf(port.Name);
  if (port.PortKind != kGatewayKind) {
    // A missing section gives 9600 baud, 8 data bits, no parity, one stop bit.
    port.RateIndex = ReadIndex(file_, section, "Rate", 2, 2);
    port.SizeIndex = ReadIndex(file_, section, "Size", 7, 7);
    port.Parity = ReadIndex(file_, section, "Parity", 0, 4);
    port.StopBits = ReadIndex(file_, section, "Bits", 0, 2);
    return;
  }
  port.Host = file_.ReadString(section, "Host", port.Host);
  const int tcpPort = file_.ReadInteger(section, "Port", port.PortNo);
  if (tcpPort > 0 && tcpPort <= 65535) port.PortNo = tcpPort;
  if (file_.ValueExists(section, "User"))
    port.User = FromB64(file_.ReadString(section, "User", ""));
  port.SavePassword = file_.ValueExists(section, "Pswd");
  port.PasswordUnreadable = false;
  if (!port.SavePassword) return;
  const QString stored = file_.ReadString(section, "Pswd", QString());
  const std::optional<QString> password = credentials_.Unseal(KeyringName(section), stored);
  if (!password) {
    // The keyring did not answer, the key file is gone, or another user's key sealed it.
    port.Password.clear();
    port.PasswordUnreadable = true;
    return;
  }
  port.Password = *password;
  if (TCredentialStore::IsLegacy(stored)) SavePort(port);
}

bool TComConfig::SavePort(const TCommunicationPort& port) {
  if (port.Name.isEmpty()) return false;
  const QString section = SectionOf(port.Name);
  const TIniFile::Batch batch(file_);
  bool ok = true;
  if (port.PortKind != kGatewayKind) {
    ok = file_.WriteInteger(section, "Rate", port.RateIndex) && ok;
    ok = file_.WriteInteger(section, "Size", port.SizeIndex) && ok;
    ok = file_.WriteInteger(section, "Parity", port.Parity) && ok;
    ok = file_.WriteInteger(section, "Bits", port.StopBits) && ok;
    return ok;
  }
  ok = file_.WriteString(section, "Host", port.Host) && ok;
  ok = file_.WriteInteger(section, "Port", port.PortNo) && ok;
  ok = file_.WriteString(section, "User", B64(port.User)) && ok;
  const QString keyring = KeyringName(section);
  const QString before = file_.ReadString(section, "Pswd", QString());
  if (port.SavePassword && port.PasswordUnreadable) {
    // Nothing to seal: an empty password must not take the place of the one stored.
  } else if (port.SavePassword) {
    const std::optional<QString> sealed = credentials_.Seal(keyring, port.Password);
    // Without a way to seal it, the password is not stored at all rather than in the clear.
    ok = sealed ? file_.WriteString(section, "Pswd", *sealed) && ok : false;
  } else {
    credentials_.Forget(keyring, before);
    if (file_.ValueExists(section, "Pswd")) ok = file_.DeleteKey(section, "Pswd") && ok;
  }
  return ok;
}

}  // namespace scopera
