// Each channel against a real peer the test starts: an SMTP server of python3-aiosmtpd with
// STARTTLS or TLS and AUTH LOGIN or PLAIN, an HTTP(S) receiver, kvr-sim's GSM modem on a pty. What
// arrives is read back by code that is not the station's (Python's e-mail parser, the modem's
// own file); what goes wrong comes back in plain words with the peer's own.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include "notify/hook_channel.h"
#include "notify/mail_channel.h"
#include "notify/notify_text.h"
#include "notify/peer.h"
#include "notify/sms_channel.h"
#include "platform/message_pump.h"
#include "support/certificates.h"
#include "support/sim_process.h"
#include "support/temp_home.h"

namespace scopera {
namespace {

using testing::Peer;

// The alarm event that the tests send through a channel, with an id they can look for at the far
// end. The alarm word 0x201 has bits 0 and 9 set, so a correct rendering names two alarms; the
// hook test counts two entries and the SMS test expects two names. Time and Today both come from
// the clock, so tests compare against MessageTitle, MessageBody and the like with the same events
// and day, not against a fixed full text.
TOutgoing Message(const QString& id = "m-1") {
  TNotifyEvent e;
  e.Kind = TNotifyKind::Alarm;
  e.Time = QDateTime::currentDateTime();
  e.Device = QString::fromUtf8("Wentylacja lakierni");
  e.Address = 3;
  e.Group = "Hala produkcyjna";
  e.AlarmWord = 0x201;
  TOutgoing out;
  out.Id = id;
  out.Station = "Hala-3";
  out.Events = {e};
  out.Today = QDate::currentDate();
  return out;
}

// Token and plain mode stay at their defaults here; the hook tests that need them set them on the
// returned copy. For mail the address may hold several, separated by commas, and still makes one
// recipient.
TNotifyRecipient To(TChannelKind channel, const QString& address) {
  TNotifyRecipient r;
  r.Id = 1;
  r.Channel = channel;
  r.Address = address;
  return r;
}

// Gives each test a fresh temporary home with its own certificates, and settings for both ends of
// a mail connection. Smtp() is the station's side and MailServer() the peer's; their user and
// password must stay equal, or the tests that expect a delivery fail at the login.
class Channels : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test starts a peer with
    // certificates that were not made.
    QString error;
    ASSERT_TRUE(testing::MakeCertificates(home.Path("certs"), &error)) << error.toStdString();
  }
  QString Cert(const char* name) const { return home.Path("certs/") + name; }

  // STARTTLS is the default, and a test for the other mode passes it in. The password has a letter
  // outside ASCII, so the login also checks that both sides turn it into the same bytes.
  TSmtpSettings Smtp(int port, TSmtpSecurity security = TSmtpSecurity::StartTls) const {
    TSmtpSettings s;
    s.Host = "127.0.0.1";
    s.Port = port;
    s.Security = security;
    s.User = "stacja";
    s.Password = QString::fromUtf8("tajne-hasło");
    s.From = "stacja@hala-3.firma.pl";
    return s;
  }

  // With no auth given the choice of login method is left open; the first mail test names LOGIN
  // and PLAIN in turn to force each of them.
  Peer::Options MailServer(const QString& auth = QString()) const {
    Peer::Options o;
    o.Cert = Cert("server.crt");
    o.Key = Cert("server.key");
    o.User = "stacja";
    o.Password = QString::fromUtf8("tajne-hasło");
    o.Auth = auth;
    return o;
  }

  testing::TempHome home;
  // Handed to each Send. The tests leave it false, so no send here is told to stop early.
  std::atomic<bool> stop{false};
};

