#pragma once

#include <QString>

#include <optional>

namespace scopera {

// Secrets the station remembers (the automatic login's "SU" and "SP"), under the registry
// store's key SOFTWARE\KVR Scopera\PROD, or under a key of their own (the MQTT broker's
// password), so that forgetting the one leaves the other. Each is kept in the desktop's keyring
// where one answers, otherwise sealed (libsodium secretbox) with a random key in a file only
// this user can read; the registry value only says which. A value written by older versions,
// the bare B64 text of the secret, is still read.
class TCredentialStore {
 public:
  static constexpr const char* kAutoLoginKey = "SOFTWARE\\KVR Scopera\\PROD";

  explicit TCredentialStore(QString registryKey = kAutoLoginKey);

  bool Write(const QString& name, const QString& secret);
  std::optional<QString> Read(const QString& name);

  // The same protection for a secret kept in a file of its own (com.cfg): Seal gives the text to
  // store in place of the secret, Unseal reads it back (also an older bare B64 text). `name`
  // tells keyring entries apart. Forget drops the keyring entry behind a stored text.
  std::optional<QString> Seal(const QString& name, const QString& secret);
  std::optional<QString> Unseal(const QString& name, const QString& stored);
  void Forget(const QString& name, const QString& stored);
  // A text written by older versions: the secret in B64 only, to be sealed once read.
  static bool IsLegacy(const QString& stored);
  // Forgets every remembered secret: the keyring entries and the whole key.
  void RemoveAll();

  // The key file: SCOPERA_KEY_FILE, or scopera/credential.key in the user's config location.
  static QString KeyFilePath();

 private:
  bool UseKeyring() const;
  bool KeyringWrite(const QString& name, const QString& secret);
  std::optional<QString> KeyringRead(const QString& name);
  void KeyringDelete(const QString& name);
  bool LoadKey(bool create);

  QString registryKey_;
  QByteArray key_;
};

}  // namespace scopera
