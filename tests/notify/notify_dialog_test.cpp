// "Powiadomienia" and its recipient dialog, driven with the mouse and the keyboard: the entry
// that opens to rights "Wysokie", what OK stores (and where the secrets go), the journal's line,
// "Testuj" with the peer's answer in plain words, and checks that refuse an injected number.

#include "notify/notify_dialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include "integrity/journal.h"
#include "notify/notifications.h"
#include "notify/peer.h"
#include "notify/recipient_dialog.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"
#include "shell/main_window.h"
#include "support/certificates.h"
#include "support/temp_home.h"
#include "ui/modal_driver.h"
#include "ui/started_desktop.h"

namespace scopera {
namespace {

using testing::Peer;
using testing::WhenModalShows;

// Types the text into the field, as the keyboard would: a Polish letter comes as a key event
// with its text.
void Type(QWidget* field, const QString& text) {
  // Typing replaces the old text in a line edit; a widget of another kind keeps its text, and the
  // keys are added to it.
  if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->clear();
  QTest::mouseClick(field, Qt::LeftButton);
  for (const QChar c : text) {
    // In "Dyżur" four letters go through keyClick, which takes a plain ASCII char, and the "ż"
    // takes the other branch, as casting it to char would lose it.
    if (c.unicode() < 0x80) {
      QTest::keyClick(field, char(c.unicode()));
    } else {
      QTest::sendKeyEvent(QTest::Press, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
      QTest::sendKeyEvent(QTest::Release, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
}

// A click on a check box's own box, at its left end: the widget may be wider than its text.
void Tick(QCheckBox* box) {
  // Without a position mouseClick hits the middle of the widget, which may lie beyond the label,
  // where a check box does not react.
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
}

// A picture of the dialog, for a person to look at, where SCOPERA_SHOT_DIR names a folder.
void Shot(QWidget* widget, const QString& name) {
  const QString dir = qEnvironmentVariable("SCOPERA_SHOT_DIR");
  // The folder has to exist already: save does not create it, and its failure is not reported.
  if (!dir.isEmpty()) widget->grab().save(dir + "/" + name + ".png");
}

// Channel 0 is e-mail, 1 SMS and 2 the hook, and the labels and fields must follow the choice.
// Then the SMS number is checked through the OK button.
TEST(RecipientDialog, ChannelsShowTheirFieldsAndRefuseWhatWouldEndACommand) {  // #28
  TRecipientDlg dialog;
  dialog.SetRecipient(TNotifyRecipient(),
                      {"Hala", QString::fromUtf8("Hala/Piętro 1"), "Biurowiec"});
  // A child of a hidden dialog counts as not visible, so without this the checks on the token
  // field would say nothing.
  dialog.show();
  EXPECT_EQ(dialog.LB_Groups->count(), 3);
  EXPECT_FALSE(dialog.ED_Token->isVisible()) << "e-mail has no token";
  dialog.CB_Channel->setCurrentIndex(2);
  EXPECT_TRUE(dialog.ED_Token->isVisible());
  EXPECT_EQ(dialog.L_Address->text(), "Adres URL:");
  dialog.CB_Channel->setCurrentIndex(1);
  EXPECT_EQ(dialog.L_Address->text(), "Numer telefonu:");
  const struct {
    const char* number;
    bool accepted;
  } cases[] = {{"+48600\"\r\nATD112;", false}, {"dyzurny", false}, {"+48 600 100 200", true}};
  // Refusal and acceptance are read from two signs that must agree: a refused number leaves the
  // dialog open with a problem shown, an accepted one closes it with no problem. The accepted
  // number comes last, as the check after the loop reads it back.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    dialog.show();
    dialog.ED_Address->setText(c.number);  // a paste: the line break comes with it
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    EXPECT_EQ(dialog.isVisible(), !c.accepted);
    EXPECT_EQ(dialog.L_Problem->text().isEmpty(), c.accepted)
        << dialog.L_Problem->text().toStdString();
  }
  EXPECT_EQ(dialog.Recipient().Address, "+48600100200");
  // A group ticked is the recipient's; none ticked is every group.
  EXPECT_TRUE(dialog.Recipient().Groups.isEmpty());
  // Recipient() reads the fields as they are now, even after OK has closed the dialog, so a tick
  // set here shows up in the next call.
  dialog.LB_Groups->item(1)->setCheckState(Qt::Checked);
  EXPECT_EQ(dialog.Recipient().Groups, QStringList{QString::fromUtf8("Hala/Piętro 1")});
}

// Follows one change from the menu entry to all the places it must reach: the settings file, the
// stored secrets, the running notifications and the journal. A second visit, ended with Cancel,
// must reach none of the file or the journal.
TEST(NotifyMenu, EntryOpensToRightsTwoAndItsChangesGoToMainCfgTheStoreAndTheJournal) {  // #28
  testing::StartedDesktop desktop;
  TFMain& main = desktop.main;
  const testing::TempHome& home = desktop.home;
  QAction* entry = main.Action("ActNotify");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->text(), "Powiadomienia...");
  ASSERT_NE(main.Notifications(), nullptr);
  EXPECT_FALSE(main.Notifications()->Running()) << "off until switched on";
  desktop.ExpectOfferedFromRightsTwo(entry);

  Peer receiver(Peer::TKind::Http, home.Path("hook"), Peer::Options{});
  ASSERT_TRUE(receiver.Start()) << receiver.Error().toStdString();
  TNotifyDlg& dialog = main.NotifyDialog();
  // The actions are handed over before the dialog opens, because NotifySettings returns only when
  // the dialog has closed. The recipient dialog inside needs the same order: its actions are set
  // first, then the click on B_Add opens it.
  WhenModalShows([&](QWidget*) {
    Tick(dialog.CB_Enabled);
    Type(dialog.ED_Station, "Hala-3");
    Type(dialog.ED_SmtpHost, "smtp.firma.pl");
    Type(dialog.ED_SmtpUser, "stacja");
    Type(dialog.ED_SmtpPassword, "tajne-haslo-smtp");
    Type(dialog.ED_SmtpFrom, "stacja@firma.pl");
    WhenModalShows([&](QWidget*) {
      TRecipientDlg& r = dialog.RecipientDialog();
      Type(r.ED_Name, QString::fromUtf8("Dyżur"));
      r.CB_Channel->setCurrentIndex(2);
      Type(r.ED_Address, QString("http://127.0.0.1:%1/hala").arg(receiver.Port()));
      Type(r.ED_Token, "tk_SECRET");
      Tick(r.CB_Station);  // no start and stop
      Shot(&r, "recipient");
      QTest::mouseClick(r.OKBtn, Qt::LeftButton);
    });
    QTest::mouseClick(dialog.B_Add, Qt::LeftButton);
    EXPECT_EQ(dialog.LV_Recipients->topLevelItemCount(), 1);
    // The list shows scheme, host and port and puts an ellipsis for the path, here "/hala".
    EXPECT_EQ(dialog.LV_Recipients->topLevelItem(0)->text(2),
              QString("http://127.0.0.1:%1/…").arg(receiver.Port()))
        << "the URL's path may be a secret";
    Shot(&dialog, "dialog");
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
  });
  main.NotifySettings();
  EXPECT_FALSE(dialog.isVisible());

  TIniFile cfg(LibraryDir() + "Main.cfg");
  EXPECT_TRUE(cfg.ReadBool("Notify", "Enabled", false));
  EXPECT_EQ(cfg.ReadString("Notify", "Station", ""), "Hala-3");
  EXPECT_EQ(cfg.ReadString("Notify", "R1.Channel", ""), "hook");
  // The event kinds start out ticked and the click on CB_Station took one away, so the four others
  // remain.
  EXPECT_EQ(cfg.ReadString("Notify", "R1.Events", ""), "alarm,clear,silent,link");
  // The raw bytes are searched, not the parsed keys, so a secret under an unexpected name would be
  // found too. Loading the settings below must still give both secrets back.
  const QByteArray file = home.ReadFile("Library/Main.cfg");
  EXPECT_FALSE(file.contains("tajne-haslo-smtp"));
  EXPECT_FALSE(file.contains("tk_SECRET"));
  const TNotifySettings stored = LoadNotifySettings(cfg);
  EXPECT_EQ(stored.Smtp.Password, "tajne-haslo-smtp");
  ASSERT_EQ(stored.Recipients.size(), 1u);
  EXPECT_EQ(stored.Recipients[0].HookToken, "tk_SECRET");
  // The same object was not running at the start of the test: OK switches the notifications on
  // without a restart.
  EXPECT_TRUE(main.Notifications()->Running());

  // One journal line, by the user, with what changed and no secret.
  const std::vector<TJournalRecord> journal = ReadJournal();
  ASSERT_FALSE(journal.empty());
  const TJournalRecord& line = journal.back();
  EXPECT_EQ(line.Action, QString::fromUtf8("Zmiana ustawień powiadomień"));
  EXPECT_EQ(line.User, "ewa");
  EXPECT_TRUE(line.Details.contains(QString::fromUtf8("włączone"))) << line.Details.toStdString();
  EXPECT_TRUE(
      line.Details.contains(QString::fromUtf8("dodany odbiorca Dyżur (hook http://127.0.0.1")))
      << line.Details.toStdString();
  EXPECT_TRUE(line.Details.contains(QString::fromUtf8("hasło SMTP zmienione")));
  EXPECT_FALSE(line.Details.contains("tajne-haslo-smtp"));
  EXPECT_FALSE(line.Details.contains("tk_SECRET"));

  // Cancel changes nothing and writes no line.
  const size_t lines = journal.size();
  WhenModalShows([&](QWidget*) {
    Type(dialog.ED_Station, "Inna");
    QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
  });
  main.NotifySettings();
  EXPECT_EQ(ReadJournal().size(), lines);
  EXPECT_EQ(TIniFile(LibraryDir() + "Main.cfg").ReadString("Notify", "Station", ""), "Hala-3");
}

// "Testuj" sends to the recipient chosen in the list with the settings as filled in, never
// waits in the window's thread, and says what the peer answered.
TEST(NotifyDialog, TestSendShowsThePeersAnswerInPlainWords) {  // #28
  testing::TempHome home;
  QString error;
  ASSERT_TRUE(testing::MakeCertificates(home.Path("certs"), &error)) << error.toStdString();
  Peer::Options mailOptions;
  mailOptions.Cert = home.Path("certs/server.crt");
  mailOptions.Key = home.Path("certs/server.key");
  mailOptions.User = "stacja";
  // The server wants "dobre" while the settings below start with "zle", so the first mail test is
  // refused until the password is typed into the dialog.
  mailOptions.Password = "dobre";
  Peer smtp(Peer::TKind::Smtp, home.Path("mail"), mailOptions);
  ASSERT_TRUE(smtp.Start()) << smtp.Error().toStdString();
  Peer::Options hookOptions;
  hookOptions.Token = "tk_OK";
  Peer http(Peer::TKind::Http, home.Path("hook"), hookOptions);
  ASSERT_TRUE(http.Start()) << http.Error().toStdString();

  TNotifySettings s;
  s.Enabled = true;
  s.Station = "Hala-3";
  s.CaFile = home.Path("certs/ca.crt");
  s.Smtp.Host = "127.0.0.1";
  s.Smtp.Port = smtp.Port();
  s.Smtp.User = "stacja";
  s.Smtp.Password = "zle";
  s.Smtp.From = "stacja@firma.pl";
  // The channel is not set, as e-mail is the default; the hook recipient has to name its own.
  TNotifyRecipient mail;
  mail.Id = 1;
  mail.Name = QString::fromUtf8("Dyżur");
  mail.Address = "dyzur@firma.pl";
  TNotifyRecipient hook;
  hook.Id = 2;
  hook.Name = "ntfy";
  hook.Channel = TChannelKind::Hook;
  hook.Address = QString("http://127.0.0.1:%1/hala-3").arg(http.Port());
  hook.HookToken = "tk_WRONG";
  s.Recipients = {mail, hook};

  TNotifyDlg dialog;
  dialog.SetSettings(s, {"Hala"});
  dialog.show();
  // Picks a row, clicks and waits for the result. Testing() must be true right after the click,
  // which shows that the click did not wait for the peer. PumpUntil keeps the window's events
  // running so that the result can arrive. The checks are EXPECT because ASSERT cannot be used
  // where a value is returned.
  const auto test = [&](int row) {
    dialog.LV_Recipients->setCurrentItem(dialog.LV_Recipients->topLevelItem(row));
    QTest::mouseClick(dialog.B_Test, Qt::LeftButton);
    EXPECT_TRUE(dialog.Testing());
    EXPECT_FALSE(dialog.B_Test->isEnabled()) << "one test at a time";
    EXPECT_TRUE(PumpUntil([&] { return !dialog.Testing(); }, 30000));
    return dialog.L_TestResult->text();
  };
  const struct {
    const char* name;
    int row;
    // A function, so that the typing happens when its case runs and not while the table is built.
    // What it types stays in the dialog: the accepted mail must come after the refused one.
    std::function<void()> setUp;
    const char* plain;
    const char* answer;
    const char* shot;
  } cases[] = {
      {"wrong mail password", 0, [] {}, "odrzucił użytkownika lub hasło", "535",
       "test-mail-refused"},
      {"mail accepted", 0, [&] { Type(dialog.ED_SmtpPassword, "dobre"); }, "przyjął wiadomość",
       "250 2.0.0 OK", "test-mail-sent"},
      {"wrong token", 1, [] {}, "sprawdź token", "HTTP 401", "test-hook-refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp();
    const QString text = test(c.row);
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.plain))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Odpowiedź: ") + c.answer)) << text.toStdString();
    Shot(&dialog, c.shot);
  }
  // Of the two mail tests one was accepted, and the hook's wrong token left its receiver at zero,
  // yet the log below has three lines: refused tests are logged as well.
  EXPECT_EQ(smtp.Count(), 1);
  ASSERT_EQ(smtp.Mails().size(), 1u);
  EXPECT_TRUE(smtp.Mails()[0].Subject.startsWith("KVR Scopera Hala-3: TEST powiadomień, "));
  EXPECT_EQ(http.Count(), 0);
  // Every test has its line in the notification log.
  EXPECT_EQ(home.ReadFile("Library/notify.log").count("\ttest: "), 3);
}

// The dialog names one problem at a time. Each step mends the one before and uncovers the next, so
// the steps build on each other and cannot be reordered. The mail problems come first although the
// SMS recipient stands first in the list.
TEST(NotifyDialog, OkRefusesSettingsThatCannotWork) {  // #28
  TNotifySettings s;
  s.Enabled = true;
  TNotifyRecipient sms;
  sms.Id = 1;
  sms.Channel = TChannelKind::Sms;
  sms.Address = "+48600100200";
  TNotifyRecipient mail;
  mail.Id = 2;
  mail.Address = "jan@firma.pl";
  s.Recipients = {sms, mail};
  TNotifyDlg dialog;
  // The same path is entered as the modem's port in the fourth step, and that has to be refused,
  // as the bus already uses it.
  dialog.BusDevice = "/dev/ttyUSB0";
  dialog.SetSettings(s, {});
  dialog.show();
  const struct {
    const char* name;
    std::function<void()> set;
    const char* problem;
  } steps[] = {
      {"no mail server", [] {}, "Podaj serwer SMTP."},
      {"no sender", [&] { Type(dialog.ED_SmtpHost, "smtp.firma.pl"); }, "Adres nadawcy"},
      {"no modem port", [&] { Type(dialog.ED_SmtpFrom, "stacja@firma.pl"); }, "port modemu"},
      {"the bus's port", [&] { dialog.CB_ModemPort->setEditText("/dev/ttyUSB0"); },
       "porcie magistrali"},
      {"a PIN that is no PIN",
       [&] {
         dialog.CB_ModemPort->setEditText("/dev/ttyUSB1");
         // Four characters, so the length is within 4 to 8 and it is the letters that must be
         // refused.
         Type(dialog.ED_Pin, "12ab");
       },
       "PIN to od 4 do 8 cyfr"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.set();
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.L_TestResult->text().contains(QString::fromUtf8(step.problem)))
        << dialog.L_TestResult->text().toStdString();
  }
  // Type clears the field first, so "1234" replaces "12ab". With the last problem gone OK closes
  // the dialog, and Settings() gives the values as typed.
  Type(dialog.ED_Pin, "1234");
  QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.Settings().Modem.Pin, "1234");
  EXPECT_EQ(dialog.Settings().Modem.Port, "/dev/ttyUSB1");
}

}  // namespace
}  // namespace scopera
