/*
 * Loads and saves the notification settings, checks the values a user types and words the
 * differences between two sets of settings. Plain values live in one section of the ini file; the
 * mail password, the SIM PIN and the hook tokens go through the credential store, so loading and
 * saving each touch both places. The small helpers at the top translate enums and event bits to
 * the words in the file and back, and both directions must agree. A recipient's id ties things
 * together: it names the stored token and matches recipients when two settings are compared. The
 * checks return a message and change nothing; loading does not call them, so a loaded address may
 * still be unfit to send to.
 */
#include "notify/notify_settings.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <set>

#include "platform/credential_store.h"
#include "platform/ini_file.h"
#include "platform/registry_store.h"
#include "publish/mqtt_settings.h"

namespace scopera {

namespace {
const QString kSection = "Notify";
const QString kSmtpPasswordName = "NotifySmtpPassword";
const QString kSimPinName = "NotifySimPin";
const QString kTokenPrefix = "NotifyHookToken";

// Bounds the loop of LoadNotifySettings, whatever count a hand-edited file gives.
constexpr int kMaxRecipients = 100;

// Key is what the file holds, Name is what people read. Changing a Key makes EventsFromKey skip
// that word in existing files, so the recipient would lose that kind of event. The order here is
// the order of the words in EventsKey and EventClassNames.
const struct {
  TEventClass Class;
  const char* Key;
  const char* Name;
} kClasses[] = {
    {ecAlarm, "alarm", "alarmy"},
    {ecCleared, "clear", "koniec alarmu"},
    {ecSilent, "silent", "brak odpowiedzi"},
    {ecLink, "link", "łącze"},
    {ecStation, "station", "start i stop stacji"},
};

// Built from the id, not from the place in the list, so reordering recipients does not swap their
// tokens: id 7 gives "NotifyHookToken7". SaveNotifySettings reads the number back from behind the
// prefix.
QString TokenName(int id) {
  return kTokenPrefix + QString::number(id);
}

QString ChannelKey(TChannelKind channel) {
  switch (channel) {
    case TChannelKind::Sms:
      return "sms";
    case TChannelKind::Hook:
      return "hook";
    case TChannelKind::Mail:
      break;
  }
  return "mail";
}

// The reverse of ChannelKey, in any letter case. An unknown word reads as e-mail, the same as a
// missing key.
TChannelKind ChannelFromKey(const QString& key) {
  if (key.compare("sms", Qt::CaseInsensitive) == 0) return TChannelKind::Sms;
  if (key.compare("hook", Qt::CaseInsensitive) == 0) return TChannelKind::Hook;
  return TChannelKind::Mail;
}

QString SecurityKey(TSmtpSecurity security) {
  switch (security) {
    case TSmtpSecurity::Tls:
      return "tls";
    case TSmtpSecurity::None:
      return "none";
    case TSmtpSecurity::StartTls:
      break;
  }
  return "starttls";
}

// An unknown or misspelt word gives StartTls; only "none" itself selects a connection without
// encryption.
TSmtpSecurity SecurityFromKey(const QString& key) {
  if (key.compare("tls", Qt::CaseInsensitive) == 0) return TSmtpSecurity::Tls;
  if (key.compare("none", Qt::CaseInsensitive) == 0) return TSmtpSecurity::None;
  return TSmtpSecurity::StartTls;
}

// No bits give an empty text, which EventsFromKey turns back into 0.
QString EventsKey(int events) {
  QStringList keys;
  for (const auto& c : kClasses)
    if (events & c.Class) keys << c.Key;
  return keys.join(',');
}

// Words may come in any order, case and spacing, and unknown ones are skipped: "link, ALARM, x"
// gives ecLink and ecAlarm. A text without a known word gives 0, a recipient who wants no kind of
// event.
int EventsFromKey(const QString& text) {
  int events = 0;
  for (const QString& word : text.split(',', Qt::SkipEmptyParts))
    for (const auto& c : kClasses)
      if (word.trimmed().compare(c.Key, Qt::CaseInsensitive) == 0) events |= c.Class;
  return events;
}

// Group paths are kept with one "/" between names and none at the ends.
QString CleanGroup(const QString& path) {
  QStringList names;
  // Names are trimmed one by one and blank ones dropped: " Hala / /Piętro 1/" becomes "Hala/Piętro
  // 1". Covers compares whole texts, so a stray blank or a "/" at the end would keep a group from
  // matching.
  for (const QString& name : path.split('/', Qt::SkipEmptyParts))
    if (!name.trimmed().isEmpty()) names << name.trimmed();
  return names.join('/');
}

// Numbers in the file start at 1: index 0 with "Id" gives "R1.Id". SaveNotifySettings knows these
// keys by the leading "R" and the dot, so the form must stay.
QString Key(int index, const char* name) {
  return QString("R%1.%2").arg(index + 1).arg(name);
}

QString SecurityText(TSmtpSecurity security) {
  switch (security) {
    case TSmtpSecurity::Tls:
      return "TLS";
    case TSmtpSecurity::None:
      return "bez szyfrowania";
    case TSmtpSecurity::StartTls:
      break;
  }
  return "STARTTLS";
}

// Without a host the port and the encryption mean nothing, so DescribeChanges reports no change of
// them while the host stays empty.
QString ServerText(const TSmtpSettings& s) {
  if (s.Host.isEmpty()) return "brak";
  return QString("%1:%2 (%3)").arg(s.Host).arg(s.Port).arg(SecurityText(s.Security));
}

QString Quoted(const QString& text) {
  return text.isEmpty() ? QString::fromUtf8("„”") : QString::fromUtf8("„%1”").arg(text);
}

// All three texts go into one arg call, so a "%1" inside a value stays as it is instead of being
// taken for a place to fill.
void Change(QStringList& changes, const QString& what, const QString& before,
            const QString& after) {
  if (before != after) changes << QString("%1: %2 -> %3").arg(what, Quoted(before), Quoted(after));
}
}  // namespace

// ---- recipients ----------------------------------------------------------------------------

bool TNotifyRecipient::Covers(const QString& group) const {
  // The "/" added before the prefix test keeps to whole names: "Hala" covers "Hala/Piętro 1" but
  // not "Hala 2". Letter case counts.
  if (Groups.isEmpty()) return true;
  for (const QString& covered : Groups)
    if (group == covered || group.startsWith(covered + '/')) return true;
  return false;
}

QString TNotifyRecipient::Label() const {
  const QString where = Channel == TChannelKind::Hook ? RedactedUrl(Address) : Address;
  const QString channel = ChannelName(Channel) + " " + where;
  return Name.isEmpty() ? channel : Name + " (" + channel + ")";
}

bool TNotifyRecipient::operator==(const TNotifyRecipient& o) const {
  return Id == o.Id && Name == o.Name && Channel == o.Channel && Address == o.Address &&
         Events == o.Events && Groups == o.Groups && HookPlain == o.HookPlain &&
         HookToken == o.HookToken;
}

bool TSmtpSettings::operator==(const TSmtpSettings& o) const {
  return Host == o.Host && Port == o.Port && Security == o.Security && User == o.User &&
         Password == o.Password && From == o.From;
}

bool TModemSettings::operator==(const TModemSettings& o) const {
  return Port == o.Port && Baud == o.Baud && Pin == o.Pin;
}

QString TNotifySettings::StationName() const {
  return Station.trimmed().isEmpty() ? DefaultStationName() : Station.trimmed();
}

// The pointer leads into the Recipients vector, so it is good only until the vector is changed or
// the settings object goes.
const TNotifyRecipient* TNotifySettings::Recipient(int id) const {
  for (const TNotifyRecipient& r : Recipients)
    if (r.Id == id) return &r;
  return nullptr;
}

// One above the highest id, so gaps are not filled: 1, 2 and 5 give 6, an empty list gives 1. Ids
// therefore stay positive, as LoadNotifySettings expects.
int TNotifySettings::NextRecipientId() const {
  int id = 0;
  for (const TNotifyRecipient& r : Recipients) id = std::max(id, r.Id);
  return id + 1;
}

// Takes in the secrets and the tuning values as well, and the order of the recipients.
// DescribeChanges looks at less, so two settings may differ here and still give an empty
// description. A new field has to be added here, or a change of it goes unnoticed.
bool TNotifySettings::operator==(const TNotifySettings& o) const {
  return Enabled == o.Enabled && Station == o.Station && SilentMs == o.SilentMs &&
         BurstMs == o.BurstMs && BurstMaxMs == o.BurstMaxMs && FoldMs == o.FoldMs &&
         RetryFirstMs == o.RetryFirstMs && RetryMaxMs == o.RetryMaxMs && KeepMs == o.KeepMs &&
         CaFile == o.CaFile && Smtp == o.Smtp && Modem == o.Modem && Recipients == o.Recipients;
}

// ---- Main.cfg ------------------------------------------------------------------------------

TNotifySettings LoadNotifySettings(const TIniFile& cfg) {
  TNotifySettings s;
  s.Enabled = cfg.ReadBool(kSection, "Enabled", false);
  s.Station = cfg.ReadString(kSection, "Station", QString()).trimmed();
  // The clamp comes before the multiplication: a full day is 86,400,000 ms and fits an int, while
  // a huge number from the file could overflow.
  s.SilentMs = std::clamp(cfg.ReadInteger(kSection, "SilentSeconds", 300), 1, 24 * 3600) * 1000;
  // Tuning keys, not in the dialog: the burst, the fold and the first pause after a failure.
  s.BurstMs = std::clamp(cfg.ReadInteger(kSection, "BurstSeconds", 30), 0, 3600) * 1000;
  s.FoldMs = std::clamp(cfg.ReadInteger(kSection, "FoldMinutes", 10), 0, 24 * 60) * 60 * 1000;
  // At most 900 s, which is just the default of RetryMaxMs, so the first pause cannot exceed the
  // longest one. RetryMaxMs, BurstMaxMs and KeepMs are not read from the file and keep their
  // defaults.
  s.RetryFirstMs = std::clamp(cfg.ReadInteger(kSection, "RetrySeconds", 30), 1, 900) * 1000;
  s.CaFile = cfg.ReadString(kSection, "CaFile", QString()).trimmed();

  s.Smtp.Host = cfg.ReadString(kSection, "SmtpHost", QString()).trimmed();
  s.Smtp.Security = SecurityFromKey(cfg.ReadString(kSection, "SmtpSecurity", "starttls"));
  // The default port follows the encryption, so SmtpSecurity has to be read first: with "tls" and
  // no SmtpPort the port is 465.
  const int defaultPort = s.Smtp.Security == TSmtpSecurity::Tls    ? TSmtpSettings::kTlsPort
                          : s.Smtp.Security == TSmtpSecurity::None ? TSmtpSettings::kPlainPort
                                                                   : TSmtpSettings::kSubmissionPort;
  s.Smtp.Port = cfg.ReadInteger(kSection, "SmtpPort", defaultPort);
  // A port out of range gives way to the default instead of being clamped, because the nearest
  // legal number would be no meaningful port. The baud rate below is treated the same way.
  if (s.Smtp.Port < 1 || s.Smtp.Port > 65535) s.Smtp.Port = defaultPort;
  s.Smtp.User = cfg.ReadString(kSection, "SmtpUser", QString()).trimmed();
  s.Smtp.From = cfg.ReadString(kSection, "SmtpFrom", QString()).trimmed();

  s.Modem.Port = cfg.ReadString(kSection, "ModemPort", QString()).trimmed();
  s.Modem.Baud = cfg.ReadInteger(kSection, "ModemBaud", 115200);
  if (s.Modem.Baud < 300 || s.Modem.Baud > 4000000) s.Modem.Baud = 115200;

  // A secret that cannot be read becomes an empty text; for the mail password and the PIN loading
  // gives no other sign of it.
  TCredentialStore secrets(kNotifyCredentialKey);
  s.Smtp.Password = secrets.Read(kSmtpPasswordName).value_or(QString());
  s.Modem.Pin = secrets.Read(kSimPinName).value_or(QString());

  const int count = std::clamp(cfg.ReadInteger(kSection, "Recipients", 0), 0, kMaxRecipients);
  // The set is sorted, so its last element is the highest id taken so far. Ids 3, 3 and 0 in the
  // file become 3, 4 and 5: the second is a repeat, the third is not positive.
  std::set<int> ids;
  for (int i = 0; i < count; ++i) {
    TNotifyRecipient r;
    r.Id = cfg.ReadInteger(kSection, Key(i, "Id"), 0);
    // A hand-edited file may repeat or leave out an id; each recipient still gets its own.
    if (r.Id <= 0 || ids.count(r.Id)) r.Id = ids.empty() ? 1 : *ids.rbegin() + 1;
    ids.insert(r.Id);
    r.Name = cfg.ReadString(kSection, Key(i, "Name"), QString()).trimmed();
    r.Channel = ChannelFromKey(cfg.ReadString(kSection, Key(i, "Channel"), "mail"));
    r.Address = cfg.ReadString(kSection, Key(i, "Address"), QString()).trimmed();
    // A missing key means every kind of event.
    r.Events = EventsFromKey(cfg.ReadString(kSection, Key(i, "Events"), EventsKey(ecAll)));
    for (const QString& group :
         cfg.ReadString(kSection, Key(i, "Groups"), QString()).split(';', Qt::SkipEmptyParts)) {
      // An empty path must not get into the list: Groups would no longer be empty, so instead of
      // covering every device the recipient would cover hardly any.
      const QString clean = CleanGroup(group);
      if (!clean.isEmpty()) r.Groups << clean;
    }
    r.HookPlain = cfg.ReadBool(kSection, Key(i, "Plain"), false);
    // Has to come after the id is settled, since the token's name is made from it. Other channels
    // keep an empty token.
    if (r.Channel == TChannelKind::Hook)
      r.HookToken = secrets.Read(TokenName(r.Id)).value_or(QString());
    s.Recipients.push_back(r);
  }
  return s;
}

// The results are gathered with &=, which does not short-circuit: after one failed write the
// others are still made, and the answer is false.
bool SaveNotifySettings(TIniFile& cfg, const TNotifySettings& s) {
  bool written = true;
  {
    // The inner braces end the batch before the secrets are written, so it spans just the changes
    // to the ini file.
    const TIniFile::Batch batch(cfg);
    // The recipients' keys are written anew: a list that got shorter leaves none behind.
    for (const QString& key : cfg.ReadSection(kSection))
      if (key.startsWith('R') && key.contains('.')) written &= cfg.DeleteKey(kSection, key);
    // BurstSeconds, FoldMinutes and RetrySeconds are neither written nor deleted here, so values
    // set by hand stay. The loop above passes over RetrySeconds and Recipients, which also begin
    // with "R", because they have no dot.
    written &= cfg.WriteBool(kSection, "Enabled", s.Enabled);
    written &= cfg.WriteString(kSection, "Station", s.Station);
    // Whole seconds only: 1500 ms would be stored as 1. Values that came from LoadNotifySettings
    // are multiples of 1000 and survive exactly.
    written &= cfg.WriteInteger(kSection, "SilentSeconds", s.SilentMs / 1000);
    written &= cfg.WriteString(kSection, "CaFile", s.CaFile);
    written &= cfg.WriteString(kSection, "SmtpHost", s.Smtp.Host);
    written &= cfg.WriteInteger(kSection, "SmtpPort", s.Smtp.Port);
    written &= cfg.WriteString(kSection, "SmtpSecurity", SecurityKey(s.Smtp.Security));
    written &= cfg.WriteString(kSection, "SmtpUser", s.Smtp.User);
    written &= cfg.WriteString(kSection, "SmtpFrom", s.Smtp.From);
    written &= cfg.WriteString(kSection, "ModemPort", s.Modem.Port);
    written &= cfg.WriteInteger(kSection, "ModemBaud", s.Modem.Baud);
    // LoadNotifySettings reads as many numbered blocks as this says, so it must agree with the
    // loop below.
    written &= cfg.WriteInteger(kSection, "Recipients", int(s.Recipients.size()));
    for (int i = 0; i < int(s.Recipients.size()); ++i) {
      const TNotifyRecipient& r = s.Recipients[size_t(i)];
      written &= cfg.WriteInteger(kSection, Key(i, "Id"), r.Id);
      written &= cfg.WriteString(kSection, Key(i, "Name"), r.Name);
      written &= cfg.WriteString(kSection, Key(i, "Channel"), ChannelKey(r.Channel));
      written &= cfg.WriteString(kSection, Key(i, "Address"), r.Address);
      written &= cfg.WriteString(kSection, Key(i, "Events"), EventsKey(r.Events));
      written &= cfg.WriteString(kSection, Key(i, "Groups"), r.Groups.join(';'));
      // Written for hooks only; for another channel the key is absent and loads as false.
      if (r.Channel == TChannelKind::Hook)
        written &= cfg.WriteBool(kSection, Key(i, "Plain"), r.HookPlain);
    }
  }
  TCredentialStore secrets(kNotifyCredentialKey);
  written &= secrets.Write(kSmtpPasswordName, s.Smtp.Password);
  written &= secrets.Write(kSimPinName, s.Modem.Pin);
  for (const TNotifyRecipient& r : s.Recipients)
    if (r.Channel == TChannelKind::Hook) written &= secrets.Write(TokenName(r.Id), r.HookToken);
  // A token whose recipient went, or is no hook any more, is not kept.
  TRegistryStore registry;
  // The registry is asked for the names actually stored, because the new settings no longer know
  // the ids of removed recipients.
  for (const QString& name : registry.ValueNames(kNotifyCredentialKey)) {
    // The mail password and the PIN lie under the same key and must be passed over.
    if (!name.startsWith(kTokenPrefix)) continue;
    // A tail that is no number gives 0; no recipient numbered from 1 matches that, so such an
    // entry goes too.
    const TNotifyRecipient* now = s.Recipient(name.mid(kTokenPrefix.size()).toInt());
    if (now && now->Channel == TChannelKind::Hook) continue;
    // Forget takes the stored value, so it must be read before DeleteValue removes it. Neither
    // step affects the returned result.
    secrets.Forget(name, registry.ReadString(kNotifyCredentialKey, name));
    registry.DeleteValue(kNotifyCredentialKey, name);
  }
  return written;
}

// ---- checks ---------------------------------------------------------------------------------

QStringList MailAddresses(const QString& list) {
  QStringList addresses;
  // Semicolons separate addresses as well as commas, and blank parts are dropped, so a trailing
  // comma does no harm.
  for (const QString& part : list.split(QRegularExpression("[,;]"), Qt::SkipEmptyParts))
    if (!part.trimmed().isEmpty()) addresses << part.trimmed();
  return addresses;
}

// What goes into MAIL FROM, RCPT TO and the headers: a local part and a domain, nothing that
// could end a command or a header line, no display name.
QString MailAddressProblem(const QString& list) {
  // The domain must begin and end with an ASCII letter or digit, so one with Polish letters is
  // refused. The pattern lets dots stand side by side; the separate test for ".." below catches
  // "firma..pl".
  static const QRegularExpression address(
      QStringLiteral("^[^@\\s<>()\\[\\],;:\"\\\\]+@[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?$"));
  const QStringList addresses = MailAddresses(list);
  if (addresses.isEmpty()) return "Podaj adres e-mail.";
  // One bad address refuses the whole list, and the message names the first.
  for (const QString& a : addresses)
    if (!address.match(a).hasMatch() || a.contains(".."))
      return QString::fromUtf8("„%1” nie jest adresem e-mail.").arg(a);
  return QString();
}

// Only removes characters and judges nothing: "+00 (12) 34-5" becomes "+0012345", while a dot or a
// letter stays for PhoneProblem to refuse.
QString NormalizedPhone(const QString& number) {
  QString n = number;
  n.remove(QRegularExpression("[\\s\\-()]"));
  return n;
}

// The number goes into AT+CMGS="...": digits and a leading "+" only, so that nothing in it can
// end the command.
QString PhoneProblem(const QString& number) {
  // From 3 to 20 digits, the "+" not counted. The pattern is applied to the normalized copy and
  // the caller's text stays as typed, so a command has to be built from NormalizedPhone too.
  static const QRegularExpression phone(QStringLiteral("^\\+?[0-9]{3,20}$"));
  if (number.trimmed().isEmpty()) return "Podaj numer telefonu.";
  if (!phone.match(NormalizedPhone(number)).hasMatch())
    return QString::fromUtf8("„%1” nie jest numerem telefonu (cyfry, na początku może być +).")
        .arg(number);
  return QString();
}

QString HookUrlProblem(const QString& text) {
  if (text.trimmed().isEmpty()) return "Podaj adres URL.";
  // StrictMode refuses malformed text that the default mode would try to repair. A valid URL may
  // still have another scheme or no host, hence the further tests.
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty())
    return QString::fromUtf8("„%1” nie jest adresem http:// ani https://.").arg(text);
  return QString();
}

