// The notifications' settings: Main.cfg's section [Notify] with the secrets in the credential
// store, and the checks of what goes into an AT command, a mail header or an HTTP header.

#include "notify/notify_settings.h"

#include <gtest/gtest.h>

#include "platform/credential_store.h"
#include "platform/ini_file.h"
#include "platform/program_folder.h"
#include "platform/registry_store.h"
#include "support/temp_home.h"

namespace scopera {
namespace {

// Checks that notification settings survive a save and a load, with passwords, PIN and tokens kept
// apart from Main.cfg, and that bad values are caught. Sample gives one recipient for each
// channel; the tests save it, change it or compare it with a changed copy. TempHome has to be made
// first in the tests that touch files, because LibraryDir and the stores then lead into its
// folder. The last two tests need no files: they look at the text the checks and the change
// description return.
TNotifySettings Sample() {
  TNotifySettings s;
  s.Enabled = true;
  s.Station = "Hala-3";
  // This and the port and security below differ from the defaults, so a value lost on the way
  // shows in the comparison.
  s.SilentMs = 7 * 60 * 1000;
  s.CaFile = "/etc/ssl/firma-ca.pem";
  s.Smtp.Host = "smtp.gmail.com";
  s.Smtp.Port = 465;
  s.Smtp.Security = TSmtpSecurity::Tls;
  s.Smtp.User = "stacja@firma.pl";
  s.Smtp.Password = QString::fromUtf8("hasło-smtp-ĄĘ");
  s.Smtp.From = "stacja@firma.pl";
  s.Modem.Port = "/dev/ttyUSB2";
  s.Modem.Baud = 57600;
  s.Modem.Pin = "4321";
  TNotifyRecipient mail;
  mail.Id = 1;
  mail.Name = QString::fromUtf8("Dyżur techniczny");
  mail.Address = "jan@firma.pl, dyzur@firma.pl";
  mail.Events = ecAlarm | ecSilent;
  mail.Groups = {QString::fromUtf8("Hala produkcyjna/Piętro 1"), "Biurowiec"};
  TNotifyRecipient sms;
  // The ids 1, 4 and 7 differ from the places 1, 2 and 3 in the list, so mixing up the two shows.
  sms.Id = 4;
  sms.Channel = TChannelKind::Sms;
  sms.Address = "+48600100200";
  TNotifyRecipient hook;
  hook.Id = 7;
  hook.Channel = TChannelKind::Hook;
  hook.Address = "https://ntfy.sh/hala-3-tajny-temat";
  hook.HookPlain = true;
  hook.HookToken = "tk_ABCdef123";
  s.Recipients = {mail, sms, hook};
  return s;
}

TEST(NotifySettings, SavedAndLoadedTheSameWithTheSecretsOutOfMainCfg) {  // #28
  testing::TempHome home;
  TIniFile cfg(LibraryDir() + "Main.cfg");
  const TNotifySettings s = Sample();
  ASSERT_TRUE(SaveNotifySettings(cfg, s));
  // Read through a new TIniFile, so the values come from the disk and not from what cfg holds in
  // memory.
  const TNotifySettings loaded = LoadNotifySettings(TIniFile(LibraryDir() + "Main.cfg"));
  EXPECT_TRUE(loaded == s);
  EXPECT_EQ(loaded.Recipients.size(), 3u);
  EXPECT_EQ(loaded.Recipients[2].HookToken, "tk_ABCdef123");
  const QByteArray file = home.ReadFile("Library/Main.cfg");
  // The password is looked for in two encodings: UTF-8, and the single-byte one where ł is B3. A
  // search in UTF-8 alone would miss it in a file written in the other.
  for (const char* secret : {"hasło-smtp", "has\xB3o-smtp", "4321", "tk_ABCdef123"})
    EXPECT_FALSE(file.contains(secret)) << secret;
  const QByteArray registry = home.ReadFile("registry/registry.ini");
  for (const char* secret : {"4321", "tk_ABCdef123"}) EXPECT_FALSE(registry.contains(secret));
  EXPECT_TRUE(file.contains("[Notify]"));
  // The number in the key is the place in the list, counted from 1, not the recipient's Id, which
  // is 7 here.
  EXPECT_TRUE(file.contains("R3.Address=https://ntfy.sh/hala-3-tajny-temat"));
}

TEST(NotifySettings, DefaultsWithoutTheSection) {  // #28
  testing::TempHome home;
  const TNotifySettings s = LoadNotifySettings(TIniFile(LibraryDir() + "Main.cfg"));
  EXPECT_FALSE(s.Enabled);
  EXPECT_EQ(s.SilentMs, 5 * 60 * 1000);
  EXPECT_EQ(s.BurstMs, 30 * 1000);
  EXPECT_EQ(s.FoldMs, 10 * 60 * 1000);
  EXPECT_EQ(s.RetryMaxMs, 15 * 60 * 1000);
  EXPECT_EQ(s.KeepMs, 24LL * 3600 * 1000);
  EXPECT_EQ(s.Smtp.Port, 587);
  EXPECT_EQ(s.Smtp.Security, TSmtpSecurity::StartTls);
  // The name depends on the machine, so only its presence can be checked.
  EXPECT_FALSE(s.StationName().isEmpty()) << "the host name";
  EXPECT_TRUE(s.Recipients.empty());
}

TEST(NotifySettings, AShorterListLeavesNoRecipientOrTokenBehind) {  // #28
  testing::TempHome home;
  TIniFile cfg(LibraryDir() + "Main.cfg");
  TNotifySettings s = Sample();
  ASSERT_TRUE(SaveNotifySettings(cfg, s));
  // The higher index goes first; erasing the mail first would move the hook to index 1.
  s.Recipients.erase(s.Recipients.begin() + 2);  // the hook goes
  s.Recipients.erase(s.Recipients.begin());      // and the mail
  ASSERT_TRUE(SaveNotifySettings(cfg, s));
  const TNotifySettings loaded = LoadNotifySettings(cfg);
  ASSERT_EQ(loaded.Recipients.size(), 1u);
  EXPECT_EQ(loaded.Recipients[0].Id, 4);
  // The SMS recipient is now written as R1, so the keys of the old second and third places must be
  // gone from the section.
  EXPECT_FALSE(cfg.ValueExists("Notify", "R2.Id"));
  EXPECT_FALSE(cfg.ValueExists("Notify", "R3.Address"));
  // The token is stored under the recipient's Id, 7, not under its place, so a shorter list does
  // not overwrite it: it has to be deleted by name.
  EXPECT_FALSE(TRegistryStore().ValueExists(kNotifyCredentialKey, "NotifyHookToken7"));
  EXPECT_FALSE(TCredentialStore(kNotifyCredentialKey).Read("NotifyHookToken7").has_value());
}

TEST(NotifySettings, AHandEditedSectionStillGivesEachRecipientItsOwnId) {  // #28
  testing::TempHome home;
  home.WriteFile("Library/Main.cfg",
                 "[Notify]\r\nRecipients=3\r\nR1.Id=2\r\nR1.Address=a@b.pl\r\nR2.Id=2\r\n"
                 "R2.Address=c@d.pl\r\nR3.Channel=SMS\r\nR3.Address=+48600\r\nR3.Events=alarm, "
                 "station,nonsense\r\nSilentSeconds=-5\r\nSmtpPort=99999\r\n");
  const TNotifySettings s = LoadNotifySettings(TIniFile(LibraryDir() + "Main.cfg"));
  ASSERT_EQ(s.Recipients.size(), 3u);
  // The first to use an Id keeps it. The second 2 becomes 3, and the recipient without one gets 4.
  EXPECT_EQ(s.Recipients[0].Id, 2);
  EXPECT_EQ(s.Recipients[1].Id, 3);
  EXPECT_EQ(s.Recipients[2].Id, 4);
  EXPECT_EQ(s.Recipients[2].Channel, TChannelKind::Sms);
  // The blank after the comma does no harm and the unknown word is dropped without losing the
  // known ones.
  EXPECT_EQ(s.Recipients[2].Events, ecAlarm | ecStation);
  // A negative time is raised to one second, while a port above 65535 falls back to the default.
  EXPECT_EQ(s.SilentMs, 1000);
  EXPECT_EQ(s.Smtp.Port, 587);
}

TEST(NotifySettings, WhatGoesIntoACommandOrAHeaderIsChecked) {  // #28
  // The checks return a text naming the problem, empty when the value may be used. A line break
  // would end the SMTP or HTTP line and start another, and a quote would end the string in an AT
  // command, so both must be refused.
  const struct {
    const char* name;
    QString problem;
    bool ok;
  } cases[] = {
      {"one address", MailAddressProblem("jan@firma.pl"), true},
      {"two addresses", MailAddressProblem("jan@firma.pl, dyzur@hala-3.firma.pl"), true},
      {"a line break into the SMTP dialogue",
       MailAddressProblem("jan@firma.pl\r\nRCPT TO:<x@evil.pl>"), false},
      {"a display name", MailAddressProblem("Jan <jan@firma.pl>"), false},
      {"no domain", MailAddressProblem("jan@"), false},
      {"empty", MailAddressProblem(""), false},
      {"a phone", PhoneProblem("+48 600-100-200"), true},
      {"a quote into AT+CMGS", PhoneProblem("+48600\"\r\nATD112;"), false},
      {"letters", PhoneProblem("dyżur"), false},
      {"https", HookUrlProblem("https://ntfy.sh/hala-3"), true},
      {"http with a port", HookUrlProblem("http://127.0.0.1:8080/hook"), true},
      {"file:", HookUrlProblem("file:///etc/passwd"), false},
      {"gopher", HookUrlProblem("gopher://x/"), false},
      {"no host", HookUrlProblem("https:///x"), false},
      {"a token", TokenProblem("tk_ABC.def-123="), true},
      {"a line break into the headers", TokenProblem("abc\r\nX-Evil: 1"), false},
      {"a blank", TokenProblem("abc def"), false},
      {"a PIN", PinProblem("1234"), true},
      {"no PIN", PinProblem(""), true},
      {"a quote into AT+CPIN", PinProblem("12\"34"), false},
      {"three digits", PinProblem("123"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.problem.isEmpty(), c.ok) << c.problem.toStdString();
  }
  // Blanks, brackets and hyphens go; the leading plus stays.
  EXPECT_EQ(NormalizedPhone("+48 (600) 100-200"), "+48600100200");
}

TEST(NotifySettings, TheJournalHearsWhatChangedButNoSecretAndNoHookPath) {  // #28
  const TNotifySettings before = Sample();
  TNotifySettings after = before;
  after.Smtp.Password = "nowe-tajne-haslo";
  after.Modem.Pin = "9999";
  after.Recipients[2].HookToken = "tk_NEW";
  after.Recipients[0].Events = ecAll;
  // Erased after the edits above, which count on the old places. The hook moves from index 2 to 1,
  // yet must be reported as the same recipient with a new token, so recipients are matched by Id.
  after.Recipients.erase(after.Recipients.begin() + 1);
  TNotifyRecipient added;
  // An Id not used before makes this a new recipient, not a change to an old one.
  added.Id = 8;
  added.Channel = TChannelKind::Hook;
  added.Address = "https://hooks.slack.com/services/T000/B000/XXXXSECRET";
  after.Recipients.push_back(added);
  const QString text = DescribeChanges(before, after);
  // The last one is part of the old hook's path: it must stay out of the text even though that
  // address did not change.
  for (const char* secret : {"nowe-tajne-haslo", "9999", "tk_NEW", "XXXXSECRET", "hala-3-tajny"})
    EXPECT_FALSE(text.contains(secret)) << secret << " in " << text.toStdString();
  // A hook is named by its scheme and host only, with … in place of the path.
  for (const char* said :
       {"hasło SMTP zmienione", "PIN karty SIM zmieniony", "token zmieniony",
        "usunięty odbiorca SMS +48600100200", "dodany odbiorca hook https://hooks.slack.com/…",
        "zdarzenia: wszystkie"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(said))) << said << " not in " << text.toStdString();
  EXPECT_TRUE(DescribeChanges(before, before).isEmpty());
}

}  // namespace
}  // namespace scopera
