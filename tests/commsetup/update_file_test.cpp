// Update files of the gateway: the compiled block layout, display names, size texts, and the
// check of a file before it is sent.

#include "commsetup/update_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>

#include "support/temp_home.h"
#include "support/test_text.h"

namespace scopera {
namespace {

// Byte i is (7i + 3) mod 256, so the pattern starts with 3 and repeats after 256 bytes. Since 512
// is twice that period, the second block of a file begins with the same bytes as the first;
// address and size tell them apart.
QByteArray Counting(int n) {
  QByteArray bytes(n, '\0');
  for (int i = 0; i < n; ++i) bytes[i] = char(i * 7 + 3);
  return bytes;
}

// Digits stand in file order, low byte first: "18FCFFFF" is the number 0xFFFFFC18.
QByteArray Hex(const char* text) {
  return QByteArray::fromHex(text);
}

// Builds the record in memory, so the compile tests need no file on disk. Type is not set here,
// though the directory entries are expected to carry 0xA2.
TFileRec File(const QString& name, const QByteArray& content) {
  TFileRec file;
  file.DisplayName = UpdateDisplayName(name);
  file.Path = "/x/" + name;
  file.Size = content.size();
  file.Content = content;
  return file;
}

// 1000 bytes split into 512 + 488, and the directory entry comes before the data it points to. The
// data is placed so that its last byte is the last of the 32-bit address space: 0xFFFFFE18 + 488 =
// 2^32.
TEST(UpdateFile, OneThousandByteFileGivesExactlyThreeBlocks) {  // #16
  const QByteArray content = Counting(1000);
  const QList<TUpdateBlock> blocks = CompileUpdate({File("index.htm", content)});
  ASSERT_EQ(blocks.size(), 3);
  // The directory entry: data address 0xFFFFFC18 (2^32 - 1000), type 0xA2, the name, a 0 byte
  // and 0xFF to 19 bytes of name.
  EXPECT_EQ(blocks[0].Address, 0x4000u);
  // 4 address bytes, 1 type byte and 19 name bytes make 24, which is also the step to the next
  // entry. Here the 19 are 9 of name, the 0 and 9 of 0xFF.
  EXPECT_EQ(blocks[0].Data, Hex("18FCFFFF"
                                "A2"
                                "696E6465782E68746D"
                                "00"
                                "FFFFFFFFFFFFFFFFFF"));
  EXPECT_EQ(blocks[1].Address, 0xFFFFFC18u);
  EXPECT_EQ(blocks[1].Data, content.left(512));
  EXPECT_EQ(blocks[2].Address, 0xFFFFFE18u);
  EXPECT_EQ(blocks[2].Data, content.mid(512));
  EXPECT_EQ(blocks[2].Data.size(), 488);

  const QByteArray file = EncodeUpdate(blocks);
  // In the encoded file a 6-byte header precedes the data of a block: length in 2 bytes, address
  // in 4, both little-endian. Three headers, 24 and 1000 give 1042 bytes.
  ASSERT_EQ(file.size(), 3 * 6 + 24 + 1000);
  EXPECT_EQ(file.left(6), Hex("180000400000"));
  // The first block takes 6 + 24 bytes, so the second header is at 30. Its length "0002" is 0x0200
  // = 512; the "E801" further on is 0x01E8 = 488.
  EXPECT_EQ(file.mid(30, 6), Hex("0002"
                                 "18FCFFFF"));
  EXPECT_EQ(file.mid(30 + 6 + 512, 6), Hex("E801"
                                           "18FEFFFF"));
}

// The second file ends where the first begins: 0xFFFFFC18 - 300 = 0xFFFFFAEC. Entries climb from
// 0x4000 while data goes down, and the block list keeps a file's entry together with its data, so
// the second entry is block 3 and not block 1.
TEST(UpdateFile, FilesAreLaidDownwardWithOneDirectoryEntryEach) {  // #16
  const QList<TUpdateBlock> blocks =
      CompileUpdate({File("a.htm", Counting(1000)), File("logo.gif", Counting(300))});
  ASSERT_EQ(blocks.size(), 5);
  EXPECT_EQ(blocks[3].Address, 0x4018u) << "the second entry, 24 bytes on";
  // 2^32 - 1300 = 0xFFFFFAEC.
  EXPECT_EQ(blocks[3].Data.left(5), Hex("ECFAFFFF"
                                        "A2"));
  EXPECT_EQ(blocks[4].Address, 0xFFFFFAECu);
  EXPECT_EQ(blocks[4].Data.size(), 300);
}

// The limit is 18 characters, which with the closing 0 fills the 19 name bytes of an entry. A
// longer name keeps its extension and loses characters before it: ".cgi" and the tilde take 5,
// leaving 13 for "menu_glowne_s". Without an extension, 17 characters and the tilde remain.
TEST(UpdateFile, LongNamesKeepTheirExtensionAfterATilde) {  // #16
  const struct {
    const char* name;
    const char* shown;
  } cases[] = {
      {"index.html", "index.html"},
      {"abcdefghijklmnopqrstu.html", "abcdefghijkl~.html"},  // 26 characters: 12 + "~.html"
      {"exactly18chars.htm", "exactly18chars.htm"},
      {"nineteen_characters", "nineteen_characte~"},
      {"menu_glowne_strony.cgi", "menu_glowne_s~.cgi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UpdateDisplayName(c.name), c.shown);
    EXPECT_LE(UpdateDisplayName(c.name).size(), 18);
  }
  EXPECT_EQ(QString("abcdefghijklmnopqrstu.html").size(), 26);
}

// Case does not matter, and the extension has to match as a whole: "f.vcgi" ends in "cgi" but
// belongs to Other.
TEST(UpdateFile, GroupFollowsTheExtension) {  // #16
  const struct {
    const char* name;
    TUpdateGroup group;
  } cases[] = {
      {"a.htm", TUpdateGroup::Html},     {"a.HTML", TUpdateGroup::Html},
      {"b.cgi", TUpdateGroup::Cgi},      {"c.vjt", TUpdateGroup::Vjt},
      {"c.VJR", TUpdateGroup::Vjt},      {"d.gif", TUpdateGroup::Pictures},
      {"d.png", TUpdateGroup::Pictures}, {"d.jpg", TUpdateGroup::Pictures},
      {"d.tif", TUpdateGroup::Pictures}, {"d.bmp", TUpdateGroup::Pictures},
      {"e.txt", TUpdateGroup::Other},    {"noextension", TUpdateGroup::Other},
      {"f.vcgi", TUpdateGroup::Other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GroupOfFile(c.name), c.group);
  }
}

// Exactly 1024 stays in its unit, one more moves up: 1025 / 1024 is 1.001, shown as 1,0 KB. 2^50
// is still 1024,0 TB after four divisions; 2^50 + 1 needs a fifth, for which there is no unit
// name, so the power is spelled out.
TEST(UpdateFile, SizeTextDividesWhileAbove1024) {  // #16
  // The decimal comma in the expected texts comes from the Polish locale.
  const testing::LocaleGuard polish(testing::Polish());
  const struct {
    qint64 size;
    const char* text;
  } cases[] = {
      {0, "0,0 B"},
      {1000, "1000,0 B"},
      {1024, "1024,0 B"},
      {1025, "1,0 KB"},
      {1536, "1,5 KB"},
      {1048576, "1024,0 KB"},
      {1048577, "1,0 MB"},
      {5368709120, "5,0 GB"},
      {1125899906842624, "1024,0 TB"},
      {1125899906842625, "1,0 2^(10*5) B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(SizeText(c.size), QString::fromUtf8(c.text));
  }
}

TEST(UpdateFile, CheckRefusesDamagedFilesAndReadsGoodOnes) {  // #16
  const QByteArray good = EncodeUpdate(CompileUpdate({File("index.htm", Counting(1000))}));
  QByteArray zeroLength = good;
  // Bytes 0 and 1 are the length of block 1, which was 24.
  zeroLength[0] = 0;
  zeroLength[1] = 0;
  QByteArray tooLong = Hex("0102"
                           "00400000") +
                       QByteArray(513, 'x');
  // Four bytes from 0xFFFFFFFE would end at 2^32 + 2. Ending at 2^32 itself is allowed, as the
  // last data block of the good file does.
  const QByteArray wraps = Hex("0400"
                               "FEFFFFFF") +
                           "abcd";
  // Problems count blocks from 1 but bytes from 0, and give the offset of the block's header:
  // block 3 starts at 30 + 518 = 548, and a fourth would start at 1042, right after the good file.
  const struct {
    const char* name;
    QByteArray bytes;
    const char* problem;
  } cases[] = {
      {"empty", {}, "Plik aktualizacji jest pusty."},
      {"cut inside the last block", good.left(good.size() - 1), "Blok 3 jest niepełny (bajt 548)."},
      {"cut inside a header", good + Hex("0100"), "Blok 4 jest niepełny (bajt 1042)."},
      {"a block of no bytes", zeroLength, "Blok 1 ma długość 0 (dozwolone 1–512, bajt 0)."},
      {"a block of 513 bytes", tooLong, "Blok 1 ma długość 513 (dozwolone 1–512, bajt 0)."},
      {"past the top of the address space", wraps,
       "Blok 1 wychodzi poza przestrzeń adresową (adres 0xfffffffe)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TUpdateCheck check = CheckUpdate(c.bytes);
    EXPECT_FALSE(check.Ok);
    EXPECT_EQ(check.Problem, QString::fromUtf8(c.problem));
    EXPECT_TRUE(check.Blocks.isEmpty()) << "nothing of a damaged file is kept for sending";
  }
  const TUpdateCheck check = CheckUpdate(good);
  ASSERT_TRUE(check.Ok) << check.Problem.toStdString();
  ASSERT_EQ(check.Blocks.size(), 3);
  EXPECT_EQ(check.Blocks[2].Address, 0xFFFFFE18u);
  EXPECT_EQ(check.FileSize, 1042);
}

// Whatever a file holds, the check either refuses it or gives blocks that make it up again.
TEST(UpdateFile, CheckSurvivesRandomAndMutatedFiles) {  // #16
  // The fixed seed repeats the same inputs in each run, so a failing round can be reproduced.
  QRandomGenerator random(16);
  const QByteArray good = EncodeUpdate(
      CompileUpdate({File("index.htm", Counting(1000)), File("logo.gif", Counting(700))}));
  for (int round = 0; round < 20000; ++round) {
    QByteArray bytes;
    // Even rounds try up to 63 bytes of noise; odd ones damage a valid file, which gets past the
    // first header far more often.
    if (round % 2 == 0) {
      bytes.resize(int(random.bounded(64)));
      for (char& c : bytes) c = char(random.bounded(256));
    } else {
      bytes = good;
      // One to three bytes are overwritten. A new value may equal the old one, so a round can
      // leave the file intact.
      for (int flips = int(random.bounded(1, 4)); flips > 0; --flips)
        bytes[int(random.bounded(int(bytes.size())))] = char(random.bounded(256));
      if (random.bounded(4) == 0) bytes.truncate(int(random.bounded(int(bytes.size()))));
    }
    const TUpdateCheck check = CheckUpdate(bytes);
    // A change inside a block's data still gives a valid file, so both outcomes are right.
    // Encoding the blocks again shows that no byte was dropped or misplaced.
    if (check.Ok)
      ASSERT_EQ(EncodeUpdate(check.Blocks), bytes);
    else
      ASSERT_FALSE(check.Problem.isEmpty());
  }
}

TEST(UpdateFile, FilesForTheCompilationMustExistAndHoldSomething) {  // #16
  testing::TempHome home;
  home.WriteFile("pages/index.html", Counting(10));
  home.WriteFile("pages/empty.html", {});
  TFileRec file;
  QString problem;
  ASSERT_TRUE(LoadFileRec(home.Path("pages/index.html"), &file, &problem));
  EXPECT_EQ(file.Size, 10);
  EXPECT_EQ(file.Content, Counting(10));
  EXPECT_EQ(file.DisplayName, "index.html");
  // The same type byte that the directory entry carries.
  EXPECT_EQ(file.Type, 0xA2);
  // An empty file is refused just as a missing one is.
  EXPECT_FALSE(LoadFileRec(home.Path("pages/empty.html"), &file, &problem));
  EXPECT_FALSE(LoadFileRec(home.Path("pages/gone.html"), &file, &problem));
}

}  // namespace
}  // namespace scopera
