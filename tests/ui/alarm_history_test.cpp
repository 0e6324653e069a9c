// "Historia alarmów": Alarm.log shown as it stands, a warning when there is none, an error when
// it cannot be read.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QMessageBox>
#include <QTabWidget>

#include "alarms/alarm_history_window.h"
#include "history/record_grid.h"
#include "history/record_model.h"
#include "kit/prompts.h"
#include "platform/message_pump.h"
#include "support/fakes.h"
#include "support/temp_home.h"
#include "support/test_text.h"
#include "ui/modal_driver.h"

namespace scopera {
namespace {

using testing::WhenModalShows;

const QString kMissing = QString::fromUtf8("Brakuje pliku z historią alarmów!");

class WarningPrompts : public testing::ScriptedPrompts {
 public:
  void ShowWarning(const QString& text) override { Warnings.append(text); }
  QStringList Warnings;
};

// Two blocks as the station writes them, in code page 1250: "Użytkownik", "Podłączony",
// "Ręczne" and a device named with every Polish letter.
QByteArray Cp1250Log() {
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
      if (!PumpUntil([&lines] { return lines.Complete(); }, 60000)) ADD_FAILURE() << "not read";
      for (int64_t row = 0; row < lines.RowCount(); ++row) {
        bytes += lines.RecordBytes(row);
        text += lines.Row(row).Cells.value(0) + '\n';
      }
      fixedPitch = QFontInfo(window->RE1->font()).fixedPitch();
      window->close();
    });
    EXPECT_TRUE(ShowAlarmLog(&owner, prompts));
    EXPECT_EQ(title, QString::fromUtf8("Historia alarmów"));
    EXPECT_EQ(client, QSize(862, 613));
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
    box->button(QMessageBox::Ok)->click();
  });
  TMessageBoxPrompts prompts;
  EXPECT_FALSE(ShowAlarmLog(nullptr, prompts));
  EXPECT_EQ(icon, QMessageBox::Warning);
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
  ASSERT_EQ(scripted.Errors.size(), 1);
  const QString expected =
      QString::fromUtf8("Nie można odczytać pliku z historią alarmów!\r\n") + home.Path("Alarm.log");
  EXPECT_TRUE(scripted.Errors[0].startsWith(expected + ": ")) << scripted.Errors[0].toStdString();
  EXPECT_TRUE(QFileInfo(home.Path("Alarm.log")).isDir()) << "left as it was";
}

}  // namespace
}  // namespace scopera
