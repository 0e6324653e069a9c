// The gateway administration without its windows: settings read and written, accounts listed,
// the date of the last update, and an update uploaded with its transfer log, against the
// simulated gateway.

#include "commsetup/gateway_admin.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <deque>

#include "commsetup/sim_rigs.h"
#include "commsetup/srv_exchange.h"
#include "commsetup/update_file.h"
#include "platform/program_folder.h"
#include "support/temp_home.h"
#include "support/test_text.h"

namespace scopera {
namespace {

// A gateway that answers from a script: the answer's code for each command in turn.
class ScriptedExchange : public TSrvExchange {
 public:
  // Records the command before looking at the script, so a request that gets no answer still
  // counts in Sent. An exhausted script and a negative code both return false. With Codes {scRead,
  // -1}, the first call succeeds, the second fails on the -1 and the third on the empty queue.
  bool SendSrvCmd(TSrvCmd& command) override {
    Sent.push_back(command);
    if (Codes.empty()) return false;
    const int code = Codes.front();
    Codes.pop_front();
    if (code < 0) return false;
    // The caller's command becomes the answer in place, with its data dropped. Sent holds a copy
    // made earlier, so the request can still be examined.
    command.Code = uint8_t(code);
    command.SetSize(0);
    return true;
  }
  std::deque<int> Codes;  // -1: no answer
  std::vector<TSrvCmd> Sent;
};

// Fixture with a client already connected to the simulated gateway. A failed ASSERT in SetUp keeps
// the test body from running, so the tests need not check the connection again. The exchange
// refers to the client and is declared after it, hence destroyed before it.
class GatewayAdmin : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig.Listening());
    ASSERT_TRUE(rig.Connect(client));
  }
  // Asks the simulator directly instead of going through the exchange, so a written value is not
  // checked with the same code that wrote it.
  QByteArray Setting(uint32_t address) {
    QByteArray value;
    rig.Gateway().Setting(address, &value);
    return value;
  }

  testing::TempHome home;
  testing::GatewayRig rig;
  TEthClient client;
  TEthExchange exchange{client};
};

// A failed read becomes "?", which matches no expected text, so the comparison shows which row
// failed. The order of kGatewaySettings is also the row order, counted from 0, of the values that
// ApplyGatewaySettings takes.
TEST_F(GatewayAdmin, SettingsAreReadInTheirTextForms) {  // #16
  QStringList texts;
  for (const TGatewaySetting& setting : kGatewaySettings)
    texts.append(ReadGatewaySetting(exchange, setting).value_or("?"));
  EXPECT_EQ(texts, QStringList({"192.168.1.100", "255.255.255.0", "192.168.1.1", "001A2B3C4D5E",
                                "1", "Nie"}));
}

TEST_F(GatewayAdmin, ApplyWritesEveryRowOrStopsAtTheFirstBadOne) {  // #16
  // The spaces in the hardware address are dropped: "00 1A 2B 3C 4D 5F" is stored as the six bytes
  // 001A2B3C4D5F.
  QStringList values = {"10.1.2.3", "255.255.0.0", "10.1.2.254", "00 1A 2B 3C 4D 5F", "0", "Tak"};
  TApplyOutcome outcome = ApplyGatewaySettings(exchange, values);
  EXPECT_EQ(outcome.Kind, TApplyOutcome::Done);
  EXPECT_EQ(outcome.Text(), QString::fromUtf8("Zapis ustawień wykonano pomyślnie."));
  EXPECT_EQ(Setting(0x08), QByteArray::fromHex("0A010203"));
  EXPECT_EQ(Setting(0x18), QByteArray::fromHex("FFFF0000"));
  EXPECT_EQ(Setting(0x10), QByteArray::fromHex("0A0102FE"));
  EXPECT_EQ(Setting(0x00), QByteArray::fromHex("001A2B3C4D5F"));
  EXPECT_EQ(Setting(0x2A), QByteArray::fromHex("00"));
  EXPECT_EQ(Setting(0x2B), QByteArray::fromHex("AA"));

  // Row 3 wrong: rows 0-2 are written and stay written, nothing from row 3 on.
  values = {"10.9.9.9", "255.255.255.0", "10.9.9.1", "00 1A 2B", "1", "Nie"};
  outcome = ApplyGatewaySettings(exchange, values);
  EXPECT_EQ(outcome.Kind, TApplyOutcome::BadValue);
  EXPECT_EQ(outcome.Text(), QString::fromUtf8("Niepoprawna wartość (wiersz 3)"));
  EXPECT_EQ(Setting(0x08), QByteArray::fromHex("0A090909"));
  EXPECT_EQ(Setting(0x10), QByteArray::fromHex("0A090901"));
  // Still the address from the first call, since the three bytes of "00 1A 2B" were refused. Row 4
  // would have become 01 in the second call, so its 00 shows that nothing after the bad row went
  // out.
  EXPECT_EQ(Setting(0x00), QByteArray::fromHex("001A2B3C4D5F"));
  EXPECT_EQ(Setting(0x2A), QByteArray::fromHex("00"));
}