// The token goes into a header line: visible ASCII only.
QString TokenProblem(const QString& token) {
  // An empty token passes, for hooks that need none. The codes allowed are 0x21 to 0x7E, so a
  // blank or a line break is refused.
  for (const QChar c : token)
    if (c.unicode() <= 0x20 || c.unicode() >= 0x7F)
      return QString::fromUtf8("Token może zawierać tylko widoczne znaki ASCII, bez spacji.");
  return QString();
}

// The PIN goes into AT+CPIN="...".
QString PinProblem(const QString& pin) {
  static const QRegularExpression digits(QStringLiteral("^[0-9]{4,8}$"));
  // An empty PIN is fine: the card asks for none.
  if (pin.isEmpty() || digits.match(pin).hasMatch()) return QString();
  return QString::fromUtf8("PIN to od 4 do 8 cyfr.");
}

QString RecipientProblem(const TNotifyRecipient& r) {
  switch (r.Channel) {
    case TChannelKind::Mail:
      return MailAddressProblem(r.Address);
    case TChannelKind::Sms:
      return PhoneProblem(r.Address);
    case TChannelKind::Hook: {
      const QString url = HookUrlProblem(r.Address);
      // One problem at a time: the token is looked at only when the URL is in order.
      return url.isEmpty() ? TokenProblem(r.HookToken) : url;
    }
  }
  return QString();
}

