// The texts of the messages: the issue's own example, Polish letters in an SMS, the cut at 160
// characters, the hook's JSON, and the MIME form of the e-mail's header fields.

#include "notify/notify_text.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include "notify/mail_channel.h"

namespace scopera {
namespace {

// Passed as "today" to the formatting calls. An event dated kToday shows only its time, and one
// from another day shows its date as well, so the expected texts do not depend on the day the
// tests run.
const QDate kToday(2026, 3, 14);

// The offset is fixed at 3600 s (+01:00), so the expected times hold in whatever time zone the
// machine runs. With `previous` left at 0, every bit set in `word` counts as newly raised.
TNotifyEvent Alarm(const QString& device, int address, uint32_t word, const QTime& at,
                   uint32_t previous = 0) {
  TNotifyEvent e;
  e.Kind = TNotifyKind::Alarm;
  e.Time = QDateTime(kToday, at, Qt::OffsetFromUTC, 3600);
  e.Device = device;
  e.Address = address;
  e.AlarmWord = word;
  e.Previous = previous;
  e.Group = "Hala produkcyjna";
  return e;
}

// Time lies 300 s after Since, which lets a test tell which of the two a line prints: a silent
// device must show the start of its silence. The name carries Polish letters so that the SMS tests
// also exercise their replacement.
TNotifyEvent Silent(int address, const QTime& since) {
  TNotifyEvent e;
  e.Kind = TNotifyKind::DeviceSilent;
  e.Since = QDateTime(kToday, since, Qt::OffsetFromUTC, 3600);
  e.Time = e.Since.addSecs(300);
  e.Device = QString::fromUtf8("Nawiew żółty %1").arg(address);
  e.Address = address;
  return e;
}

TEST(NotifyText, TheIssuesExampleWordForWord) {  // #28
  const TNotifyEvent e = Alarm(QString::fromUtf8("Wentylacja lakierni"), 3, 0x1, QTime(2, 14, 7));
  const QString expected = QString::fromUtf8(
      "KVR Scopera Hala-3: ALARM Wentylacja lakierni (adres 3): Alarm przeciwzamarzaniowy "
      "nagrzewnic, 02:14:07");
  EXPECT_EQ(MessageTitle("Hala-3", {e}, kToday), expected);
  EXPECT_EQ(SmsText("Hala-3", {e}, kToday), expected);  // nothing in it to transliterate
}

TEST(NotifyText, EventLines) {  // #28
  // The word is 0 here, so the name of the alarm that ended can only come from Previous (0x200).
  TNotifyEvent cleared = Alarm("Biuro", 5, 0, QTime(3, 0, 1), 0x200);
  cleared.Kind = TNotifyKind::AlarmCleared;
  // Going from 0x201 to 0x1 drops bit 0x200 while 0x1 stays. The line must still be an ALARM, with
  // the dropped alarm named in brackets as gone.
  TNotifyEvent partly = Alarm("Biuro", 5, 0x1, QTime(3, 0, 2), 0x201);
  TNotifyEvent yesterday = Alarm("Biuro", 5, 0x1, QTime(23, 59, 59));
  // 14 March 23:59:59 less one day is 13 March, only a calendar day away from kToday, yet enough
  // to bring the date into the line.
  yesterday.Time = yesterday.Time.addDays(-1);
  TNotifyEvent back = Silent(6, QTime(1, 0, 0));
  back.Kind = TNotifyKind::DeviceBack;
  // 680 s after 01:00:00 is 01:11:20. The line gives the silence in whole minutes, so the odd 20 s
  // are dropped and 11 min remain.
  back.Time = back.Since.addSecs(11 * 60 + 20);
  TNotifyEvent link;
  link.Kind = TNotifyKind::LinkDown;
  link.Since = QDateTime(kToday, QTime(4, 5, 6), Qt::OffsetFromUTC, 3600);
  // Time becomes 04:10:06, but the expected line says 04:05:06: a lost link, like a silent device,
  // is reported from when it began.
  link.Time = link.Since.addSecs(300);
  link.Detail = "COM1";
  TNotifyEvent stop;
  stop.Kind = TNotifyKind::StationStop;
  stop.Time = QDateTime(kToday, QTime(5, 0, 0), Qt::OffsetFromUTC, 3600);
  stop.Detail = "zatrzymana przez system, SIGTERM";
  TNotifyEvent folded = Alarm("Biuro", 5, 0x1, QTime(6, 0, 0));
  folded.Changes = 7;
  const struct {
    const char* name;
    TNotifyEvent event;
    const char* line;
  } cases[] = {
      {"cleared", cleared, "KONIEC ALARMU Biuro (adres 5): Zabrudzenie filtrów, 03:00:01"},
      {"partly cleared", partly,
       "ALARM Biuro (adres 5): Alarm przeciwzamarzaniowy nagrzewnic (ustąpiło: Zabrudzenie "
       "filtrów), 03:00:02"},
      {"another day", yesterday,
       "ALARM Biuro (adres 5): Alarm przeciwzamarzaniowy nagrzewnic, 13.03.2026 23:59:59"},
      {"silent", Silent(6, QTime(1, 0, 0)), "BRAK ODPOWIEDZI Nawiew żółty 6 (adres 6) od 01:00:00"},
      {"back", back, "ZNÓW ODPOWIADA Nawiew żółty 6 (adres 6), 01:11:20 (nie odpowiadał 11 min)"},
      {"link down", link, "BRAK ŁĄCZA z regulatorami (COM1) od 04:05:06"},
      {"stop", stop, "STOP stacji, 05:00:00 (zatrzymana przez system, SIGTERM)"},
      {"folded", folded,
       "ALARM Biuro (adres 5): Alarm przeciwzamarzaniowy nagrzewnic, 06:00:00 (zmian od "
       "poprzedniej wiadomości: 7)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EventLine(c.event, kToday), QString::fromUtf8(c.line));
  }
}

// One takes the singular. Numbers ending in 2 to 4 take the second form unless their last two
// digits are 12 to 14, and the rest take the third. So 22 and 124 go with 2, while 12, 14 and 112
// go with 5, which is why testing the last digit alone would not do.
TEST(NotifyText, PolishCountsTakeTheirForms) {  // #28
  const struct {
    int n;
    const char* text;
  } cases[] = {{1, "1 zdarzenie"},    {2, "2 zdarzenia"}, {4, "4 zdarzenia"},
               {5, "5 zdarzeń"},      {12, "12 zdarzeń"}, {14, "14 zdarzeń"},
               {22, "22 zdarzenia"},  {40, "40 zdarzeń"}, {112, "112 zdarzeń"},
               {124, "124 zdarzenia"}};
  for (const auto& c : cases)
    EXPECT_EQ(PolishCount(c.n, "zdarzenie", "zdarzenia", "zdarzeń"), QString::fromUtf8(c.text));
}

TEST(NotifyText, AnSmsHasNoPolishLettersAndAtMost160Characters) {  // #28
  // Besides the Polish letters, the name holds a long dash, which must come out as a plain hyphen.
  const TNotifyEvent e =
      Alarm(QString::fromUtf8("Łódź — Zażółć gęślą jaźń"), 7, 0x4, QTime(2, 14, 7));
  EXPECT_EQ(SmsText("Hala-3", {e}, kToday),
            "KVR Scopera Hala-3: ALARM Lodz - Zazolc gesla jazn (adres 7): Brak sprezu "
            "wentylatora nawiewu, 02:14:07");
  // Forty devices silent: the title counts them, the lines that fit follow, and the text is
  // cut to one SMS with "..." at its end.
  std::vector<TNotifyEvent> silent;
  // The address doubles as the seconds, so each line is distinct. The opening up to " - " takes 55
  // characters and the first line with its "; " another 54, making 109. The second line needs 52
  // more, which would reach 161, so the cut falls inside it.
  for (int a = 1; a <= 40; ++a) silent.push_back(Silent(a, QTime(2, 0, a)));
  const QString sms = SmsText("Hala-3", silent, kToday);
  EXPECT_EQ(sms.size(), 160);
  EXPECT_TRUE(sms.endsWith("...")) << sms.toStdString();
  EXPECT_TRUE(
      sms.startsWith("KVR Scopera Hala-3: 40 zdarzen: BRAK ODPOWIEDZI (40) - BRAK "
                     "ODPOWIEDZI Nawiew zolty 1 (adres 1) od 02:00:01; "))
      << sms.toStdString();
  for (const QChar c : sms) EXPECT_TRUE(c.unicode() >= 0x20 && c.unicode() < 0x7F) << c.unicode();
}

TEST(NotifyText, SmsCharactersAreThoseEveryModemCharacterSetShares) {  // #28
  // A replacement can be longer than what it replaces ("$" gives three characters, "°" likewise),
  // so the 160 limit has to be applied after it. A character with no counterpart gives one "?"
  // each. The quotation literal is split because a C++ hex escape takes in every hex digit that
  // follows, and the "c" of "cytat" is one.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"ąćęłńóśźż ĄĆĘŁŃÓŚŹŻ", "acelnoszz ACELNOSZZ"},
      {"jan@firma.pl", "jan(at)firma.pl"},  // '@' is 0x00 in the GSM alphabet
      {"a_b [c] {d} ~e | f\\g", "a-b (c) (d) -e / f/g"},
      {"cena 5$", "cena 5USD"},
      {"dwie\nlinie", "dwie; linie"},
      {"ctrl\x1Az", "ctrl?z"},  // never Ctrl-Z: it would end the message
      {"esc\x1B", "esc?"},
      {"\xE2\x80\x9E"
       "cytat\xE2\x80\x9D\xE2\x80\xA6",
       "\"cytat\"..."},
      {"20°C", "20st.C"},
      {"日本", "??"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(SmsCharacters(QString::fromUtf8(c.in)), QString::fromLatin1(c.out));
  }
}

TEST(NotifyText, TheHookCarriesStationKindDeviceAlarmsWordAndTimeWithItsOffset) {  // #28
  // 0x200 was already set before and 0x1 is new, so the full list and the list of raised alarms
  // must differ.
  const TNotifyEvent e =
      Alarm(QString::fromUtf8("Wentylacja lakierni"), 3, 0x201, QTime(2, 14, 7), 0x200);
  const QJsonObject o = HookJson("Hala-3", "m-1", {e}, kToday);
  EXPECT_EQ(o["station"].toString(), "Hala-3");
  EXPECT_EQ(o["id"].toString(), "m-1");
  EXPECT_EQ(o["kind"].toString(), "alarm");
  EXPECT_EQ(o["device"].toString(), QString::fromUtf8("Wentylacja lakierni"));
  EXPECT_EQ(o["address"].toInt(), 3);
  EXPECT_EQ(o["group"].toString(), "Hala produkcyjna");
  // 0x201 is 512 + 1 = 513. The word is an unsigned 32-bit value, and with its top bit set it
  // would not fit the int that toInt() returns, hence toInteger().
  EXPECT_EQ(o["alarm"].toInteger(), 513);
  // The outer parentheses are needed: the preprocessor does not see braces as grouping, so the
  // comma in the list would otherwise split the macro's arguments.
  EXPECT_EQ(o["alarms"].toArray(),
            (QJsonArray{QString::fromUtf8("Alarm przeciwzamarzaniowy nagrzewnic"),
                        QString::fromUtf8("Zabrudzenie filtrów")}));
  // Only bits set now and not before: 0x201 without 0x200 leaves 0x1. Nothing went the other way,
  // so the cleared list below is present but empty.
  EXPECT_EQ(o["raised"].toArray(),
            QJsonArray{QString::fromUtf8("Alarm przeciwzamarzaniowy nagrzewnic")});
  EXPECT_EQ(o["cleared"].toArray(), QJsonArray{});
  EXPECT_EQ(o["time"].toString(), "2026-03-14T02:14:07+01:00");
  EXPECT_EQ(o["count"].toInt(), 1);
  EXPECT_EQ(o["events"].toArray().size(), 1);
  EXPECT_EQ(o["title"].toString(), MessageTitle("Hala-3", {e}, kToday));
  EXPECT_EQ(o["text"].toString(), o["title"].toString());
}

TEST(NotifyText, SeveralEventsInOneHook) {  // #28
  const std::vector<TNotifyEvent> events = {Silent(1, QTime(2, 0, 1)), Silent(2, QTime(2, 0, 2)),
                                            Alarm("Biuro", 5, 0x1, QTime(2, 0, 3))};
  const QJsonObject o = HookJson("Hala-3", "m-2", events, kToday);
  EXPECT_EQ(o["count"].toInt(), 3);
  EXPECT_EQ(o["kind"].toString(), "device_silent");  // the first event's, at the top
  EXPECT_EQ(o["address"].toInt(), 1);
  const QJsonArray list = o["events"].toArray();
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[1].toObject()["address"].toInt(), 2);
  EXPECT_EQ(list[1].toObject()["since"].toString(), "2026-03-14T02:00:02+01:00");
  EXPECT_EQ(list[2].toObject()["kind"].toString(), "alarm");
  EXPECT_EQ(o["title"].toString(), QString::fromUtf8("KVR Scopera Hala-3: 3 zdarzenia: BRAK "
                                                     "ODPOWIEDZI (2), ALARM (1)"));
  // Three event lines joined by two line breaks, with none after the last.
  EXPECT_EQ(o["message"].toString().count('\n'), 2);
}

// Each encoded word decodes to a piece of the text, the pieces make the whole text, and no line
// of the header is longer than 76 characters ("Subject: " in front of the first).
TEST(MailText, HeaderTextIsEncodedWordsOfUtf8FoldedWithinTheLineLimit) {  // #28
  // Plain ASCII must be encoded too, and the empty text must still give a well-formed word. Each
  // emoji is four UTF-8 bytes, so a run of them makes a split at a fixed byte count likely to land
  // inside a character.
  const QString texts[] = {
      "ASCII only",
      QString::fromUtf8("KVR Scopera Hala-3: 40 zdarzeń: BRAK ODPOWIEDZI (40), ZNÓW ODPOWIADA "
                        "(3), BRAK ŁĄCZA (1), ŁĄCZE PRZYWRÓCONE (1) żółć żółć żółć żółć"),
      QString::fromUtf8("emoji \xF0\x9F\x94\xA5 across a word's end \xF0\x9F\x94\xA5\xF0\x9F\x94"
                        "\xA5\xF0\x9F\x94\xA5\xF0\x9F\x94\xA5\xF0\x9F\x94\xA5\xF0\x9F\x94\xA5"),
      QString(),
  };
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    const QByteArray header = "Subject: " + EncodedHeaderText(text);
    QByteArray decoded;
    for (const QByteArray& line : header.split('\n')) {
      EXPECT_LE(line.size(), 77) << line.constData();  // 76 and the CR
      // Nine is the length of "Subject: ", which only the first line has. Trimming removes the CR
      // left by the split and the space that marks a folded line.
      const QByteArray word = line.trimmed().mid(line.startsWith("Subject: ") ? 9 : 0).trimmed();
      ASSERT_TRUE(word.startsWith("=?UTF-8?B?") && word.endsWith("?=")) << word.constData();
      // The opening "=?UTF-8?B?" is 10 characters and the closing "?=" is 2, so the payload is the
      // word less 12.
      const QByteArray piece = QByteArray::fromBase64(word.mid(10, word.size() - 12));
      // A character cut at the edge of a word decodes to the replacement character, which encodes
      // to other bytes than the piece had. Checking only the joined text would miss this, since
      // the bytes come together again there.
      EXPECT_TRUE(QString::fromUtf8(piece).toUtf8() == piece) << "a character cut in two";
      decoded += piece;
    }
    EXPECT_EQ(QString::fromUtf8(decoded), text);
  }
}

TEST(MailText, TheMessageHasItsHeadersAndItsTextInBase64Lines) {  // #28
  const QDateTime date(QDate(2026, 3, 14), QTime(2, 14, 37), Qt::OffsetFromUTC, 3600);
  const QByteArray m = MailMessage("stacja@firma.pl", {"jan@firma.pl", "dyzur@firma.pl"}, "Hala-3",
                                   QString::fromUtf8("Temat ż"),
                                   QString::fromUtf8("Treść\nlinia 2\n"), "abc-1", date);
  const int end = m.indexOf("\r\n\r\n");
  ASSERT_GT(end, 0);
  // Keeps the line end of the last header, so that the checks ending in "\r\n" work whichever
  // header comes last.
  const QByteArray head = m.left(end + 2);
  EXPECT_TRUE(head.contains("Date: Sat, 14 Mar 2026 02:14:37 +0100\r\n")) << head.constData();
  EXPECT_TRUE(head.contains("Message-ID: <abc-1.scopera@firma.pl>\r\n"));
  EXPECT_TRUE(head.contains("To: jan@firma.pl,\r\n dyzur@firma.pl\r\n"));
  EXPECT_TRUE(head.contains("MIME-Version: 1.0\r\n"));
  EXPECT_TRUE(head.contains("Content-Type: text/plain; charset=UTF-8\r\n"));
  EXPECT_TRUE(head.contains("Content-Transfer-Encoding: base64\r\n"));
  EXPECT_TRUE(head.contains("Auto-Submitted: auto-generated\r\n"));
  const QByteArray body = m.mid(end + 4);
  for (const QByteArray& line : body.split('\n')) EXPECT_LE(line.size(), 77);
  // The text's own "\n" must have become "\r\n" before encoding, because the line ends inside the
  // Base64 are part of the content.
  EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(QByteArray(body).replace("\r\n", ""))),
            QString::fromUtf8("Treść\r\nlinia 2\r\n"));
}

}  // namespace
}  // namespace scopera