// Blanks before the digits are accepted, but each of the four parts must be present and fit one
// byte. Cut to a byte, 300 would turn into 300 - 256 = 44, a valid but different address.
TEST_F(GatewayAdmin, DottedValuesNeedFourPartsOfAtMost255) {  // #16
  const TGatewaySetting& ip = kGatewaySettings[0];
  const struct {
    const char* text;
    bool ok;
  } cases[] = {
      {"192.168.1.10", true},   {"  1.  2.  3.  4", true}, {"0.0.0.0", true},
      {"192.168.1.300", false},  // would reach the gateway as 44
      {"192.168.1", false},     {"192.168.1.", false},     {"1.2.3.4.5", false},
      {"192.168.1.x", false},   {"1..2.3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TSrvCmd command;
    EXPECT_EQ(ParseGatewaySetting(ip, c.text, &command), c.ok);
  }
  TSrvCmd command;
  ASSERT_TRUE(ParseGatewaySetting(ip, "  1.  2.  3.  4", &command));
  EXPECT_EQ(command.Data(), QByteArray::fromHex("01020304"));
  ASSERT_TRUE(ParseGatewaySetting(kGatewaySettings[3], "00 1A 2B 3C 4D 5E", &command));
  EXPECT_EQ(command.Data(), QByteArray::fromHex("001A2B3C4D5E"));
  // 256 is one more than a byte can hold, and this row is stored as a single byte.
  EXPECT_FALSE(ParseGatewaySetting(kGatewaySettings[4], "256", &command));
}

// "Tak" and "Nie" only: an empty cell left by a read that failed must not go out as 0 and
// unlock the gateway's pages.
TEST_F(GatewayAdmin, YesAndNoAreReadStrictly) {  // #24
  // Blanks around the word are forgiven, while another case, a number, another language or a
  // trailing character is refused.
  const TGatewaySetting& lock = kGatewaySettings[5];
  const struct {
    const char* text;
    const char* sent;  // nullptr: refused
  } cases[] = {{"Tak", "AA"},    {"Nie", "00"},  {" Tak ", "AA"},  {"", nullptr},
               {"tak", nullptr}, {"1", nullptr}, {"Yes", nullptr}, {"Nie!", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TSrvCmd command;
    // For a refused text only the result is checked, so the test promises nothing about what the
    // command then holds.
    EXPECT_EQ(ParseGatewaySetting(lock, c.text, &command), c.sent != nullptr);
    if (c.sent) {
      EXPECT_EQ(command.Data(), QByteArray::fromHex(c.sent));
    }
  }
}

// A row whose read failed stops "Zastosuj" as a wrong value does, before anything of it goes
// out; the rows before it are written.
TEST_F(GatewayAdmin, AnUnreadRowIsNeverWritten) {  // #24
  // Turns the lock on first, so that the last check can tell an untouched AA from a 00 written by
  // mistake.
  ASSERT_EQ(ApplyGatewaySettings(
                exchange, {"10.1.2.3", "255.255.0.0", "10.1.2.254", "001A2B3C4D5E", "1", "Tak"})
                .Kind,
            TApplyOutcome::Done);
  // The last argument lists the rows whose read failed, here row 5. The outcome must be Unread and
  // not BadValue, because the user is then told to type the value or read the settings again.
  const TApplyOutcome outcome = ApplyGatewaySettings(
      exchange, {"10.7.7.7", "255.255.0.0", "10.1.2.254", "001A2B3C4D5E", "1", ""}, {5});
  EXPECT_EQ(outcome.Kind, TApplyOutcome::Unread);
  EXPECT_EQ(outcome.Row, 5);
  EXPECT_EQ(outcome.Text(), QString::fromUtf8("Nie odczytano wartości (wiersz 5): wpisz ją lub "
                                              "odczytaj ustawienia ponownie"));
  EXPECT_EQ(Setting(0x08), QByteArray::fromHex("0A070707")) << "the rows before are written";
  EXPECT_EQ(Setting(0x2B), QByteArray::fromHex("AA")) << "the HTTP lock stays on";
}

// A refusal is the command's code with the bit 0x80 set, so row 0 is accepted and row 1 refused.
// The text gives the address in decimal, 0x18 = 24, which the scripted answer leaves in the
// command.
TEST(GatewayAdminRefusal, RefusedWriteNamesTheAnswersParameter) {  // #16
  ScriptedExchange refusing;
  refusing.Codes = {scWriteSetting, scWriteSetting | 0x80};
  const TApplyOutcome outcome = ApplyGatewaySettings(
      refusing, {"10.1.2.3", "255.255.0.0", "10.1.2.254", "001A2B3C4D5E", "1", "Nie"});
  EXPECT_EQ(outcome.Kind, TApplyOutcome::WriteFailed);
  EXPECT_EQ(outcome.Row, 1);
  EXPECT_EQ(outcome.Text(),
            QString::fromUtf8("Nastąpił błąd podczas próby zapisania konfiguracji. (24)"))
      << "the subnet mask's address, 0x18";
  // Rows 2 to 5 are not sent after the refusal.
  EXPECT_EQ(refusing.Sent.size(), 2u);
}

// The two simulated accounts cover both forms of the permissions text: named rights for the first,
// a bare level for the second.
TEST_F(GatewayAdmin, AccountsAreListedUpToTheFirstEmptySlot) {  // #16
  const QList<TGatewayUser> users = ReadGatewayUsers(exchange);
  ASSERT_EQ(users.size(), 2);
  EXPECT_EQ(users[0].Login, "admin");
  EXPECT_EQ(GatewayUserPermissions(users[0]), "Administrator, Zapisywanie");
  EXPECT_EQ(users[1].Login, "serwis");
  EXPECT_EQ(GatewayUserPermissions(users[1]), "Poziom = 2");
  EXPECT_EQ(GatewayUserFlags(7, false), 0x17);
}

// Follows an update all the way: compiled from a file record, encoded, checked and uploaded, then
// looked for in the gateway's memory, in its update date and in the transfer log.
TEST_F(GatewayAdmin, UploadLandsInTheGatewayAndItsDateComesBack) {  // #16
  // The date is expected in its Polish form, with no leading zero in the day, so the locale is
  // fixed for this test.
  const testing::LocaleGuard polish(testing::Polish());
  QByteArray content(1000, '\0');
  // The bytes count up and wrap at 256. The last one is 999 - 3 * 256 = 231, or E7, which is how
  // the log must end.
  for (int i = 0; i < content.size(); ++i) content[i] = char(i);
  TFileRec file;
  file.DisplayName = "index.htm";
  file.Content = content;
  file.Size = content.size();
  const TUpdateCheck update = CheckUpdate(EncodeUpdate(CompileUpdate({file})));
  ASSERT_TRUE(update.Ok);
  const QDateTime fileTime(QDate(2025, 3, 7), QTime(14, 5, 9));
  const QString log = TransferLogPath(QDate(2025, 3, 7));
  std::vector<qint64> positions;
  const TUploadResult result =
      UploadUpdate(exchange, update, fileTime, log, [&](qint64 at) { positions.push_back(at); });
  EXPECT_TRUE(result.Ok);
  EXPECT_EQ(result.Text(), QString::fromUtf8("Aktualizacja zakończona powodzeniem."));
  // The positions follow from the blocks: 24 bytes first, then the content split into 512 and 488,
  // each block with 6 bytes more. That gives 24 + 6 = 30, 30 + 518 = 548 and 548 + 494 = 1042.
  EXPECT_EQ(positions, (std::vector<qint64>{30, 548, 1042}));
  const kvrsim::TSimGateway& gateway = rig.Gateway();
  EXPECT_EQ(gateway.TopMemory().right(1000), content);
  // The content ends at the top of the address space, so it starts at 0x100000000 - 1000 =
  // 0xFFFFFC18. The block at 0x4000 opens with that address, lowest byte first: 18 FC FF FF.
  EXPECT_EQ(gateway.Memory().mid(0x4000, 5), QByteArray::fromHex("18FCFFFFA2"));
  EXPECT_EQ(gateway.LastUpdate(), fileTime);
  EXPECT_EQ(ReadUpdateDateText(exchange), "Ostatnia aktualizacja z 7.03.2025 14:05:09");

  // The transfer log, in Library/ under a name without a path separator.
  EXPECT_EQ(log, LibraryDir() + "Last Service Updating Transmition 2025-03-07.txt");
  QFile text(log);
  ASSERT_TRUE(text.open(QIODevice::ReadOnly));
  // The log prints 16 bytes a line, so the first block of 24 bytes fills one line and half of the
  // next.
  const QByteArray lines = text.readAll();
  EXPECT_TRUE(
      lines.startsWith("Length  : 0x0018\r\nCommand : 0x18\r\nAddress : 0x00004000\r\n"
                       "Data    :\r\n\t18 FC FF FF A2 69 6E 64 65 78 2E 68 74 6D 00 FF "
                       "\r\n\tFF FF FF FF FF FF FF FF \r\n\r\n"
                       "Length  : 0x0200\r\nCommand : 0x18\r\nAddress : 0xFFFFFC18\r\n"))
      << lines.left(300).constData();
  EXPECT_TRUE(lines.endsWith("E7 \r\n\r\n"));
}

// The update is well formed and passes CheckUpdate, so the refusal can come only from the gateway.
// The text joins the answer's code and the block's address: 98 is the write command 0x18 with the
// refusal bit 0x80.
TEST_F(GatewayAdmin, BlockTheGatewayRefusesEndsTheUploadWithoutItsDate) {  // #16
  TUpdateBlock outside;
  outside.Address = 0x7FFFFFF0;
  outside.Data = "abc";
  const TUpdateCheck update = CheckUpdate(EncodeUpdate({outside}));
  ASSERT_TRUE(update.Ok);
  const TUploadResult result = UploadUpdate(exchange, update, QDateTime::currentDateTime(),
                                            TransferLogPath(QDate::currentDate()), nullptr);
  EXPECT_FALSE(result.Ok);
  EXPECT_EQ(result.Text(), QString::fromUtf8("Aktualizacja nie powiodła się! (98@7FFFFFF0)"));
  // Must still be the date the simulated gateway starts with.
  EXPECT_EQ(rig.Gateway().LastUpdate(), QDateTime(QDate(2026, 1, 15), QTime(10, 30, 0)));
}

// The block is accepted and just the closing command is refused, which still has to count as a
// failed update. It is reported with the address 0.
TEST(GatewayAdminRefusal, RefusedEndOfUpdateIsNoSuccess) {  // #16
  ScriptedExchange gateway;
  gateway.Codes = {scWriteBlock, scEndUpdate | 0x80};
  TUpdateBlock block;
  block.Address = 0x4000;
  block.Data = "x";
  const TUploadResult result = UploadUpdate(gateway, CheckUpdate(EncodeUpdate({block})),
                                            QDateTime::currentDateTime(), QString(), nullptr);
  EXPECT_FALSE(result.Ok);
  EXPECT_EQ(result.Text(), QString::fromUtf8("Aktualizacja nie powiodła się! (9C@00000000)"));
}

TEST(GatewayAdminRefusal, DamagedUpdateSendsNothing) {  // #16
  ScriptedExchange gateway;
  TUpdateCheck damaged = CheckUpdate(QByteArray::fromHex("0100"));
  ASSERT_FALSE(damaged.Ok);
  EXPECT_FALSE(UploadUpdate(gateway, damaged, QDateTime::currentDateTime(), QString(), nullptr).Ok);
  // ScriptedExchange records a command even when it gives no answer, so an empty Sent proves that
  // no sending was attempted.
  EXPECT_TRUE(gateway.Sent.empty());
}

// An empty script stands for no answer at all, and a lone scRead for a proper code without the
// date's data. The third case, a readable date, is checked by the upload test.
TEST(GatewayAdminDate, DateTextTellsTheThreeCases) {  // #16
  ScriptedExchange silent;
  EXPECT_EQ(ReadUpdateDateText(silent), QString::fromUtf8("Brak połączenia z Nexoda'em"));
  ScriptedExchange foreign;
  foreign.Codes = {scRead};
  EXPECT_EQ(ReadUpdateDateText(foreign),
            QString::fromUtf8("Błąd transmisji i/lub niezgodność systemowa z Nexod"));
}

TEST(GatewayAdminLog, TransferLogNameHoldsNoPathSeparator) {  // #16
  testing::TempHome home;
  for (const QDate& date : {QDate(2026, 1, 15), QDate(1999, 12, 31)}) {
    const QString path = TransferLogPath(date);
    EXPECT_TRUE(path.startsWith(LibraryDir()));
    // The folder is cut off first because it holds separators of its own; only the name must be
    // free of them.
    EXPECT_FALSE(path.mid(LibraryDir().size()).contains('/'));
    EXPECT_FALSE(path.mid(LibraryDir().size()).contains('\\'));
  }
}

}  // namespace
}  // namespace scopera
