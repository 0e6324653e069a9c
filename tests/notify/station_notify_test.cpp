// The whole station, headless, against kvr-sim (its bus on one pty, its GSM modem on another),
// sending to an SMTP server with STARTTLS and AUTH and to an HTTP receiver that the test starts:
// an alarm raised in the simulator as mail, SMS and hook; the servers stopped for 30 s; a restart
// with messages queued; forty devices falling silent at once.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <map>
#include <set>

#include "devices/device.h"
#include "link/controller.h"
#include "notify/notifications.h"
#include "notify/notify_settings.h"
#include "notify/peer.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"
#include "shell/main_window.h"
#include "support/certificates.h"
#include "support/fakes.h"
#include "support/serial_link.h"
#include "support/sim_process.h"
#include "support/temp_home.h"

namespace scopera {
namespace {

using testing::Peer;

const QRegularExpression kClock(QStringLiteral(", \\d\\d:\\d\\d:\\d\\d$"));

class StationNotify : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("SCOPERA_FAST_START", "1");
    QString error;
    ASSERT_TRUE(testing::MakeCertificates(home.Path("certs"), &error)) << error.toStdString();
    Peer::Options mail;
    mail.Cert = home.Path("certs/server.crt");
    mail.Key = home.Path("certs/server.key");
    mail.User = "stacja";
    mail.Password = QString::fromUtf8("hasło-poczty");
    smtp = std::make_unique<Peer>(Peer::TKind::Smtp, home.Path("mail"), mail);
    ASSERT_TRUE(smtp->Start()) << smtp->Error().toStdString();
    http = std::make_unique<Peer>(Peer::TKind::Http, home.Path("hook"), Peer::Options{});
    ASSERT_TRUE(http->Start()) << http->Error().toStdString();
    link = testing::UseSerialLink(home);
  }

  void TearDown() override {
    main.reset();
    sim.reset();
    qunsetenv("SCOPERA_FAST_START");
  }

  // The settings of the dialog, stored as the dialog stores them, and the tuning keys beside.
  void Configure(int events, int burstSeconds, int silentSeconds = 300, int foldMinutes = 10) {
    TNotifySettings s;
    s.Enabled = true;
    s.Station = "hala";
    s.SilentMs = silentSeconds * 1000;
    s.CaFile = home.Path("certs/ca.crt");
    s.Smtp.Host = "127.0.0.1";
    s.Smtp.Port = smtp->Port();
    s.Smtp.User = "stacja";
    s.Smtp.Password = QString::fromUtf8("hasło-poczty");
    s.Smtp.From = "stacja@hala.firma.pl";
    s.Modem.Port = GsmLink();
    s.Modem.Pin = "4321";
    TNotifyRecipient mail;
    mail.Id = 1;
    mail.Name = QString::fromUtf8("Dyżur");
    mail.Address = "dyzur@firma.pl";
    mail.Events = events;
    TNotifyRecipient sms = mail;
    sms.Id = 2;
    sms.Channel = TChannelKind::Sms;
    sms.Address = "+48600100200";
    TNotifyRecipient hook = mail;
    hook.Id = 3;
    hook.Channel = TChannelKind::Hook;
    hook.Address = QString("http://127.0.0.1:%1/hala").arg(http->Port());
    s.Recipients = {mail, sms, hook};
    TIniFile cfg(LibraryDir() + "Main.cfg");
    ASSERT_TRUE(SaveNotifySettings(cfg, s));
    cfg.WriteInteger("Notify", "BurstSeconds", burstSeconds);
    cfg.WriteInteger("Notify", "RetrySeconds", 1);
    cfg.WriteInteger("Notify", "FoldMinutes", foldMinutes);
  }

  void StartSim(const QStringList& devices) {
    QStringList arguments{"--pty",    link,        "--gsm", GsmLink(), "--gsm-store",
                          SmsStore(), "--gsm-pin", "4321",  "--seed",  "7"};
    for (const QString& d : devices) arguments << "--device" << d;
    sim = std::make_unique<testing::SimProcess>(KVR_SIM_PATH, arguments);
    ASSERT_TRUE(sim->Start(link)) << sim->Output().constData();
    ASSERT_TRUE(PumpUntil([&] { return QFile::exists(GsmLink()); }, 5000));
  }

