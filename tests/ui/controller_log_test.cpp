// The controller log under a controller that never answers: the window keeps its newest lines,
// every part reaches err.log as it comes, and err.log moves to err.log.1 at its limit.

#include "diagnostics/controller_log.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>

#include "platform/program_folder.h"
#include "support/temp_home.h"

namespace scopera {
namespace {

using testing::TempHome;

// Feeds text to the log window and compares its two outputs: the document on screen, cut to the
// newest kMaxLines, and Library/err.log in a temporary home, which takes each part as it is
// appended. Creating the window already writes a session line, so files a test needs beforehand
// are written first, and expected counts and sizes allow for that line. The window's text is
// compared line by line, without the empty piece that splitting leaves after a final line feed.
QStringList Lines(const QTextDocument* document) {
  QStringList lines = document->toPlainText().split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// Pads the number to six digits, so 7 gives "000007 TimeOut : " and a lost or misplaced line can
// be recognised by its text.
QString Numbered(int i) {
  return QString("%1 TimeOut : ").arg(i, 6, 10, QChar('0'));
}

TEST(ControllerLog, WindowKeepsItsNewestLinesAndErrLogAllOfThem) {  // #12
  TempHome home;
  // 250 lines too many, so the window must have dropped the session line and numbers 0 to 249, and
  // start at 250.
  const int total = TFControllerLog::kMaxLines + 250;
  {
    TFControllerLog log;
    for (int i = 0; i < total; ++i) log.Append(Numbered(i) + "\r\n", clOlive);
    const QStringList lines = Lines(log.RELog->document());
    ASSERT_EQ(lines.size(), TFControllerLog::kMaxLines);
    EXPECT_EQ(lines.first(), Numbered(total - TFControllerLog::kMaxLines));
    EXPECT_EQ(lines.last(), Numbered(total - 1));
  }
  const QList<QByteArray> file = home.ReadFile("Library/err.log").split('\n');
  // Splitting at each line feed gives one piece more than there are lines: three appended lines
  // would make 1 + 3 + 1 = 5. With the session line at index 0, line i is at i + 1 and keeps its
  // carriage return.
  ASSERT_EQ(file.size(), total + 2);  // the session line, the lines, nothing after the last
  EXPECT_TRUE(file[0].startsWith("Session "));
  EXPECT_EQ(file[1], Numbered(0).toLatin1() + "\r");
  EXPECT_EQ(file[total], Numbered(total - 1).toLatin1() + "\r");
}

TEST(ControllerLog, EachPartReachesErrLogAsItComes) {  // #12
  TempHome home;
  TFControllerLog log;
  // The session line is read back rather than spelled out, so the comparison below does not depend
  // on its wording.
  const QByteArray session = home.ReadFile("Library/err.log");
  EXPECT_TRUE(session.startsWith("Session ") && session.endsWith("\r\n")) << session.constData();
  log.Append("12:00:00 TimeOut : \r\n", clOlive);
  log.Append(" * Address : 7\r\n * Name", clBlack);
  EXPECT_EQ(home.ReadFile("Library/err.log"),
            session + "12:00:00 TimeOut : \r\n * Address : 7\r\n * Name")
      << "written before any close, a part without its line end too";
  log.Append("    : Dev7\n", clBlack);  // a bare line feed is stored as CR LF
  EXPECT_TRUE(home.ReadFile("Library/err.log").endsWith(" * Name    : Dev7\r\n"));
  log.show();
  log.close();
  EXPECT_FALSE(log.isVisible()) << "closing hides the window";
}

TEST(ControllerLog, StartShowsOnlyTheEndOfALongErrLog) {  // #12
  TempHome home;
  QByteArray old;
  const int lines = TFControllerLog::kMaxLines * 3;
  for (int i = 0; i < lines; ++i) old += Numbered(i).toLatin1() + "\r\n";
  home.WriteFile("Library/err.log", old);
  TFControllerLog log;
  const QStringList shown = Lines(log.RELog->document());
  ASSERT_EQ(shown.size(), TFControllerLog::kMaxLines);
  // The session line of this start comes last and takes up one of the kMaxLines places, so the old
  // file's last line is the one before it.
  EXPECT_EQ(shown[shown.size() - 2], Numbered(lines - 1)) << "the old file's last line";
  EXPECT_TRUE(shown.last().startsWith("Session "));
  EXPECT_TRUE(home.ReadFile("Library/err.log").startsWith(old)) << "err.log keeps every line";
}

TEST(ControllerLog, ErrLogMovesToErrLog1BeyondItsLimit) {  // #12
  TempHome home;
  home.WriteFile("Library/err.log.1", "older still\r\n");
  // Nearly full: the session line still fits, the next line does not.
  QByteArray full(TFControllerLog::kMaxFileBytes - 200, 'x');
  full += "\r\n";
  home.WriteFile("Library/err.log", full);
  TFControllerLog log;
  EXPECT_GT(QFileInfo(LibraryDir() + "err.log").size(), full.size()) << "the session line fits";
  const QByteArray line = QByteArray(150, 'y') + "\r\n";
  // The line comes in two parts, 100 bytes and then 52 with the line end. The limit is crossed
  // before the line is finished, yet the move has to wait until the next line begins.
  log.Append(QString::fromLatin1(line.left(100)), clBlack);  // a line under way stays whole
  log.Append(QString::fromLatin1(line.mid(100)), clBlack);
  const QByteArray first = home.ReadFile("Library/err.log");
  EXPECT_TRUE(first.endsWith(line)) << "a line is never split between the two files";
  EXPECT_GT(first.size(), TFControllerLog::kMaxFileBytes);

  log.Append("the next line\r\n", clBlack);
  EXPECT_EQ(home.ReadFile("Library/err.log"), "the next line\r\n");
  EXPECT_EQ(home.ReadFile("Library/err.log.1"), first) << "the full file, the older one gone";
  log.Append("and one more\r\n", clBlack);
  EXPECT_EQ(home.ReadFile("Library/err.log"), "the next line\r\nand one more\r\n");
}

TEST(ControllerLog, AFailedWriteIsToldOnceInTheWindow) {  // #12
  TempHome home;
  // Neither the session line nor the two appended ones can be written, yet the window may say so
  // just once and must go on showing new text.
  QDir().mkpath(LibraryDir() + "err.log");  // a folder in the file's way
  TFControllerLog log;
  log.Append("one\r\n", clBlack);
  log.Append("two\r\n", clBlack);
  const QString text = log.RELog->toPlainText();
  EXPECT_EQ(text.count("err.log not written"), 1) << text.toStdString();
  EXPECT_TRUE(text.contains("two"));
}

}  // namespace
}  // namespace scopera