// Runs the same delivery once for each login method, with a new server and folder each time so
// that the count starts at zero. What the server parsed is compared with what the station's text
// functions give for the same events.
TEST_F(Channels, MailGoesThroughStartTlsWithAuthLoginOrPlainAndReadsBackAsSent) {  // #28
  for (const char* auth : {"LOGIN", "PLAIN"}) {
    SCOPED_TRACE(auth);
    Peer server(Peer::TKind::Smtp, home.Path(QString("mail-") + auth), MailServer(auth));
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    TMailChannel channel(Smtp(server.Port()), Cert("ca.crt"));
    const TOutgoing out = Message();
    const TSendResult r =
        channel.Send(To(TChannelKind::Mail, "jan@firma.pl, dyzur@firma.pl"), out, stop);
    ASSERT_TRUE(r.Ok) << r.Plain.toStdString() << " / " << r.Answer.toStdString();
    EXPECT_TRUE(r.Answer.startsWith("250 2.0.0 OK queued as")) << r.Answer.toStdString();
    // Two addresses in one recipient make one message with two receivers, so the count is 1 and
    // not 2. It is an ASSERT because front() on an empty list is undefined.
    ASSERT_EQ(server.Count(), 1);
    const Peer::Mail m = server.Mails().front();
    EXPECT_TRUE(m.Tls);
    EXPECT_EQ(m.Auth, auth);
    EXPECT_EQ(m.From, "stacja@hala-3.firma.pl");
    EXPECT_EQ(m.To, (QStringList{"jan@firma.pl", "dyzur@firma.pl"}));
    const QString title = MessageTitle("Hala-3", out.Events, out.Today);
    EXPECT_EQ(m.Subject, title);
    // The line above compares with the station's own MessageTitle and would pass if that were
    // wrong too; this literal pins a real alarm name, with a Polish letter that has to survive the
    // header's encoding.
    EXPECT_TRUE(m.Subject.contains(QString::fromUtf8("Zabrudzenie filtrów")));
    // Python's parser gives the text with its own line ends.
    EXPECT_EQ(QString(m.Body).replace("\r\n", "\n").toStdString(),
              MessageBody("Hala-3", out.Events, out.Today).toStdString());
    // The id joins the message's own id with the domain of the sender: "m-1" and
    // "stacja@hala-3.firma.pl" give m-1.scopera@hala-3.firma.pl.
    EXPECT_EQ(m.Headers["Message-ID"], "<m-1.scopera@hala-3.firma.pl>");
    EXPECT_EQ(m.Headers["MIME-Version"], "1.0");
    // Both spellings are valid MIME, with and without quotes, so either is accepted.
    EXPECT_TRUE(m.Headers["Content-Type"].contains("charset=\"utf-8\"", Qt::CaseInsensitive) ||
                m.Headers["Content-Type"].contains("charset=utf-8", Qt::CaseInsensitive))
        << m.Headers["Content-Type"].toStdString();
    EXPECT_TRUE(m.Headers["From"].contains("KVR Scopera Hala-3"));
    const QDateTime date = QDateTime::fromString(m.Headers["Date"], Qt::RFC2822Date);
    EXPECT_TRUE(date.isValid()) << m.Headers["Date"].toStdString();
    // The difference is taken without its sign, so a Date header with a wrong time zone fails
    // whether it lies ahead or behind; two minutes leave room for a slow machine.
    EXPECT_LT(std::abs(date.secsTo(QDateTime::currentDateTime())), 120);
    // Splitting at the line feed leaves the carriage return on each line. The limit of 1000 counts
    // both, so 998 characters of text plus the carriage return make the 999 allowed here.
    for (const QByteArray& line : m.Raw.split('\n'))
      EXPECT_LE(line.size(), 999) << "an SMTP line is at most 1000 characters";
  }
}

// Here the encryption starts with the connection, without a STARTTLS command first, so the
// client's mode and the server's ImplicitTls have to be set together.
TEST_F(Channels, MailThroughImplicitTls) {  // #28
  Peer::Options o = MailServer();
  o.ImplicitTls = true;
  Peer server(Peer::TKind::Smtp, home.Path("mail-tls"), o);
  ASSERT_TRUE(server.Start()) << server.Error().toStdString();
  TMailChannel channel(Smtp(server.Port(), TSmtpSecurity::Tls), Cert("ca.crt"));
  const TSendResult r = channel.Send(To(TChannelKind::Mail, "jan@firma.pl"), Message(), stop);
  ASSERT_TRUE(r.Ok) << r.Plain.toStdString() << " / " << r.Answer.toStdString();
  ASSERT_EQ(server.Count(), 1);
  EXPECT_TRUE(server.Mails().front().Tls);
}