  void Tree(int devices, int model = 23, int version = 31) {
    QByteArray tree = "[0]\r\nName=Hala\r\nParent=-1\r\n";
    for (int a = 1; a <= devices; ++a)
      tree += QString(
                  "[%1]\r\nName=Centrala %1\r\nParent=0\r\nAddress=%1\r\nDeviceID=%2\r\n"
                  "Version=%3\r\n")
                  .arg(a)
                  .arg(model)
                  .arg(version)
                  .toUtf8();
    home.WriteFile("Library/tree.dtf", tree);
  }

  TFMain& Start() {
    main = std::make_unique<TFMain>(QStringList{});
    main->SetPrompts(&prompts);
    main->RunStartup();
    main->FinishStartup();
    return *main;
  }

  void Close() {
    main->close();
    main.reset();
  }

  QString GsmLink() const { return home.Path("gsm-link"); }
  QString SmsStore() const { return home.Path("sms.jsonl"); }
  std::vector<QJsonObject> Sms() const {
    std::vector<QJsonObject> sent;
    QFile file(SmsStore());
    if (!file.open(QIODevice::ReadOnly)) return sent;
    for (const QByteArray& line : file.readAll().split('\n'))
      if (!line.isEmpty()) sent.push_back(QJsonDocument::fromJson(line).object());
    return sent;
  }
  bool WaitForSms(int count, int timeoutMs) const {
    return PumpUntil([&] { return int(Sms().size()) >= count; }, timeoutMs);
  }

  testing::TempHome home;
  std::unique_ptr<Peer> smtp;
  std::unique_ptr<Peer> http;
  QString link;
  std::unique_ptr<testing::SimProcess> sim;
  testing::ScriptedPrompts prompts;
  std::unique_ptr<TFMain> main;
};

