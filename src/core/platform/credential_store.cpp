/*
 * Keeps named secrets behind values under one registry key. The value's beginning tells where the
 * secret is: a mark for the desktop's keyring, a mark with the encrypted text after it, or no mark
 * for the old plain Base64. Write passes the secret through Seal and stores the value it gives;
 * Read fetches the value, passes it to Unseal and rewrites an old one. The encryption key comes
 * from a file when first needed and then stays in key_.
 */
#include "credential_store.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <utility>

#include <qt6keychain/keychain.h>
#include <sodium.h>

#include "platform/b64.h"
#include "platform/registry_store.h"

namespace scopera {

namespace {
const QString kService = "KVR Scopera";
const QString kInKeyring = "K:";  // the secret is in the desktop's keyring
const QString kSealed = "S:";     // B64 of nonce and secretbox follows
constexpr int kKeyringWaitMs = 5000;

// Runs a keyring job to its end; a keyring that does not answer counts as none.
bool Finish(QKeychain::Job& job) {
  // The job reports by signal, so a local event loop makes the call wait. Other events of this
  // thread are still handled meanwhile.
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(kKeyringWaitMs, &loop, &QEventLoop::quit);
  // The job is a local variable of the caller, so it must not delete itself.
  job.setAutoDelete(false);
  job.start();
  loop.exec();
  return job.error() == QKeychain::NoError;
}
}  // namespace

TCredentialStore::TCredentialStore(QString registryKey) : registryKey_(std::move(registryKey)) {
  // A repeated call returns 1, which is fine; only a negative result is a failure.
  if (sodium_init() < 0) qWarning("libsodium could not be initialised");
}

QString TCredentialStore::KeyFilePath() {
  const QString path = qEnvironmentVariable("SCOPERA_KEY_FILE");
  if (!path.isEmpty()) return path;
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         "/scopera/credential.key";
}

// SCOPERA_KEYRING=off keeps tests and headless installations off the desktop's keyring.
bool TCredentialStore::UseKeyring() const {
  // Only "off", in any letter case, turns the keyring off; an unset variable leaves it on.
  return qEnvironmentVariable("SCOPERA_KEYRING").compare("off", Qt::CaseInsensitive) != 0;
}

bool TCredentialStore::KeyringWrite(const QString& name, const QString& secret) {
  QKeychain::WritePasswordJob job(kService);
  job.setKey(name);
  job.setTextData(secret);
  return Finish(job);
}

std::optional<QString> TCredentialStore::KeyringRead(const QString& name) {
  QKeychain::ReadPasswordJob job(kService);
  job.setKey(name);
  if (!Finish(job)) return std::nullopt;
  return job.textData();
}

void TCredentialStore::KeyringDelete(const QString& name) {
  QKeychain::DeletePasswordJob job(kService);
  job.setKey(name);
  Finish(job);
}

bool TCredentialStore::LoadKey(bool create) {
  // Once loaded, the key is used from memory and the file is not read again.
  if (key_.size() == crypto_secretbox_KEYBYTES) return true;
  const QString path = KeyFilePath();
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    key_ = file.read(crypto_secretbox_KEYBYTES);
    // A file shorter than the key counts as no key: reading a secret gives up, sealing goes on and
    // replaces the file.
    if (key_.size() == crypto_secretbox_KEYBYTES) return true;
    key_.clear();
    file.close();
    if (!create) return false;
  }
  // Reading never makes a key, since a new one could not open anything sealed before.
  if (!create) return false;
  QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
  crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(key.data()));
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile out(path);
  // The permissions are narrowed to the owner before the key is written, so its bytes never lie in
  // a file with wider ones.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      out.write(key) != key.size())
    return false;
  key_ = key;
  return true;
}

std::optional<QString> TCredentialStore::Seal(const QString& name, const QString& secret) {
  // The keyring is the first choice. When it is off or fails, the secret is encrypted with the
  // file's key instead.
  if (UseKeyring() && KeyringWrite(name, secret)) return kInKeyring;
  if (!LoadKey(true)) return std::nullopt;
  const QByteArray plain = secret.toUtf8();
  // Laid out as nonce, authentication tag, text: 24 + 16 bytes and the secret, so 5 bytes of text
  // make 45.
  QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(),
                    Qt::Uninitialized);
  auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
  // Each sealing draws a new nonce, because one must not serve twice with the same key. It is no
  // secret and travels in front of the text.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.constData()),
                        size_t(plain.size()), nonce,
                        reinterpret_cast<const unsigned char*>(key_.constData()));
  return kSealed + B64Bytes(sealed);
}

bool TCredentialStore::IsLegacy(const QString& stored) {
  // Base64 has no colon, so an old value cannot be mistaken for a marked one.
  return stored != kInKeyring && !stored.startsWith(kSealed);
}

std::optional<QString> TCredentialStore::Unseal(const QString& name, const QString& stored) {
  // With the keyring turned off, a secret kept there cannot be read, though its mark stays in the
  // registry.
  if (stored == kInKeyring) return UseKeyring() ? KeyringRead(name) : std::nullopt;
  if (IsLegacy(stored)) return FromB64(stored);
  const QByteArray sealed = BytesFromB64(stored.mid(kSealed.size()));
  const int overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  // The length check keeps the size below from going negative; exactly 40 bytes is a sealed empty
  // secret.
  if (sealed.size() < overhead || !LoadKey(false)) return std::nullopt;
  QByteArray plain(sealed.size() - overhead, Qt::Uninitialized);
  const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                 nonce + crypto_secretbox_NONCEBYTES,
                                 size_t(sealed.size() - crypto_secretbox_NONCEBYTES), nonce,
                                 reinterpret_cast<const unsigned char*>(key_.constData())) != 0)
    return std::nullopt;  // another user's key, or a damaged value
  return QString::fromUtf8(plain);
}

void TCredentialStore::Forget(const QString& name, const QString& stored) {
  // Only a secret in the keyring has anything outside its registry value to remove.
  if (stored == kInKeyring && UseKeyring()) KeyringDelete(name);
}

bool TCredentialStore::Write(const QString& name, const QString& secret) {
  const std::optional<QString> stored = Seal(name, secret);
  return stored && TRegistryStore().WriteString(registryKey_, name, *stored);
}

std::optional<QString> TCredentialStore::Read(const QString& name) {
  TRegistryStore registry;
  if (!registry.ValueExists(registryKey_, name)) return std::nullopt;
  const QString stored = registry.ReadString(registryKey_, name);
  const std::optional<QString> secret = Unseal(name, stored);
  // Written by an older version, in B64 only: sealed as soon as it has been read.
  if (secret && IsLegacy(stored)) Write(name, *secret);
  // Returned even when the new sealing failed; if Seal gave nothing, the old value stays and the
  // next Read tries again.
  return secret;
}

void TCredentialStore::RemoveAll() {
  TRegistryStore registry;
  // The marks are the only record of which names are in the keyring, so its entries must go before
  // the registry key does.
  for (const QString& name : registry.ValueNames(registryKey_))
    if (registry.ReadString(registryKey_, name) == kInKeyring && UseKeyring()) KeyringDelete(name);
  registry.DeleteKey(registryKey_);
}

}  // namespace scopera