// Each case differs from a working setup in one thing, so the words in the result can be tied to
// that cause. Both servers live through all the cases, and their counts at the end show that none
// of the failures left a message behind.
TEST_F(Channels, MailFailuresSayWhatWentWrongInPlainWords) {  // #28
  Peer server(Peer::TKind::Smtp, home.Path("mail"), MailServer());
  ASSERT_TRUE(server.Start()) << server.Error().toStdString();
  Peer plain(Peer::TKind::Smtp, home.Path("plain"), Peer::Options{});  // no TLS at all
  ASSERT_TRUE(plain.Start()) << plain.Error().toStdString();
  TSmtpSettings wrongPassword = Smtp(server.Port());
  wrongPassword.Password = "zle";
  TSmtpSettings implicitOnStartTls = Smtp(server.Port(), TSmtpSecurity::Tls);
  // An empty answer text matches anything, since every string contains the empty one; those cases
  // check the plain words alone. Only the wrong password expects a reply code from the server,
  // 535. Leaving out the CA file is what makes the test's own certificate unknown, and port 1
  // stands for a port where nobody listens.
  const struct {
    const char* name;
    TSmtpSettings smtp;
    QString ca;
    const char* plain;
    const char* answer;
  } cases[] = {
      {"wrong password", wrongPassword, Cert("ca.crt"), "odrzucił użytkownika lub hasło", "535"},
      {"certificate of an unknown CA", Smtp(server.Port()), QString(), "nie jest zaufany", ""},
      {"server not there", Smtp(1), Cert("ca.crt"), "nie przyjmuje połączeń", ""},
      {"TLS on a STARTTLS port", implicitOnStartTls, Cert("ca.crt"), "połączenia szyfrowanego", ""},
      {"STARTTLS not offered", Smtp(plain.Port()), Cert("ca.crt"),
       "nie oferuje szyfrowania STARTTLS", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMailChannel channel(c.smtp, c.ca);
    const TSendResult r = channel.Send(To(TChannelKind::Mail, "jan@firma.pl"), Message(), stop);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Plain.contains(QString::fromUtf8(c.plain))) << r.Plain.toStdString();
    EXPECT_TRUE(r.Answer.contains(c.answer)) << r.Answer.toStdString();
  }
  EXPECT_EQ(server.Count(), 0);
  EXPECT_EQ(plain.Count(), 0) << "no password and no message without the encryption asked for";
}