TEST_F(StationNotify, AnAlarmRaisedInTheSimulatorArrivesAsMailSmsAndHook) {  // #28
  Tree(2);
  Configure(ecAll, 2);
  StartSim({"1:23:31", "2:23:31"});
  TFMain& station = Start();
  ASSERT_TRUE(station.Controller()->Active);
  ASSERT_NE(station.Notifications(), nullptr);
  ASSERT_TRUE(station.Notifications()->Running());
  // The station's start, first.
  ASSERT_TRUE(smtp->WaitForCount(1, 30000)) << home.ReadFile("Library/notify.log").constData();
  ASSERT_TRUE(http->WaitForCount(1, 10000)) << home.ReadFile("Library/notify.log").constData();
  ASSERT_TRUE(WaitForSms(1, 10000)) << home.ReadFile("Library/notify.log").constData();
  EXPECT_TRUE(smtp->Mails()[0].Subject.startsWith("KVR Scopera hala: START stacji, "));

  sim->Command("alarm 2 0x201");
  ASSERT_TRUE(smtp->WaitForCount(2, 30000)) << home.ReadFile("Library/notify.log").constData();
  ASSERT_TRUE(http->WaitForCount(2, 10000));
  ASSERT_TRUE(WaitForSms(2, 20000));

  const Peer::Mail mail = smtp->Mails()[1];
  const QString prefix = QString::fromUtf8(
      "KVR Scopera hala: ALARM Centrala 2 (adres 2): Alarm przeciwzamarzaniowy nagrzewnic, "
      "Zabrudzenie filtrów");
  EXPECT_TRUE(mail.Subject.startsWith(prefix)) << mail.Subject.toStdString();
  EXPECT_TRUE(kClock.match(mail.Subject).hasMatch()) << mail.Subject.toStdString();
  EXPECT_EQ(mail.Subject.size(), prefix.size() + 10);
  const QString body = QString(mail.Body).replace("\r\n", "\n");
  EXPECT_TRUE(body.startsWith(mail.Subject.mid(QString("KVR Scopera hala: ").size()) + "\n"))
      << body.toStdString();
  EXPECT_TRUE(mail.Body.contains("grupa: Hala; kod alarmu: 513 (0x00000201); czas: "))
      << mail.Body.toStdString();
  EXPECT_TRUE(mail.Tls);
  EXPECT_EQ(mail.Auth.isEmpty(), false);
  EXPECT_EQ(mail.To, QStringList{"dyzur@firma.pl"});

  const QString sms = Sms()[1]["text"].toString();
  EXPECT_TRUE(
      sms.startsWith("KVR Scopera hala: ALARM Centrala 2 (adres 2): Alarm "
                     "przeciwzamarzaniowy nagrzewnic, Zabrudzenie filtrow, "))
      << sms.toStdString();
  EXPECT_EQ(Sms()[1]["number"].toString(), "+48600100200");

  const QJsonObject hook = http->Posts()[1].Json();
  EXPECT_EQ(hook["station"].toString(), "hala");
  EXPECT_EQ(hook["kind"].toString(), "alarm");
  EXPECT_EQ(hook["device"].toString(), "Centrala 2");
  EXPECT_EQ(hook["address"].toInt(), 2);
  EXPECT_EQ(hook["group"].toString(), "Hala");
  EXPECT_EQ(hook["alarm"].toInteger(), 513);
  EXPECT_EQ(hook["alarms"].toArray(),
            (QJsonArray{QString::fromUtf8("Alarm przeciwzamarzaniowy nagrzewnic"),
                        QString::fromUtf8("Zabrudzenie filtrów")}));
  const QDateTime time = QDateTime::fromString(hook["time"].toString(), Qt::ISODate);
  ASSERT_TRUE(time.isValid()) << hook["time"].toString().toStdString();
  EXPECT_LT(std::abs(time.secsTo(QDateTime::currentDateTime())), 60);

  // Every attempt has its line in the notification log (the modem has the text a moment before
  // it answers).
  const QByteArray sent =
      "\twys\xB3"
      "ane\t";  // "wysłane" in code page 1250
  EXPECT_TRUE(
      PumpUntil([&] { return home.ReadFile("Library/notify.log").count(sent) == 6; }, 10000))
      << home.ReadFile("Library/notify.log").constData();
  Close();
  // The stop went out at the close.
  EXPECT_EQ(smtp->Count(), 3);
  EXPECT_TRUE(smtp->Mails()[2].Subject.contains("STOP stacji"));
  EXPECT_TRUE(smtp->Mails()[2].Subject.contains(QString::fromUtf8("zamknięta przez operatora")));
}

// What each mail and post was about, by its device or station event; each id once.
std::map<QString, int> Topics(const std::vector<Peer::Mail>& mails) {
  std::map<QString, int> topics;
  for (const Peer::Mail& m : mails) {
    QString topic = m.Subject;
    topic.remove(kClock);
    ++topics[topic.section(", ", 0, 0)];
  }
  return topics;
}

