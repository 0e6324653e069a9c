// "Historia alarmów": Alarm.log shown as it stands, a warning when there is none, an error when
// it cannot be read.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QScreen>
#include <QTabWidget>

#include "alarms/alarm_history_window.h"
#include "history/alarm_log_format.h"
#include "history/alarm_log_text.h"
#include "history/record_grid.h"
#include "history/record_model.h"
#include "history/record_view.h"
#include "kit/prompts.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "support/fakes.h"
#include "support/temp_home.h"
#include "support/test_text.h"
#include "ui/modal_driver.h"

namespace scopera {
namespace {

using testing::WhenModalShows;

// Each test puts a particular Alarm.log, or none, in a temporary home, calls ShowAlarmLog and
// judges it by its result, the prompts it raised and what the window showed. The call returns once
// the modal window has closed, so WhenModalShows is armed beforehand with a lambda that copies
// what it needs into locals and closes the window. The expectations then run on those copies,
// never on the window itself. The last two tests also pass a TIniFile, through which the window's
// geometry is kept between calls.
const QString kMissing = QString::fromUtf8("Brakuje pliku z historią alarmów!");

// Adds a list of warnings to the Infos and Errors of the base class, so that a test can tell which
// kind of prompt was raised and that the other kinds stayed empty.
class WarningPrompts : public testing::ScriptedPrompts {
 public:
  void ShowWarning(const QString& text) override { Warnings.append(text); }
  QStringList Warnings;
};

// Two blocks as the station writes them, in code page 1250: "Użytkownik", "Podłączony",
// "Ręczne" and a device named with every Polish letter.
QByteArray Cp1250Log() {
  // A hex escape runs on for as long as hex digits follow, so a plain c or a after one would be
  // taken into it. That is why "Podłączony" has \x63 for its c and "wywołanie" has \x61 for its a.
  return QByteArray(
      "2024-03-05 14:07:09\r\n"
      "\tU\xBFytkownik:\tJan Kowalski\r\n"
      "\tRegulator:\t\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF \xA5\xC6\xCA\xA3\xD1\xD3"
      "\x8C\x8F\xAF \x96 hala\r\n"
      "\tModel:\t\t23\r\n"
      "\tPod\xB3\xB9\x63zony:Tak\r\n"
      "\tKod alarmu:\t2147483648\r\n"
      "2024-03-05 14:09:00 R\xEA\x63zne wywo\xB3\x61nie procedury resetu\r\n"
      "\tZresetuj kod alarmu:\t513\r\n");
}

// The text expected from Cp1250Log: the same lines decoded, with a bare line feed for each CR LF.
// Byte 0x96, for instance, has to come out as the en dash before "hala". A change to one of the
// two needs the same change in the other.
const char kShown[] =
    "2024-03-05 14:07:09\n"
    "\tUżytkownik:\tJan Kowalski\n"
    "\tRegulator:\tąćęłńóśźż ĄĆĘŁŃÓŚŹŻ – hala\n"
    "\tModel:\t\t23\n"
    "\tPodłączony:Tak\n"
    "\tKod alarmu:\t2147483648\n"
    "2024-03-05 14:09:00 Ręczne wywołanie procedury resetu\n"
    "\tZresetuj kod alarmu:\t513\n";

TEST(AlarmHistory, ShowsTheLogUnchangedInAReadOnlyWindow) {
  const struct {
    const char* name;
    QByteArray file;
    QString shown;
  } cases[] = {
      {"two blocks in code page 1250", Cp1250Log(), QString::fromUtf8(kShown)},
      {"an empty log", QByteArray(), QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempHome home;
    // The empty case still creates the file, with no bytes in it. That has to open the window with
    // no rows, unlike a missing file, which ends in a warning.
    home.WriteFile("Alarm.log", c.file);
    WarningPrompts prompts;
    QWidget owner;
    QString title, text, firstTab, secondTab;
    QByteArray bytes;
    QSize client;
    bool fixedPitch = false, tableFirst = false;
    QWidget* parent = nullptr;
    WhenModalShows([&](QWidget* modal) {
      auto* window = qobject_cast<TFAlarmsHistory*>(modal);
      if (!window) {
        ADD_FAILURE() << "not the alarm history window";
        // The window is closed even when it is the wrong one; left open, it would keep
        // ShowAlarmLog from returning and the test would hang instead of failing.
        modal->close();
        return;
      }
      title = window->windowTitle();
      client = window->size();
      parent = window->parentWidget();
      firstTab = window->PCViews->tabText(0);
      secondTab = window->PCViews->tabText(1);
      tableFirst = window->PCViews->currentIndex() == 0;
      // "Tekst": the lines of the file, as they are in it.  // #20
      window->PCViews->setCurrentIndex(1);
      TRecordModel& lines = *window->TextModel;
      // The model may still be reading when the window appears, so the rows are counted after it
      // reports Complete; an earlier RowCount could cover just part of the file.
      if (!PumpUntil([&lines] { return lines.Complete(); }, 60000)) ADD_FAILURE() << "not read";
      for (int64_t row = 0; row < lines.RowCount(); ++row) {
        // RecordBytes is joined with nothing between the rows and must equal the file, so it has
        // to include each line's own CR LF. The cell text carries no line end, which is why the
        // next line adds one.
        bytes += lines.RecordBytes(row);
        text += lines.Row(row).Cells.value(0) + '\n';
      }
      // QFontInfo describes the font really in use after matching, whereas QFont would just repeat
      // what was asked for.
      fixedPitch = QFontInfo(window->RE1->font()).fixedPitch();
      window->close();
    });
    EXPECT_TRUE(ShowAlarmLog(&owner, prompts));
    EXPECT_EQ(title, QString::fromUtf8("Historia alarmów"));
    // Never smaller than the 862 x 613 it was designed with, as far as the screen has room.
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    // The bound shrinks with the screen: with 800 pixels available the width must be at least
    // min(862, 800) = 800, and with 1920 it must be at least 862.
    EXPECT_GE(client.width(), std::min(862, screen.width()));  // #25
    EXPECT_GE(client.height(), std::min(613, screen.height()));
    EXPECT_EQ(parent, &owner);
    EXPECT_EQ(firstTab, "Tabela");
    EXPECT_EQ(secondTab, "Tekst");
    EXPECT_TRUE(tableFirst);
    EXPECT_EQ(text, c.shown);
    EXPECT_EQ(bytes, c.file);
    EXPECT_TRUE(fixedPitch);
    EXPECT_TRUE(prompts.Warnings.isEmpty() && prompts.Infos.isEmpty() && prompts.Errors.isEmpty());
    EXPECT_EQ(home.ReadFile("Alarm.log"), c.file) << "showing the log changed the file";
  }
}

TEST(AlarmHistory, MissingLogIsAWarningWithOnlyAnOkButton) {
  testing::TempHome home;
  WarningPrompts scripted;
  EXPECT_FALSE(ShowAlarmLog(nullptr, scripted));
  EXPECT_EQ(scripted.Warnings, QStringList{kMissing});
  EXPECT_TRUE(scripted.Infos.isEmpty() && scripted.Errors.isEmpty());

  // The same through the message boxes the station uses.
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QString text;
  WhenModalShows([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) {
      ADD_FAILURE() << "not a message box";
      modal->close();
      return;
    }
    icon = box->icon();
    buttons = box->standardButtons();
    text = box->text();
    // The click ends the box's modal loop and lets ShowAlarmLog return, so icon, buttons and text
    // are copied before it.
    box->button(QMessageBox::Ok)->click();
  });
  TMessageBoxPrompts prompts;
  EXPECT_FALSE(ShowAlarmLog(nullptr, prompts));
  EXPECT_EQ(icon, QMessageBox::Warning);
  // The whole set of buttons is compared, so a second button beside OK fails the test as well.
  EXPECT_EQ(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_EQ(text, kMissing);
  EXPECT_FALSE(QFile::exists(home.Path("Alarm.log"))) << "the warning created the file";
}

TEST(AlarmHistory, UnreadableLogIsAnErrorNotAMissingFile) {  // #12
  testing::TempHome home;
  ASSERT_TRUE(QDir().mkpath(home.Path("Alarm.log")));  // there, but no file to read
  WarningPrompts scripted;
  EXPECT_FALSE(ShowAlarmLog(nullptr, scripted));
  EXPECT_TRUE(scripted.Warnings.isEmpty()) << "not reported as missing";
  // An ASSERT, because Errors[0] is read below and would be out of range on an empty list.
  ASSERT_EQ(scripted.Errors.size(), 1);
  const QString expected = QString::fromUtf8("Nie można odczytać pliku z historią alarmów!\r\n") +
                           home.Path("Alarm.log");
  // Just the message, the path and the colon are compared; the wording after them is left open.
  EXPECT_TRUE(scripted.Errors[0].startsWith(expected + ": ")) << scripted.Errors[0].toStdString();
  EXPECT_TRUE(QFileInfo(home.Path("Alarm.log")).isDir()) << "left as it was";
}

TEST(AlarmHistory, RemembersItsSizeAndPlace) {  // #25
  testing::TempHome home;
  home.WriteFile("Alarm.log", Cp1250Log());
  TIniFile cfg(home.Path("Main.cfg"));
  WarningPrompts prompts;
  // The values are x, y, width and height, so Left is 12, Top 40, Width 785 and Height 520. They
  // differ from one another, so two values stored the wrong way round would show.
  const QRect left(12, 40, 785, 520);
  WhenModalShows([&](QWidget* modal) {
    modal->setGeometry(left);
    modal->close();
  });
  ASSERT_TRUE(ShowAlarmLog(nullptr, prompts, &cfg));
  // The default of 0 matches neither expected number, so an entry that was never written fails
  // here.
  EXPECT_EQ(cfg.ReadInteger("TFAlarmsHistory", "Width", 0), 785);
  EXPECT_EQ(cfg.ReadInteger("TFAlarmsHistory", "Top", 0), 40);

  QRect shown;
  WhenModalShows([&](QWidget* modal) {
    // The geometry is taken as soon as the second window shows, before anything in the test moves
    // it, so it can come only from what the first call stored.
    shown = modal->geometry();
    modal->close();
  });
  ASSERT_TRUE(ShowAlarmLog(nullptr, prompts, &cfg));
  EXPECT_EQ(shown, left);
}

// The device column once cut long names ("Centrala nawie...") and the descriptions the times of
// a folded run; the columns are fitted to the newest rows and the first size to them.
TEST(AlarmHistory, AtItsFirstSizeTheDeviceAndAFoldedRunShowWhole) {  // #25
  testing::TempHome home;
  const QString device = QString::fromUtf8("Centrala nawiewno-wywiewna hali B");
  QByteArray log;
  // Three unanswered polls over midnight, folded into one row with both dates.
  for (const char* when : {"15.12.2026 23:59:50", "15.12.2026 23:59:55", "16.12.2026 00:00:01"})
    log += testing::AlarmBlock(QString::fromUtf8(when), "", device, 3, false, 0);
  home.WriteFile("Alarm.log", log);
  TIniFile cfg(home.Path("Main.cfg"));
  WarningPrompts prompts;
  testing::LocaleGuard polish{testing::Polish()};
  // The test screen is 800 pixels wide; a small font gives the rows the room a desktop has.
  struct TFontGuard {
    QFont Before = QApplication::font();
    ~TFontGuard() { QApplication::setFont(Before); }
  } fontGuard;
  QFont small = fontGuard.Before;
  small.setPixelSize(7);
  QApplication::setFont(small);
  QString deviceCell, summary;
  int deviceColumn = 0, summaryLeft = 0, rows = 0, width = 0, deviceWidth = 0, summaryWidth = 0;
  WhenModalShows([&](QWidget* modal) {
    auto* window = qobject_cast<TFAlarmsHistory*>(modal);
    if (!window) {
      ADD_FAILURE() << "not the alarm history window";
      modal->close();
      return;
    }
    TRecordGrid* grid = window->Table->Grid();
    TRecordModel* model = window->Table->Model();
    rows = int(model->RowCount());
    const QStringList cells = model->Row(0).Cells;
    deviceCell = cells.value(TAlarmLogFormat::colDevice);
    summary = cells.value(TAlarmLogFormat::colAlarms);
    const QFontMetrics metrics = grid->fontMetrics();
    // Widths are measured with the grid's own font metrics while the window exists, since the
    // small font set above decides how wide the texts come out.
    deviceWidth = metrics.horizontalAdvance(deviceCell);
    summaryWidth = metrics.horizontalAdvance(summary);
    deviceColumn = grid->Header()->sectionSize(TAlarmLogFormat::colDevice);
    // This is the column's left edge in viewport coordinates, the same scale as the viewport width
    // taken next, so the two can be compared directly.
    summaryLeft = grid->Header()->sectionViewportPosition(TAlarmLogFormat::colAlarms);
    width = grid->viewport()->width();
    modal->close();
  });
  ASSERT_TRUE(ShowAlarmLog(nullptr, prompts, &cfg));
  ASSERT_EQ(rows, 1) << "the run folds";
  EXPECT_TRUE(summary.contains(QString::fromUtf8("od 15.12.2026 23:59:50")))
      << summary.toStdString();
  EXPECT_TRUE(deviceCell.startsWith(device));
  // A cell keeps four pixels either side of its text.
  EXPECT_GE(deviceColumn, deviceWidth + 8);
  // And the description, the run's start date and time among it, whole.
  EXPECT_LE(summaryLeft + summaryWidth + 8, width);
}

}  // namespace
}  // namespace scopera