// Sends one message with the right token and then the same one with a wrong token, through the
// same channel. The address uses https with the test's CA, so the certificate check has to pass
// before the token matters.
TEST_F(Channels, TheHookPostsJsonWithTheBearerTokenOverHttps) {  // #28
  Peer::Options o;
  o.Cert = Cert("server.crt");
  o.Key = Cert("server.key");
  o.Token = "tk_ABC123";
  Peer receiver(Peer::TKind::Http, home.Path("hook"), o);
  ASSERT_TRUE(receiver.Start()) << receiver.Error().toStdString();
  THookChannel channel(Cert("ca.crt"));
  TNotifyRecipient to =
      To(TChannelKind::Hook, QString("https://127.0.0.1:%1/hooks/hala").arg(receiver.Port()));
  to.HookToken = "tk_ABC123";
  const TOutgoing out = Message("m-7");
  const TSendResult r = channel.Send(to, out, stop);
  ASSERT_TRUE(r.Ok) << r.Plain.toStdString() << " / " << r.Answer.toStdString();
  EXPECT_TRUE(r.Answer.startsWith("HTTP 200")) << r.Answer.toStdString();
  ASSERT_EQ(receiver.Count(), 1);
  const Peer::Post p = receiver.Posts().front();
  EXPECT_EQ(p.Path, "/hooks/hala");
  EXPECT_EQ(p.Headers["Content-Type"], "application/json; charset=utf-8");
  EXPECT_EQ(p.Headers["X-Scopera-Id"], "m-7");
  const QJsonObject j = p.Json();
  EXPECT_EQ(j["station"].toString(), "Hala-3");
  EXPECT_EQ(j["kind"].toString(), "alarm");
  EXPECT_EQ(j["device"].toString(), QString::fromUtf8("Wentylacja lakierni"));
  EXPECT_EQ(j["address"].toInt(), 3);
  // 0x201 travels as the plain number 513, and the array beside it holds one entry for each of its
  // two set bits.
  EXPECT_EQ(j["alarm"].toInteger(), 0x201);
  EXPECT_EQ(j["alarms"].toArray().size(), 2);
  // The time needs whole seconds and a zone: an ending such as 12:30:05+02:00 or 12:30:05Z passes,
  // while 12:30:05 alone or with milliseconds fails.
  EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)$")
                  .match(j["time"].toString())
                  .hasMatch())
      << j["time"].toString().toStdString();

  // A wrong token: the receiver says 401, the operator reads what it means.
  to.HookToken = "tk_WRONG";
  const TSendResult refused = channel.Send(to, out, stop);
  EXPECT_FALSE(refused.Ok);
  EXPECT_TRUE(refused.Answer.startsWith("HTTP 401")) << refused.Answer.toStdString();
  EXPECT_TRUE(refused.Plain.contains("sprawdź token") ||
              refused.Plain.contains(QString::fromUtf8("sprawdź token")))
      << refused.Plain.toStdString();
  // Still 1 from the first send: the refused post is not counted as received.
  EXPECT_EQ(receiver.Count(), 1);
}

// In plain mode the body holds just the message lines, and the title, which has Polish letters,
// goes in a header and must decode to the same text. To() sets no token, which is why the
// Authorization header has to be absent.
TEST_F(Channels, TheHookInPlainTextModeSendsTheLinesAndTheTitleInAHeader) {  // #28
  Peer receiver(Peer::TKind::Http, home.Path("ntfy"), Peer::Options{});
  ASSERT_TRUE(receiver.Start()) << receiver.Error().toStdString();
  // The braces matter: with round brackets, C++ would read this line as the declaration of a
  // function and not as a channel with an empty CA path.
  THookChannel channel{QString()};
  TNotifyRecipient to =
      To(TChannelKind::Hook, QString("http://127.0.0.1:%1/hala-3-alarmy").arg(receiver.Port()));
  to.HookPlain = true;
  const TOutgoing out = Message();
  ASSERT_TRUE(channel.Send(to, out, stop).Ok);
  ASSERT_EQ(receiver.Count(), 1);
  const Peer::Post p = receiver.Posts().front();
  EXPECT_EQ(QString::fromUtf8(p.Body), MessageLines(out.Events, out.Today));
  EXPECT_EQ(p.Headers["Content-Type"], "text/plain; charset=utf-8");
  EXPECT_EQ(p.Headers["Priority"], "high");
  EXPECT_EQ(p.Headers["Title-Decoded"], MessageTitle("Hala-3", out.Events, out.Today));
  EXPECT_FALSE(p.Headers.contains("Authorization")) << "no token, no header";
}

// Covers a failure at each stage: an address of the wrong kind, a name that does not resolve, a
// refused connection and an error status from a running server. Names under .invalid are reserved
// never to exist, so that case does not depend on the network's DNS.
TEST_F(Channels, TheHookSaysWhyItFailed) {  // #28
  Peer::Options busy;
  busy.Status = 503;
  Peer receiver(Peer::TKind::Http, home.Path("busy"), busy);
  ASSERT_TRUE(receiver.Start()) << receiver.Error().toStdString();
  THookChannel channel{QString()};
  const struct {
    const char* name;
    QString url;
    const char* plain;
  } cases[] = {
      {"server error", QString("http://127.0.0.1:%1/x").arg(receiver.Port()),
       "Błąd po stronie serwera"},
      {"nobody listens", "http://127.0.0.1:1/x", "nie przyjmuje połączeń"},
      {"no such host", "http://no-such-host.invalid/x", "Nie znaleziono serwera"},
      {"not http", "ftp://127.0.0.1/x", "nie jest adresem http"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TSendResult r = channel.Send(To(TChannelKind::Hook, c.url), Message(), stop);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Plain.contains(QString::fromUtf8(c.plain))) << r.Plain.toStdString();
  }
}

