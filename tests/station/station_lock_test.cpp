// One station per program folder: the lock the desktop station and the service take before they
// touch the folder, and the socket by which a second start reaches the running window.

#include "station/station_lock.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utime.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <chrono>
#include <future>

#include "platform/message_pump.h"
#include "station/station_beacon.h"
#include "support/env_guard.h"

namespace scopera {
namespace {

using testing::EnvGuard;

QString LockPath(const QString& folder) {
  return folder + "/station.lock";
}

// The file's time an hour back: a file that old has long had its holder's kernel lock, if any.
bool AgeAnHour(const QString& path) {
  const time_t then = time(nullptr) - 3600;
  const utimbuf times{then, then};
  return ::utime(QFile::encodeName(path).constData(), &times) == 0;
}

// ASSERT_TRUE in a void helper returns only from the helper: the failure is recorded, but the
// calling test runs on.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// A process number nobody has any more: that of a program that has ended.
qint64 EndedProcess() {
  QProcess process;
  process.start("true", {});
  process.waitForFinished();
  return process.processId() ? process.processId() : 999999;
}

// The name of the running test program without its folder, for lock files that pair this process's
// number with its own program name, so that neither of the two shows the file to be stale.
QByteArray OwnProgramName() {
  return QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8();
}

TEST(StationLock, SecondLockOnTheSameFolderIsRefusedAndAnotherFolderIsFree) {  // #29
  QTemporaryDir a, b;
  ASSERT_TRUE(a.isValid() && b.isValid());
  TStationLock first(a.path());
  ASSERT_EQ(first.TryLock(), TStationLock::Taken);
  EXPECT_TRUE(QFile::exists(LockPath(a.path())));

  // The refused object is a second one in the same process, so the holder it reports is this very
  // process. BusyText is expected with the folder as a.path() spells it, without the slash given
  // here.
  TStationLock second(a.path() + "/");  // the same folder, spelled with its slash
  EXPECT_EQ(second.TryLock(), TStationLock::Held);
  EXPECT_EQ(second.HolderPid(), QCoreApplication::applicationPid());
  EXPECT_FALSE(second.HeldByService());
  EXPECT_EQ(second.BusyText(), QString::fromUtf8("Stacja już działa w folderze ") + a.path() +
                                   " (proces " +
                                   QString::number(QCoreApplication::applicationPid()) + ")");

  TStationLock other(b.path());
  EXPECT_EQ(other.TryLock(), TStationLock::Taken);
}

TEST(StationLock, ALiveHolderIsNeverTakenOverHoweverOldItsFile) {  // #29
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  TStationLock holder(folder.path());
  ASSERT_EQ(holder.TryLock(), TStationLock::Taken);
  // An old file alone must not count as left behind while its holder lives. The third case of
  // StaleFilesNeverBlockAStart has an equally old file with a live process number but no
  // TStationLock behind it, and that one is taken.
  ASSERT_TRUE(AgeAnHour(LockPath(folder.path())));
  TStationLock late(folder.path());
  EXPECT_EQ(late.TryLock(), TStationLock::Held);
  EXPECT_TRUE(QFile::exists(LockPath(folder.path())));
  EXPECT_TRUE(holder.Locked());
}

TEST(StationLock, ReleasedWhenTheHolderEnds) {  // #29
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  {
    // The inner block ends the holder's life, so its destructor has to give up the lock and remove
    // the file before the checks below.
    TStationLock holder(folder.path());
    ASSERT_EQ(holder.TryLock(), TStationLock::Taken);
  }
  EXPECT_FALSE(QFile::exists(LockPath(folder.path())));
  TStationLock next(folder.path());
  EXPECT_EQ(next.TryLock(), TStationLock::Taken);
}

// Files a station leaves when it dies without its clean-up, and what the next start finds.
TEST(StationLock, StaleFilesNeverBlockAStart) {  // #29
  const QByteArray host = QSysInfo::machineHostName().toUtf8();
  // Each text that is not empty gives the lock file's lines in order: process number, program
  // name, host name and, in the second case, a machine ID and a boot mark. `aged` sets the file's
  // time back an hour before the lock is tried.
  const struct Case {
    const char* name;
    QByteArray text;
    bool aged;
  } cases[] = {
      {"its process is gone (SIGKILL)",
       QByteArray::number(EndedProcess()) + "\nscopera\n" + host + "\n", false},
      {"the computer was started since (power cut)",
       QByteArray::number(QCoreApplication::applicationPid()) + "\n" + OwnProgramName() + "\n" +
           host + "\n" + QSysInfo::machineUniqueId() + "\nnot-this-boot\n",
       false},
      {"its process number went to a program of the same name since",
       QByteArray::number(QCoreApplication::applicationPid()) + "\n" + OwnProgramName() + "\n" +
           host + "\n",
       true},
      {"left empty by a power cut while being written", QByteArray(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    WriteFile(LockPath(folder.path()), c.text);
    if (c.aged) ASSERT_TRUE(AgeAnHour(LockPath(folder.path())));
    TStationLock lock(folder.path());
    EXPECT_EQ(lock.TryLock(), TStationLock::Taken) << lock.Error().toStdString();
    // Read while `lock` still lives, since its end removes the file. In the second and third cases
    // the planted text already began with this number; the first case and the empty one show that
    // the file was rewritten.
    QFile taken(LockPath(folder.path()));
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_TRUE(taken.readLine().startsWith(QByteArray::number(QCoreApplication::applicationPid())))
        << "the file names this process now";
  }
}

TEST(StationLock, AFolderThatCannotTakeTheFileFailsWithItsReason) {  // #29
  if (::geteuid() == 0) GTEST_SKIP() << "root writes in any folder";
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // Without the write right no file can be created in the folder, while the right to enter it
  // stays, so the failure is about creating station.lock and not about reaching the folder. Root
  // passes over these rights, hence the skip.
  ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
  TStationLock lock(folder.path());
  EXPECT_EQ(lock.TryLock(), TStationLock::Failed);
  EXPECT_TRUE(lock.Error().contains("no right to create station.lock"))
      << lock.Error().toStdString();
  // The write right comes back before QTemporaryDir removes the folder, as deleting entries in it
  // needs that right.
  QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// ---- the second start's call -------------------------------------------------------------

class Beacon : public ::testing::Test {
 protected:
  Beacon() : runtime_("XDG_RUNTIME_DIR", runtimeDir_.path().toUtf8()) {}

  // The caller blocks on its socket, so it runs beside the event loop that answers it.
  bool CallFromElsewhere(const QString& folder) {
    // The pump gets 15000 against the call's 5000, so the call should end first; get() would
    // otherwise block this thread with no events handled, and the beacon could not answer.
    auto call =
        std::async(std::launch::async, [folder] { return TStationBeacon::Call(folder, 5000); });
    PumpUntil([&] { return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
              15000);
    return call.get();
  }

  // Declared before runtime_, whose value is this folder's path: members are built in this order
  // and destroyed in reverse, so the variable is given back before its folder is removed.
  QTemporaryDir runtimeDir_;
  EnvGuard runtime_;
  QTemporaryDir folder;
};

TEST_F(Beacon, ACallRaisesTheStationOfThatFolderOnly) {  // #29
  TStationBeacon beacon(folder.path());
  ASSERT_TRUE(beacon.Listen()) << beacon.Error().toStdString();
  int raised = 0;
  beacon.OnRaise = [&] { ++raised; };
  EXPECT_TRUE(CallFromElsewhere(folder.path() + "/"));
  // The caller's true does not prove that OnRaise has run, so the loop is pumped further until the
  // count moves.
  EXPECT_TRUE(PumpUntil([&] { return raised == 1; }, 5000));

  QTemporaryDir other;
  EXPECT_FALSE(TStationBeacon::Call(other.path(), 1000)) << "no station there";
  EXPECT_EQ(raised, 1);
  EXPECT_TRUE(
      TStationBeacon::SocketPath(folder.path()).startsWith(runtimeDir_.path() + "/scopera-"))
      << "in the user's runtime folder";
}

TEST_F(Beacon, ACallerThatSaysSomethingElseRaisesNothing) {  // #29
  TStationBeacon beacon(folder.path());
  ASSERT_TRUE(beacon.Listen());
  int raised = 0;
  beacon.OnRaise = [&] { ++raised; };
  QLocalSocket caller;
  caller.connectToServer(TStationBeacon::SocketPath(folder.path()));
  ASSERT_TRUE(PumpUntil([&] { return caller.state() == QLocalSocket::ConnectedState; }, 5000));
  caller.write("quit!!\n");
  EXPECT_TRUE(PumpUntil([&] { return caller.state() == QLocalSocket::UnconnectedState; }, 5000))
      << "let go";
  // One more turn of the loop, so that a raise still waiting would be counted before the check for
  // zero.
  PumpMessages();
  EXPECT_EQ(raised, 0);
  EXPECT_TRUE(caller.readAll().isEmpty());
}

TEST_F(Beacon, TheSocketOfAKilledStationIsTakenOver) {  // #29
  // A socket file nobody listens on, as a killed station leaves it.
  const QByteArray path = QFile::encodeName(TStationBeacon::SocketPath(folder.path()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
  // bind creates the socket file and close leaves it in place, as only an unlink removes it. With
  // listen never called, a connection to it is refused.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  ASSERT_TRUE(QFileInfo::exists(QFile::decodeName(path)));

  TStationBeacon beacon(folder.path());
  EXPECT_TRUE(beacon.Listen()) << beacon.Error().toStdString();
  bool raised = false;
  beacon.OnRaise = [&] { raised = true; };
  EXPECT_TRUE(CallFromElsewhere(folder.path()));
  EXPECT_TRUE(PumpUntil([&] { return raised; }, 5000));
}

TEST_F(Beacon, OneFolderHasOneSocketHoweverItIsSpelled) {  // #29
  QTemporaryDir links;
  const QString link = links.path() + "/station";
  ASSERT_TRUE(QFile::link(folder.path(), link));
  const QString socket = TStationBeacon::SocketPath(folder.path());
  EXPECT_EQ(TStationBeacon::SocketPath(folder.path() + "/"), socket);
  EXPECT_EQ(TStationBeacon::SocketPath(link), socket);
  // For a folder /tmp/x this spells /tmp/x/../x, which leads back to the same place.
  EXPECT_EQ(
      TStationBeacon::SocketPath(folder.path() + "/../" + QFileInfo(folder.path()).fileName()),
      socket);
  EXPECT_NE(TStationBeacon::SocketPath(links.path()), socket);
}

}  // namespace
}  // namespace scopera
