#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "notify/notify_event.h"

namespace scopera {

class TIniFile;

enum class TChannelKind { Mail, Sms, Hook };
enum class TSmtpSecurity { StartTls, Tls, None };

// One person or service on duty: where the messages go, which kinds of event they get and which
// groups of the device tree they cover.
struct TNotifyRecipient {
  int Id = 0;  // stable while the recipient exists: the queue and its token's name use it
  QString Name;
  TChannelKind Channel = TChannelKind::Mail;
  // E-mail: one or more addresses separated by commas; SMS: the phone number; hook: the URL.
  QString Address;
  int Events = ecAll;  // TEventClass bits
  // Group paths of the tree ("Hala/Piętro 1"); a device in one of them or below is covered.
  // Empty: every device. Link and station events go to every recipient who wants their kind.
  QStringList Groups;
  bool HookPlain = false;  // the hook gets the text as its body and the title in a header (ntfy)
  QString HookToken;       // bearer token; from the credential store

  bool Covers(const QString& group) const;
  // "Jan Kowalski (e-mail jan@firma.pl)": the name, or the address alone, for the logs. A hook's
  // URL shows only its scheme and host: the rest may be a secret (Slack's hook URLs are).
  QString Label() const;
  bool operator==(const TNotifyRecipient& other) const;
  bool operator!=(const TNotifyRecipient& other) const { return !(*this == other); }
};

struct TSmtpSettings {
  static constexpr int kSubmissionPort = 587;
  static constexpr int kTlsPort = 465;
  static constexpr int kPlainPort = 25;

  QString Host;
  int Port = kSubmissionPort;
  TSmtpSecurity Security = TSmtpSecurity::StartTls;
  QString User;      // empty: no AUTH
  QString Password;  // from the credential store
  QString From;      // the sender's address
  bool operator==(const TSmtpSettings& other) const;
};

struct TModemSettings {
  QString Port;  // a device path ("/dev/ttyUSB2") or a port number of ports.map ("COM5")
  int Baud = 115200;
  QString Pin;  // from the credential store; empty when the SIM asks none
  bool operator==(const TModemSettings& other) const;
};

// Main.cfg section [Notify], with the secrets in the credential store.
struct TNotifySettings {
  bool Enabled = false;
  QString Station;                  // named in every message; the machine's host name when empty
  int SilentMs = 5 * 60 * 1000;     // a device or the link silent this long is reported
  int BurstMs = 30 * 1000;          // events this close for one recipient go in one message ...
  int BurstMaxMs = 10 * 60 * 1000;  // ... whose first waits no longer than this
  int FoldMs = 10 * 60 * 1000;      // a device is reported to a recipient at most once in this time
  int RetryFirstMs = 30 * 1000;     // the first pause after a failed send; it doubles ...
  int RetryMaxMs = 15 * 60 * 1000;  // ... up to this
  qint64 KeepMs = 24LL * 3600 * 1000;  // a message not sent by then is dropped
  QString CaFile;  // the CA of the mail server and of https hooks; empty: the system's
  TSmtpSettings Smtp;
  TModemSettings Modem;
  std::vector<TNotifyRecipient> Recipients;

  QString StationName() const;
  const TNotifyRecipient* Recipient(int id) const;
  int NextRecipientId() const;
  bool operator==(const TNotifySettings& other) const;
  bool operator!=(const TNotifySettings& other) const { return !(*this == other); }
};

// The credential store's key of the notifications' secrets.
constexpr const char* kNotifyCredentialKey = "SOFTWARE\\KVR Scopera\\Notify";

TNotifySettings LoadNotifySettings(const TIniFile& mainCfg);
// Writes the section and the secrets; false when any could not be stored. Tokens of recipients
// that are gone are forgotten.
bool SaveNotifySettings(TIniFile& mainCfg, const TNotifySettings& settings);

// Checks of what goes into a command line, a header or an address. Each returns an empty text
// when the value is fine, otherwise why not, in Polish, for the dialog and the log.
QString MailAddressProblem(const QString& list);  // one or more, separated by commas
QStringList MailAddresses(const QString& list);
QString PhoneProblem(const QString& number);
QString NormalizedPhone(const QString& number);  // without blanks, dashes and brackets
QString HookUrlProblem(const QString& url);
QString TokenProblem(const QString& token);
QString PinProblem(const QString& pin);
QString RecipientProblem(const TNotifyRecipient& recipient);
// "https://hooks.example.com/…": what a log may show of a URL.
QString RedactedUrl(const QString& url);

QString ChannelName(TChannelKind channel);  // "e-mail", "SMS", "hook"
// "alarmy, brak odpowiedzi" ("wszystkie" for every kind), for the dialog's list and the journal.
QString EventClassNames(int events);

// What changed between two settings, for the operator journal; secrets only as "changed".
QString DescribeChanges(const TNotifySettings& before, const TNotifySettings& after);

}  // namespace scopera