// kvr-sim's GSM modem on a pty of its own, keeping the messages it sent in a file.
class Sms : public Channels {
 protected:
  // Returns void because ASSERT_TRUE needs it. Extra arguments go after the fixed ones; the tests
  // use them to give the simulated card a PIN. A test that wants no modem leaves this call out.
  void Start(const QStringList& extra = {}) {
    sim = std::make_unique<testing::SimProcess>(
        KVR_SIM_PATH, QStringList{"--gsm", Link(), "--gsm-store", Store()} + extra);
    ASSERT_TRUE(sim->Start(Link())) << sim->Output().constData();
  }
  QString Link() const { return home.Path("gsm-link"); }
  QString Store() const { return home.Path("sms.jsonl"); }
  // Reads the store afresh on each call, one JSON object to a line. A file that cannot be opened
  // counts as nothing sent, and the empty piece after the last line break is skipped, so two
  // messages give a vector of two.
  std::vector<QJsonObject> Sent() const {
    std::vector<QJsonObject> sent;
    QFile file(Store());
    if (!file.open(QIODevice::ReadOnly)) return sent;
    for (const QByteArray& line : file.readAll().split('\n'))
      if (!line.isEmpty()) sent.push_back(QJsonDocument::fromJson(line).object());
    return sent;
  }
  TModemSettings Modem(const QString& pin = QString()) const {
    TModemSettings m;
    m.Port = Link();
    m.Baud = 115200;
    m.Pin = pin;
    return m;
  }

  // Null until Start is called. As a member of the derived class it is destroyed before home,
  // whose folder holds its link and its store.
  std::unique_ptr<testing::SimProcess> sim;
};

// Checks the stored text and number as well as the channel's answer. The spaces of the number are
// dropped, and "żółta" arrives as "zolta": without Polish letters the text fits the 7-bit
// alphabet, in which a single SMS holds 160 characters.
TEST_F(Sms, TheModemGetsTheTextAfterThePinAndSaysCmgs) {  // #28
  Start({"--gsm-pin", "4321"});
  TSmsChannel channel(Modem("4321"), ModemDevicePath(Link()));
  TOutgoing out = Message();
  out.Events[0].Device = QString::fromUtf8("Wentylacja żółta");
  const TSendResult r = channel.Send(To(TChannelKind::Sms, "+48 600 100 200"), out, stop);
  ASSERT_TRUE(r.Ok) << r.Plain.toStdString() << " / " << r.Answer.toStdString();
  EXPECT_EQ(r.Answer, "+CMGS: 1");
  const std::vector<QJsonObject> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["number"].toString(), "+48600100200");
  const QString text = sent[0]["text"].toString();
  EXPECT_EQ(text, SmsText("Hala-3", out.Events, out.Today));
  EXPECT_TRUE(
      text.startsWith("KVR Scopera Hala-3: ALARM Wentylacja zolta (adres 3): Alarm "
                      "przeciwzamarzaniowy nagrzewnic, Zabrudzenie filtrow, "))
      << text.toStdString();
  EXPECT_LE(text.size(), 160);
  // Again, with the card already open: no PIN needed, the next reference number.
  const TSendResult again = channel.Send(To(TChannelKind::Sms, "+48600100200"), out, stop);
  ASSERT_TRUE(again.Ok) << again.Plain.toStdString();
  EXPECT_EQ(again.Answer, "+CMGS: 2");
}

