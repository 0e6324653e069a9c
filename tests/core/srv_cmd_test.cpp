// TSrvCmd: the gateway's command form, its text conversions, settings, user slots and dates.

#include "link/srv_cmd.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/test_text.h"

namespace scopera {
namespace {

// Checks how TSrvCmd turns a command into bytes and back, and the conversions around it: dotted,
// hexadecimal and plain text, gateway settings, user slots and dates. A frame is '$', a two-byte
// length, a code byte, a four-byte Param and the data, with both numbers low byte first. Most
// tests walk a table of cases and use SCOPED_TRACE to name the failing one. Bytes builds the input
// from ints, so values above 127 need no casts, and WithData wraps such bytes in a command.
QByteArray Bytes(std::vector<int> values) {
  QByteArray bytes;
  for (int v : values) bytes.append(char(v));
  return bytes;
}

// Sets the data alone; Code and Param keep their initial values, which the conversion tests do not
// look at.
TSrvCmd WithData(const QByteArray& data) {
  TSrvCmd command;
  command.SetData(data);
  return command;
}

TEST(SrvCmd, EncodesHeaderLittleEndian) {
  TSrvCmd read;
  read.Code = scRead;
  read.Param = 8;
  // Writing byte 0 of a command without data makes it one byte long, which is where the length 01
  // 00 in the frame comes from.
  read.SetByte(0, 4);
  EXPECT_EQ(read.Encode(), Bytes({'$', 0x01, 0x00, 0x12, 0x08, 0x00, 0x00, 0x00, 0x04}));

  // 300 data bytes: length 0x012C.
  TSrvCmd block;
  block.Code = scWriteBlock;
  block.Param = 0x12345678;
  block.SetSize(300);
  const QByteArray text = block.Encode();
  // 8 bytes of header and 300 of data. The length 0x012C is written as 2C 01, and Param 0x12345678
  // as 78 56 34 12.
  ASSERT_EQ(text.size(), 308);
  EXPECT_EQ(text.left(8), Bytes({'$', 0x2C, 0x01, 0x18, 0x78, 0x56, 0x34, 0x12}));
}

TEST(SrvCmd, DecodesAnswer) {
  TSrvCmd answer;
  ASSERT_TRUE(answer.Decode(Bytes({'$', 0x02, 0x00, 0x9A, 0x01, 0x02, 0x03, 0x84, 0xC0, 0xA8})));
  EXPECT_EQ(answer.Code, 0x9A);
  // The bytes 01 02 03 84 are read low byte first. Both 0x84 here and the code 0x9A are above 127,
  // so a decoder working with signed chars would spoil these values.
  EXPECT_EQ(answer.Param, 0x84030201u);
  EXPECT_EQ(answer.Data(), Bytes({0xC0, 0xA8}));
}

TEST(SrvCmd, DecodeRefusesShortOrForeignText) {
  // Each case breaks one rule: at least 8 characters, a leading '$', and no fewer data bytes than
  // the length promises. The length of 256 has a low byte of 0, so a decoder that ignored the high
  // byte would accept it.
  struct Case {
    const char* name;
    QByteArray text;
  } cases[] = {
      {"empty", ""},
      {"7 characters", Bytes({'$', 0, 0, 0x12, 0, 0, 0})},
      {"no $", Bytes({':', 0, 0, 0x12, 0, 0, 0, 0})},
      {"length 3, 2 data bytes", Bytes({'$', 3, 0, 0x12, 0, 0, 0, 0, 0x41, 0x42})},
      {"length 256, 255 data bytes", Bytes({'$', 0, 1, 0x12, 0, 0, 0, 0}) + QByteArray(255, 'x')},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSrvCmd answer;
    EXPECT_FALSE(answer.Decode(c.text));
  }
}

TEST(SrvCmd, DecodeKeepsBytesBeyondTheLengthUpTo892) {
  TSrvCmd answer;
  // The length says 1 but three data bytes follow, and all three are kept: the length is a minimum
  // here, not a limit.
  ASSERT_TRUE(answer.Decode(Bytes({'$', 1, 0, 0x12, 0, 0, 0, 0, 0x41, 0x42, 0x43})));
  EXPECT_EQ(answer.Data(), "ABC");

  // The same object is decoded again; 900 data bytes are cut to 892, and the command is still
  // accepted.
  ASSERT_TRUE(answer.Decode(Bytes({'$', 0, 0, 0x12, 0, 0, 0, 0}) + QByteArray(900, 'x')));
  EXPECT_EQ(answer.Size(), 892);
}

TEST(SrvCmd, ByteAccessStaysWithin892) {
  TSrvCmd command = WithData(Bytes({7}));
  EXPECT_EQ(command.GetByte(0), 7);
  // Reading past the end or before the start gives 0, not an error.
  EXPECT_EQ(command.GetByte(1), 0);
  EXPECT_EQ(command.GetByte(-1), 0);

  // Writing beyond the end extends the data: from one byte to five, with zeros in positions 1 to
  // 3.
  command.SetByte(4, 0x55);
  EXPECT_EQ(command.Data(), Bytes({7, 0, 0, 0, 0x55}));

  command.SetSize(1000);
  EXPECT_EQ(command.Size(), 892);
  // The last valid index is 891, so this write is ignored and the size stays as it was.
  command.SetByte(892, 1);
  EXPECT_EQ(command.Size(), 892);
  command.SetSize(2);
  EXPECT_EQ(command.Data(), Bytes({7, 0}));
}

TEST(SrvCmd, DataAsText) {
  // Both forms follow the number of bytes, so six bytes give six dotted values. Hexadecimal has
  // two upper-case digits per byte, which keeps the leading zeros of 00 and 0F.
  struct Case {
    QByteArray data;
    const char* dotted;
    const char* hex;
  } cases[] = {
      {Bytes({0x00, 0xA0}), "0.160", "00A0"},
      {Bytes({192, 168, 1, 10}), "192.168.1.10", "C0A8010A"},
      {Bytes({0xDE, 0xAD, 0xBE, 0xEF, 0x0F, 0xF0}), "222.173.190.239.15.240", "DEADBEEF0FF0"},
      {QByteArray(), "", ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.hex);
    const TSrvCmd command = WithData(c.data);
    EXPECT_EQ(command.AsDotted(), c.dotted);
    EXPECT_EQ(command.AsHex(), c.hex);
  }
  EXPECT_EQ(WithData("Jan 2007").AsText(), "Jan 2007");
  // "łódź" in code page 1250.
  const QByteArray lodz = Bytes({0xB3, 0xF3, 'd', 0x9F});
  EXPECT_EQ(WithData(lodz).AsText(), "łódź");
  TSrvCmd command;
  // The way back: four characters become four bytes, one for each letter, where UTF-8 would need
  // seven.
  command.FromText("łódź");
  EXPECT_EQ(command.Data(), lodz);
}

TEST(SrvCmd, FromDotted) {
  // Dots and commas separate values and spaces are skipped, but a tab, a letter or a minus sign
  // refuses the text. Values wrap at 256, so "300" gives 300 - 256 = 44.
  struct Case {
    const char* text;
    bool ok;
    QByteArray data;
  } cases[] = {
      {"192.168.1.10", true, Bytes({192, 168, 1, 10})},
      {"192.168.1.x", false, {}},
      {" 192 . 168.  1 .10 ", true, Bytes({192, 168, 1, 10})},
      {"10,20.30", true, Bytes({10, 20, 30})},
      {"300", true, Bytes({44})},
      {"1000.256", true, Bytes({232, 0})},  // 1000 - 3 * 256, 256 - 256
      {"1..2", true, Bytes({1, 0, 2})},
      {"1.", true, Bytes({1, 0})},  // the last value is stored even when empty
      {"1.2\t", false, {}},
      {"-1", false, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts with other data, so a successful conversion has to replace it, not append to it.
    TSrvCmd command = WithData("old");
    EXPECT_EQ(command.FromDotted(c.text), c.ok);
    // The data is compared only on success; these cases promise nothing about its content after a
    // refusal.
    if (c.ok) {
      EXPECT_EQ(command.Data(), c.data);
    }
  }
}

TEST(SrvCmd, FromHex) {
  // Only an odd number of characters brings a "0" in front, and skipped characters count too.
  // "$$0011\t2233 " has 12 characters, so nothing is added, and its digits pair as 00 11 22 33.
  struct Case {
    const char* text;
    bool ok;
    QByteArray data;
  } cases[] = {
      {"001122AABBCC", true, Bytes({0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC})},
      {"ABC", true, Bytes({0x0A, 0xBC})},
      // 13 characters, so "0" goes in front before the space is skipped: 0001122AABBCC pairs as
      // 00 01 12 2A AB BC, and the last C makes no pair.
      {"001122 AABBCC", true, Bytes({0x00, 0x01, 0x12, 0x2A, 0xAB, 0xBC})},
      {"$$0011\t2233 ", true, Bytes({0x00, 0x11, 0x22, 0x33})},
      {"deadBEEF", true, Bytes({0xDE, 0xAD, 0xBE, 0xEF})},
      {"", true, QByteArray()},
      {"0011G2", false, {}},
      {"0x12", false, {}},
      {"00:11", false, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    TSrvCmd command = WithData("old");
    EXPECT_EQ(command.FromHex(c.text), c.ok);
    if (c.ok) {
      EXPECT_EQ(command.Data(), c.data);
    }
  }
  TSrvCmd command;
  // The second character is the Arabic-Indic digit one, which Unicode also classes as a decimal
  // digit.
  EXPECT_FALSE(command.FromHex(QString::fromUtf8("0\u0661")))
      << "only ASCII digits are hexadecimal";
}

TEST(SrvCmd, SettingsTable) {
  struct Row {
    const char* name;
    uint32_t address;
    int length;
    TSettingKind kind;
  } rows[] = {
      {"Address IP", 0x08, 4, TSettingKind::Dotted},
      {"Subnet mask", 0x18, 4, TSettingKind::Dotted},
      {"Gateway", 0x10, 4, TSettingKind::Dotted},
      {"Address MAC", 0x00, 6, TSettingKind::Hex},
      {"Authorization required", 0x2A, 1, TSettingKind::Number},
      {"Lock HTTP", 0x2B, 1, TSettingKind::YesNo},
  };
  // The loop is bounded by the settings table, not by rows, so a setting added there needs its row
  // here as well. The order matters too: the tests below pick settings by their position.
  for (size_t i = 0; i < kGatewaySettings.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_STREQ(kGatewaySettings[i].Name, rows[i].name);
    EXPECT_EQ(kGatewaySettings[i].Address, rows[i].address);
    EXPECT_EQ(kGatewaySettings[i].Length, rows[i].length);
    EXPECT_EQ(kGatewaySettings[i].Kind, rows[i].kind);
  }
}

TEST(SrvCmd, SettingTextShowsTheAnswer) {
  // For the yes/no setting only 0xAA reads as "Tak"; any other value tried here, 0x01 included,
  // reads as "Nie".
  struct Case {
    int row;
    QByteArray data;
    const char* text;
  } cases[] = {
      {0, Bytes({192, 168, 1, 10}), "192.168.1.10"},
      {1, Bytes({255, 255, 255, 0}), "255.255.255.0"},
      {3, Bytes({0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC}), "001122AABBCC"},
      {4, Bytes({200}), "200"},
      {5, Bytes({0xAA}), "Tak"},
      {5, Bytes({0xAB}), "Nie"},
      {5, Bytes({0x01}), "Nie"},
      {5, Bytes({0x00}), "Nie"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SettingText(kGatewaySettings[c.row], WithData(c.data)), c.text);
  }
}

TEST(SrvCmd, SettingFromTextChecksTheValueAndItsLength) {
  // A text may be well formed and still be refused for its length: "192.168.1" gives three bytes
  // where the setting holds four. A number must fit in one byte, so "256" is refused here, while
  // FromDotted would wrap it to 0.
  struct Case {
    int row;
    const char* text;
    bool ok;
    QByteArray data;
  } cases[] = {
      {0, "192.168.1.10", true, Bytes({192, 168, 1, 10})},
      {0, "192.168.1", false, {}},
      {0, "192.168.1.10.5", false, {}},
      {0, "192.168.1.x", false, {}},
      {3, "001122AABBCC", true, Bytes({0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC})},
      {3, "001122AABB", false, {}},
      {4, "17", true, Bytes({17})},
      {4, " 0 ", true, Bytes({0})},
      {4, "256", false, {}},
      {4, "", false, {}},
      {5, "Tak", true, Bytes({0xAA})},
      {5, "Nie", true, Bytes({0x00})},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(QString("row %1 \"%2\"").arg(c.row).arg(c.text).toStdString());
    // Longer than any of the settings, so bytes left over from the old value would show in the
    // comparison.
    TSrvCmd command = WithData("previous value");
    EXPECT_EQ(SettingFromText(kGatewaySettings[c.row], c.text, &command), c.ok);
    if (c.ok) {
      EXPECT_EQ(command.Data(), c.data);
    }
  }
}

TEST(SrvCmd, UserSlots) {
  // The first byte holds the flags: bit 4 set and bit 7 clear make the slot valid, bit 3 allows
  // writing, and the low three bits are the level, with 0 for the administrator. 0x1B is 0001 1011
  // in binary: valid, may write, level 3. The login follows and ends at the first zero byte, so
  // "jan\0xyz" gives "jan". Level and login are decoded even for a slot that is not valid.
  struct Case {
    const char* name;
    QByteArray slot;
    bool valid;
    const char* level;
    bool canWrite;
    const char* login;
  } cases[] = {
      {"administrator", Bytes({0x10}) + "admin" + QByteArray(26, '\0'), true, "Administrator",
       false, "admin"},
      {"level 3 with write", Bytes({0x1B}) + QByteArray("jan\0xyz", 7), true, "Poziom = 3", true,
       "jan"},
      {"level 7, other bits ignored", Bytes({0x77}) + "ewa", true, "Poziom = 7", false, "ewa"},
      {"bit 7 set", Bytes({0x90}) + "old", false, "Administrator", false, "old"},
      {"bit 4 clear", Bytes({0x0F}) + "x", false, "Poziom = 7", true, "x"},
      {"empty slot", QByteArray(32, '\0'), false, "Administrator", false, ""},
      // 0xB3 is "ł" in code page 1250.
      {"Polish login", Bytes({0x12}) + "Pawe\xB3", true, "Poziom = 2", false, "Paweł"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TGatewayUser user = GatewayUserFromSlot(c.slot);
    EXPECT_EQ(user.Valid, c.valid);
    EXPECT_EQ(user.LevelText(), c.level);
    EXPECT_EQ(user.CanWrite, c.canWrite);
    EXPECT_EQ(user.Login, c.login);
  }
  // Without a first byte there are no flags to read, so the result is simply not valid.
  EXPECT_FALSE(GatewayUserFromSlot(QByteArray()).Valid);
}

TEST(SrvCmd, DateText) {
  struct Case {
    QDate date;
    QTime time;
    const char* text;
  } cases[] = {
      {QDate(2007, 1, 1), QTime(8, 5, 9), "Mon, 01 Jan 2007 08:05:09"},
      {QDate(2006, 12, 31), QTime(23, 59, 58), "Sun, 31 Dec 2006 23:59:58"},
      {QDate(2008, 2, 29), QTime(0, 0, 0), "Fri, 29 Feb 2008 00:00:00"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(GatewayDateText(QDateTime(c.date, c.time)), c.text);
    // Reads the text back, so writing and parsing are held to the same form.
    const QDateTime parsed = ParseGatewayDate(c.text);
    EXPECT_EQ(parsed.date(), c.date);
    EXPECT_EQ(parsed.time(), c.time);
  }
  // An invalid date gives an empty text, not a formatted one.
  EXPECT_EQ(GatewayDateText(QDateTime()), "");
}

TEST(SrvCmd, ParseDateSkipsPunctuationAndNeedsAMonth) {
  // The weekday may be missing or written out, the month may be written in full, and numbers need
  // no leading zeros. A text with no month name in it is refused, even when all its numbers are
  // there.
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"Mon,, 01 -- Jan. 2007, 08::05::09 +", true},
      {"01 January 2007 08:05:09", true},
      {"Monday 1 Jan 2007 8:5:9", true},
      {"Mon, 01 2007 08:05:09", false},
      {"Mon, 01 Xyz 2007 08:05:09", false},
      {"", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    const QDateTime parsed = ParseGatewayDate(c.text);
    EXPECT_EQ(parsed.isValid(), c.valid);
    if (c.valid) {
      // All accepted spellings stand for the same moment, so one expected value serves them all.
      EXPECT_EQ(parsed, QDateTime(QDate(2007, 1, 1), QTime(8, 5, 9)));
    }
  }
}

TEST(SrvCmd, ParseDateReadsAnOverlongNumberAsOne) {
  // Far more digits than an int holds; the numbers after it are still found.
  const QDateTime parsed = ParseGatewayDate("Mon, 01 Jan 99999999999999999999 08:05:09");
  // Only the time is checked, not the date. If the long run of digits were split into several
  // numbers, its pieces would take the places of the hour, minute and second.
  EXPECT_EQ(parsed.time(), QTime(8, 5, 9));
}

}  // namespace
}  // namespace scopera