TEST_F(StationNotify, ServersStoppedFor30sGetEveryQueuedMessageOnceWhenBack) {  // #28
  Tree(3);
  Configure(ecAlarm | ecStation, 2, 300, 0);
  StartSim({"1:23:31", "2:23:31", "3:23:31"});
  TFMain& station = Start();
  ASSERT_TRUE(smtp->WaitForCount(1, 30000)) << home.ReadFile("Library/notify.log").constData();
  ASSERT_TRUE(http->WaitForCount(1, 10000));

  smtp->Stop();
  http->Stop();
  // Three alarms further apart than a burst: three messages for each recipient.
  for (int address : {1, 2, 3}) {
    sim->Command(QString("alarm %1 0x%2").arg(address).arg(1 << address, 0, 16).toUtf8());
    PumpFor(4000);
  }
  PumpFor(30000 - 12000);  // the servers stay away for 30 s
  const QByteArray failed = home.ReadFile("Library/notify.log");
  EXPECT_GE(failed.count("\tb\xB3\xB9"
                         "d, ponowienie za"),
            2)
      << failed.constData();
  EXPECT_GE(station.Notifications()->QueueSize(), 6) << "mail and hook wait, three each";
  ASSERT_TRUE(smtp->Start()) << smtp->Error().toStdString();
  ASSERT_TRUE(http->Start()) << http->Error().toStdString();

  // Back: within the pause the queue has reached by then (it doubles from 1 s).
  ASSERT_TRUE(smtp->WaitForCount(4, 90000)) << home.ReadFile("Library/notify.log").constData();
  ASSERT_TRUE(http->WaitForCount(4, 30000)) << home.ReadFile("Library/notify.log").constData();
  PumpFor(5000);  // anything sent twice would have come by now
  EXPECT_EQ(smtp->Count(), 4);
  EXPECT_EQ(http->Count(), 4);
  EXPECT_EQ(station.Notifications()->QueueSize(), 0);
  std::set<QString> ids;
  for (const Peer::Mail& m : smtp->Mails()) ids.insert(m.Headers["Message-ID"]);
  for (const Peer::Post& p : http->Posts()) ids.insert(p.Headers["X-Scopera-Id"]);
  EXPECT_EQ(ids.size(), 8u);
  const std::map<QString, int> topics = Topics(smtp->Mails());
  for (int address : {1, 2, 3})
    EXPECT_EQ(
        topics.count(QString("KVR Scopera hala: ALARM Centrala %1 (adres %1): ").arg(address) +
                     QString::fromUtf8(address == 1   ? "Alarm silnika (termika)"
                                       : address == 2 ? "Brak sprężu wentylatora nawiewu"
                                                      : "Brak sprężu wentylatora wyciągu")),
        1u)
        << address;
  // In the order they came.
  std::vector<int> order;
  for (const Peer::Post& p : http->Posts()) order.push_back(p.Json()["address"].toInt(-1));
  EXPECT_EQ(order, (std::vector<int>{-1, 1, 2, 3}));
}

// How often each event's line came, over all the mails' texts.
std::map<QString, int> EventLines(const std::vector<Peer::Mail>& mails) {
  std::map<QString, int> lines;
  for (const Peer::Mail& m : mails)
    for (const QString& line : QString(m.Body).replace("\r\n", "\n").split('\n'))
      if (!line.isEmpty() && !line.startsWith(' ') && !line.startsWith("--") &&
          !line.startsWith("KVR Scopera"))
        ++lines[line.section(", ", 0, 0)];
  return lines;
}

TEST_F(StationNotify, ARestartWithMessagesQueuedLosesNoneAndSendsNoneTwice) {  // #28
  Tree(2);
  Configure(ecAlarm | ecStation, 2, 300, 0);
  StartSim({"1:23:31", "2:23:31"});
  Start();
  ASSERT_TRUE(smtp->WaitForCount(1, 30000)) << home.ReadFile("Library/notify.log").constData();
  ASSERT_TRUE(http->WaitForCount(1, 10000));
  smtp->Stop();
  http->Stop();
  sim->Command("alarm 1 0x1");
  ASSERT_TRUE(PumpUntil([&] { return main->Notifications()->QueueSize() >= 2; }, 20000));
  PumpFor(4000);
  sim->Command("alarm 2 0x1");
  ASSERT_TRUE(PumpUntil([&] { return main->Notifications()->QueueSize() >= 4; }, 20000));
  Close();  // its stop cannot go either: it waits with the rest, or joins the open burst

  // The queue file holds them all, and says the station stopped as it should.
  const QJsonObject queue = QJsonDocument::fromJson(home.ReadFile("notify.queue")).object();
  EXPECT_FALSE(queue["running"].toBool());
  EXPECT_GE(queue["entries"].toArray().size(), 4);
  EXPECT_EQ(queue["alarms"].toObject()["1"].toInt(), 1);
  EXPECT_EQ(queue["alarms"].toObject()["2"].toInt(), 1);

  ASSERT_TRUE(smtp->Start()) << smtp->Error().toStdString();
  ASSERT_TRUE(http->Start()) << http->Error().toStdString();
  Start();
  // The two alarms, the stop and the new start: every event once, wherever its burst put it.
  const std::map<QString, int> expected = {
      {"START stacji", 2},
      {"STOP stacji", 1},
      {QString::fromUtf8("ALARM Centrala 1 (adres 1): Alarm przeciwzamarzaniowy nagrzewnic"), 1},
      {QString::fromUtf8("ALARM Centrala 2 (adres 2): Alarm przeciwzamarzaniowy nagrzewnic"), 1}};
  ASSERT_TRUE(PumpUntil([&] { return EventLines(smtp->Mails()) == expected; }, 30000))
      << home.ReadFile("Library/notify.log").constData();
  PumpFor(5000);  // a repeat would have come by now
  EXPECT_EQ(EventLines(smtp->Mails()), expected)
      << "the devices still in alarm after the restart are not reported again";
  std::set<QString> ids;
  for (const Peer::Mail& m : smtp->Mails()) ids.insert(m.Headers["Message-ID"]);
  EXPECT_EQ(int(ids.size()), smtp->Count());
  // The hook got the same messages, each once.
  EXPECT_EQ(http->Count(), smtp->Count());
  std::set<QString> hookIds;
  for (const Peer::Post& p : http->Posts()) hookIds.insert(p.Headers["X-Scopera-Id"]);
  EXPECT_EQ(int(hookIds.size()), http->Count());
  // A clean stop: the new start says nothing of a failure.
  for (const Peer::Mail& m : smtp->Mails())
    EXPECT_FALSE(m.Body.contains(QString::fromUtf8("nie zakończyła")));
}