// A SIM card locks after three wrong PINs. If the channel gave 1111 on each of the three attempts,
// the last send, with the right PIN, would meet a locked card and fail. That send also shows that
// the refusal of 1111 does not hold back another PIN.
TEST_F(Sms, AWrongPinIsGivenOnceAndNeverAgainSoTheCardIsNotLocked) {  // #28
  Start({"--gsm-pin", "4321"});
  TSmsChannel wrong(Modem("1111"), ModemDevicePath(Link()));
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    const TSendResult r = wrong.Send(To(TChannelKind::Sms, "+48600100200"), Message(), stop);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Plain.contains(QString::fromUtf8("odrzuciła"))) << r.Plain.toStdString();
  }
  // Three wrong PINs would have locked the card; one did not.
  TSmsChannel right(Modem("4321"), ModemDevicePath(Link()));
  const TSendResult r = right.Send(To(TChannelKind::Sms, "+48600100200"), Message(), stop);
  EXPECT_TRUE(r.Ok) << r.Plain.toStdString() << " / " << r.Answer.toStdString();
}

TEST_F(Sms, ModemTroublesComeInPlainWordsWithTheModemsOwn) {  // #28
  Start({"--gsm-pin", "4321"});
  // The case without a PIN comes first, while the card is still locked; once 4321 has been
  // accepted, a send may need no PIN at all. A null command means that the modem stays in its
  // normal state.
  const struct {
    const char* name;
    const char* command;
    QString pin;
    const char* plain;
    const char* answer;
  } cases[] = {
      {"no PIN set", nullptr, QString(), "wymaga PIN-u", "SIM PIN"},
      {"no SIM", "gsm sim off", "4321", "Brak karty SIM", "+CME ERROR: 10"},
      {"no network", "gsm network off", "4321", "Brak sieci GSM", "+CREG: 0,0"},
      {"a modem that says nothing", "gsm silent on", "4321", "nie odpowiada", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The simulator is another process, so its commands take effect some time later. The
    // confirmations seen so far are the base, and the wait below asks for as many more as were
    // sent: 3 for the first case, 4 for the others.
    const int confirmed = int(sim->Output().count("ok gsm"));
    int commands = 0;
    // Undoes the trouble of the case before. The resets must go ahead of the case's own command,
    // or they would cancel it.
    for (const char* reset : {"gsm sim on", "gsm network on", "gsm silent off"}) {
      sim->Command(reset);
      ++commands;
    }
    if (c.command) {
      sim->Command(c.command);
      ++commands;
    }
    ASSERT_TRUE(
        PumpUntil([&] { return sim->Output().count("ok gsm") >= confirmed + commands; }, 5000));
    TSmsChannel channel(Modem(c.pin), ModemDevicePath(Link()));
    // One second, so that the silent modem, which ends no wait by answering, does not hold up the
    // test.
    channel.AnswerMs = 1000;
    const TSendResult r = channel.Send(To(TChannelKind::Sms, "+48600100200"), Message(), stop);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Plain.contains(QString::fromUtf8(c.plain))) << r.Plain.toStdString();
    EXPECT_TRUE(r.Answer.contains(c.answer)) << r.Answer.toStdString();
  }
  EXPECT_TRUE(Sent().empty());
}

// Start is not called, so there is no modem behind the path. The second number has a quote and a
// line break that would end the AT command and begin a dial command. Its error speaks of the
// number although the port is missing too, which shows that the number is checked before the port
// is opened.
TEST_F(Sms, NoPortNoModem) {  // #28
  TSmsChannel channel(Modem(), ModemDevicePath(home.Path("no-such-tty")));
  const TSendResult r = channel.Send(To(TChannelKind::Sms, "+48600100200"), Message(), stop);
  EXPECT_FALSE(r.Ok);
  EXPECT_TRUE(r.Plain.contains(QString::fromUtf8("Nie można otworzyć portu modemu")))
      << r.Plain.toStdString();
  const TSendResult bad =
      channel.Send(To(TChannelKind::Sms, "+48600\"\r\nATD112;"), Message(), stop);
  EXPECT_FALSE(bad.Ok);
  EXPECT_TRUE(bad.Plain.contains("numerem telefonu")) << bad.Plain.toStdString();
}

}  // namespace
}  // namespace scopera