QString RedactedUrl(const QString& text) {
  const QUrl url(text.trimmed());
  // Text that does not parse is replaced whole, not echoed, since it may hold the very secret to
  // be hidden.
  if (!url.isValid() || url.host().isEmpty()) return QString::fromUtf8("(adres URL)");
  QString shown = url.scheme() + "://" + url.host();
  // port() is -1 when the URL names none. A user name, password, query or fragment is left out
  // without a trace; only a path longer than "/" is hinted at.
  if (url.port() > 0) shown += ":" + QString::number(url.port());
  if (!url.path().isEmpty() && url.path() != "/") shown += QString::fromUtf8("/…");
  return shown;
}

QString ChannelName(TChannelKind channel) {
  switch (channel) {
    case TChannelKind::Sms:
      return "SMS";
    case TChannelKind::Hook:
      return "hook";
    case TChannelKind::Mail:
      break;
  }
  return "e-mail";
}

QString EventClassNames(int events) {
  // The mask comes first, so bits outside ecAll do not spoil the comparison.
  if ((events & ecAll) == ecAll) return QString::fromUtf8("wszystkie");
  QStringList names;
  for (const auto& c : kClasses)
    if (events & c.Class) names << QString::fromUtf8(c.Name);
  return names.isEmpty() ? QString::fromUtf8("żadne") : names.join(", ");
}