TEST_F(StationNotify, FortyDevicesFallingSilentAtOnceMakeOneMessagePerRecipient) {  // #28
  Tree(40);
  Configure(ecSilent, 30, 3);
  QStringList devices;
  for (int a = 1; a <= 40; ++a) devices << QString("%1:23:31").arg(a);
  StartSim(devices);
  {
    TIniFile cfg(LibraryDir() + "Main.cfg");
    cfg.WriteInteger("Communication", "rsTimeOut", 100);
  }
  TFMain& station = Start();
  // A silent device costs the poll a time-out per request of its pass; the line's quiet after a
  // time-out is shortened so that forty of them are found within a minute.
  station.Controller()->SerialGuardMs = 20;
  ASSERT_TRUE(PumpUntil(
      [&] {
        for (const auto& d : station.Controller()->Devices)
          if (!d->Connected) return false;
        return true;
      },
      90000));
  for (int a = 1; a <= 40; ++a) sim->Command(QString("mute %1").arg(a).toUtf8());

  ASSERT_TRUE(smtp->WaitForCount(1, 180000)) << home.ReadFile("Library/notify.log").constData();
  ASSERT_TRUE(http->WaitForCount(1, 30000));
  ASSERT_TRUE(WaitForSms(1, 30000));
  PumpFor(35000);  // a second message would have had its burst by now
  ASSERT_EQ(smtp->Count(), 1);
  ASSERT_EQ(http->Count(), 1);
  ASSERT_EQ(Sms().size(), 1u);
  const Peer::Mail mail = smtp->Mails()[0];
  EXPECT_EQ(mail.Subject, QString::fromUtf8("KVR Scopera hala: 40 zdarzeń: BRAK ODPOWIEDZI (40)"));
  for (int a = 1; a <= 40; ++a)
    EXPECT_TRUE(mail.Body.contains(QString("BRAK ODPOWIEDZI Centrala %1 (adres %1) od ").arg(a)))
        << a;
  const QJsonObject hook = http->Posts()[0].Json();
  EXPECT_EQ(hook["count"].toInt(), 40);
  EXPECT_EQ(hook["events"].toArray().size(), 40);
  const QString sms = Sms()[0]["text"].toString();
  EXPECT_TRUE(sms.startsWith("KVR Scopera hala: 40 zdarzen: BRAK ODPOWIEDZI (40)"))
      << sms.toStdString();
  EXPECT_LE(sms.size(), 160);
}

}  // namespace
}  // namespace scopera