// Recipients are matched by id, so a new name or address is reported as a change, not as one
// removed and one added, and a new order is not reported. An empty result means that nothing
// described here differs; the tuning values are not among it.
QString DescribeChanges(const TNotifySettings& a, const TNotifySettings& b) {
  QStringList changes;
  if (a.Enabled != b.Enabled)
    changes << (b.Enabled ? QString::fromUtf8("włączone") : QString::fromUtf8("wyłączone"));
  Change(changes, "stacja", a.Station, b.Station);
  if (a.SilentMs != b.SilentMs)
    changes << QString::fromUtf8("czas braku odpowiedzi: %1 s -> %2 s")
                   .arg(a.SilentMs / 1000)
                   .arg(b.SilentMs / 1000);
  Change(changes, "serwer SMTP", ServerText(a.Smtp), ServerText(b.Smtp));
  Change(changes, "nadawca", a.Smtp.From, b.Smtp.From);
  Change(changes, QString::fromUtf8("użytkownik SMTP"), a.Smtp.User, b.Smtp.User);
  if (a.Smtp.Password != b.Smtp.Password) changes << QString::fromUtf8("hasło SMTP zmienione");
  Change(changes, "plik CA", a.CaFile, b.CaFile);
  Change(changes, "port modemu", a.Modem.Port, b.Modem.Port);
  if (a.Modem.Baud != b.Modem.Baud)
    changes << QString("modem: %1 -> %2 bit/s").arg(a.Modem.Baud).arg(b.Modem.Baud);
  if (a.Modem.Pin != b.Modem.Pin) changes << QString::fromUtf8("PIN karty SIM zmieniony");
  // Goes through the new list for added and changed recipients; those removed are found by the
  // last loop, over the old list.
  for (const TNotifyRecipient& r : b.Recipients) {
    const TNotifyRecipient* old = a.Recipient(r.Id);
    if (!old) {
      changes << QString::fromUtf8("dodany odbiorca %1").arg(r.Label());
      continue;
    }
    QStringList what;
    if (old->Name != r.Name) what << "nazwa";
    if (old->Channel != r.Channel || old->Address != r.Address)
      what << QString::fromUtf8("adres: %1").arg(r.Label());
    if (old->Events != r.Events)
      what << QString::fromUtf8("zdarzenia: %1").arg(EventClassNames(r.Events));
    if (old->Groups != r.Groups)
      what << QString::fromUtf8("grupy: %1")
                  .arg(r.Groups.isEmpty() ? QString::fromUtf8("wszystkie") : r.Groups.join(", "));
    if (old->HookPlain != r.HookPlain) what << (r.HookPlain ? "tekst" : "JSON");
    if (old->HookToken != r.HookToken) what << "token zmieniony";
    // The old label opens the entry, so a reader knows the recipient from earlier entries; a new
    // address follows inside it.
    if (!what.isEmpty())
      changes << QString::fromUtf8("odbiorca %1: %2").arg(old->Label(), what.join(", "));
  }
  for (const TNotifyRecipient& r : a.Recipients)
    if (!b.Recipient(r.Id)) changes << QString::fromUtf8("usunięty odbiorca %1").arg(r.Label());
  return changes.join("; ");
}

}  // namespace scopera
