// scopera-service run for real against the kvr-sim program, with no display at all: what it
// records, its log for journald, its signals, what it tells systemd, the folder it holds, and the
// libraries it needs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <map>
#include <memory>

#include "devices/record_file.h"
#include "devices/sample_record.h"
#include "integrity/checksums.h"
#include "notify/notify_settings.h"
#include "notify/peer.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"
#include "support/serial_link.h"
#include "support/sim_process.h"
#include "support/temp_home.h"

namespace scopera {
namespace {

// Without any display: no X, no Wayland, no Qt platform named.
QProcessEnvironment Headless() {
  // The systemd variables go as well, so that a service started here does not report to the
  // manager of the test run itself. Tests about systemd put their own values back in.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "NOTIFY_SOCKET",
                           "WATCHDOG_USEC", "WATCHDOG_PID"})
    env.remove(name);
  return env;
}

// One run of a program, its standard error gathered line by line.
class Program {
 public:
  Program(const QString& path, const QProcessEnvironment& env, QStringList arguments = {}) {
    process_.setProcessEnvironment(env);
    // Connected before the start so that no early output is missed. The signal arrives while the
    // event loop turns, which is why the waiting methods below pump instead of sleeping.
    QObject::connect(&process_, &QProcess::readyReadStandardError,
                     [this] { err_ += process_.readAllStandardError(); });
    process_.start(path, arguments);
    process_.waitForStarted();
  }
  // Kills whatever a failed test left running, so that no process keeps the program folder or the
  // line after the test.
  ~Program() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished();
    }
  }

  // Finds the text anywhere in all the output so far, including output from before the call. It
  // also stops when the program ends, so an early exit does not cost the full time limit, and then
  // the text is checked once more to tell the two outcomes apart.
  bool WaitForLine(const QString& text, int ms = 30000) {
    return PumpUntil([&] { return Err().contains(text) || !Running(); }, ms) &&
           Err().contains(text);
  }
  // Ends by itself within the limit; its exit code, or -1.
  int WaitForEnd(int ms = 30000) {
    PumpUntil([&] { return !Running(); }, ms);
    if (Running()) return -1;
    // Takes what was written just before the end and not yet delivered by the signal; tests
    // compare the very last lines.
    err_ += process_.readAllStandardError();
    // A program ended by a signal it did not handle gives -1, the same as one still running at the
    // limit.
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
  }
  // The process id is valid only while the program runs, so call this before waiting for the end.
  void Signal(int signal) { ::kill(pid_t(process_.processId()), signal); }
  bool Running() const { return process_.state() == QProcess::Running; }
  qint64 Pid() const { return process_.processId(); }
  QString Err() const { return QString::fromUtf8(err_); }
  QProcess& Process() { return process_; }

 private:
  QProcess process_;
  QByteArray err_;
};

// Any failure gives an empty vector and no test failure, so callers check the size or compare it
// with what they expect.
std::vector<TSampleRecord> ReadSamples(const QString& path) {
  TRecordFile file;
  std::vector<TSampleRecord> records;
  if (!file.OpenRead(path) || file.Count() <= 0) return records;
  records.resize(size_t(file.Count()));
  if (!file.ReadMany(0, file.Count(), records.data())) records.clear();
  return records;
}

// The program's shared libraries as they are mapped while it runs.
QString MappedLibraries(qint64 pid) {
  QFile maps(QString("/proc/%1/maps").arg(pid));
  if (!maps.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(maps.readAll());
}

// Used in two ways: on the libraries mapped into the running service, which include those loaded
// later, and on the output of ldd, which shows what the program is linked with.
const QRegularExpression kGuiLibraries(
    "libQt6(Gui|Widgets|Multimedia|PrintSupport|OpenGL|XcbQpa|WaylandClient)|libX11|libxcb|"
    "libwayland|libGL|libEGL");

// A controller pair whose values the test knows: starting values and set values from the plant
// file. The first poll pass reads the starting values as they are; set values never drift.
const char kPlant[] =
    "[Device1]\nModel=23\nVersion=31\nInB=2\nInX=1\nInE=2\nOutQ=2\nOutD=0\nOutP=1\nOutY=1\n"
    "B1=215\nB2=-45\nX1=600\nP1=300\nY1=550\nSV1=215\nHUM=45\nSV2=180\nGEAR=2\nMODE=1\n"
    "[Device2]\nModel=240\nVersion=31\nB1=190\nSV1=205\nHUM=50\nSV2=170\nGEAR=1\nMODE=2\n";
// Hala is a group without an address; the two entries below it are the devices. Their addresses,
// DeviceID and Version match the sections of the plant file, so the station and the simulator
// agree about the controllers.
const char kTree[] =
    "[0]\r\nName=Hala\r\nParent=-1\r\n"
    "[1]\r\nName=Nawiew\r\nParent=0\r\nAddress=1\r\nDeviceID=23\r\nVersion=31\r\n"
    "[2]\r\nName=Wywiew\r\nParent=0\r\nAddress=2\r\nDeviceID=240\r\nVersion=31\r\n";

// Gives each test a program folder with a device tree and a simulator already serving the line.
// The service is not started here, because several tests first change settings, the environment or
// the simulator.
class Service : public ::testing::Test {
 protected:
  // SetUp and not a constructor, because ASSERT_TRUE needs a function returning void, and a fatal
  // failure here keeps the test body from running.
  void SetUp() override {
    link = testing::UseSerialLink(home);
    home.WriteFile("Library/tree.dtf", kTree);
    home.WriteFile("plant.ini", kPlant);
    sim = std::make_unique<testing::SimProcess>(
        KVR_SIM_PATH, QStringList{"--pty", link, "--plant", home.Path("plant.ini"), "--seed", "7"});
    ASSERT_TRUE(sim->Start(link)) << sim->Output().constData();
  }

  // The default environment is built anew at each call, so it carries the variables as they are at
  // that moment, including the program folder.
  std::unique_ptr<Program> StartService(const QProcessEnvironment& env = Headless()) {
    return std::make_unique<Program>(SCOPERA_SERVICE_PATH, env);
  }
  int Records(int address) {
    // A record takes 152 bytes, so a file of 456 bytes holds 3. A file not there yet has size 0
    // and gives 0, and a record half written is rounded away, which makes this usable while the
    // service is recording.
    return int(QFileInfo(home.Path(QString("Monitoring/device_%1.irm").arg(address))).size() / 152);
  }

  testing::TempHome home;
  QString link;
  std::unique_ptr<testing::SimProcess> sim;
};

TEST_F(Service, RecordsExactValuesAndAlarmsWithoutADisplayAndStopsCleanlyOnSigterm) {  // #29
  auto service = StartService();
  ASSERT_TRUE(service->WaitForLine("Station started in " + home.Path("") + ": 2 devices"))
      << service->Err().toStdString();
  // Three records of device 1 let the set values be compared over several polls, not just in the
  // first record.
  ASSERT_TRUE(PumpUntil([&] { return Records(1) >= 3 && Records(2) >= 1; }, 30000))
      << service->Err().toStdString();
  EXPECT_FALSE(MappedLibraries(service->Pid()).contains(kGuiLibraries))
      << "no Qt GUI library is loaded at run time";

  const std::vector<TSampleRecord> samples = ReadSamples(home.Path("Monitoring/device_1.irm"));
  ASSERT_GE(samples.size(), 3u);
  // Measured values are compared in the first record alone, because later polls may find that the
  // simulated plant has moved on.
  const TSampleRecord& first = samples.front();
  EXPECT_EQ(first.B[0], 215);
  EXPECT_EQ(first.B[1], -45);
  EXPECT_EQ(first.X[0], 600);
  EXPECT_EQ(first.P[0], 300);
  EXPECT_EQ(first.Y[0], 550);
  // The poll reads SV1, HUM, SV2 and GEAR; GEAR is stored one above what the controller says
  // (a GEAR of 2 is stored as 3), MODE is not read.
  for (const TSampleRecord& sample : samples) {
    EXPECT_EQ(sample.SV[0], 215);
    EXPECT_EQ(sample.SV[1], 45);
    EXPECT_EQ(sample.SV[2], 180);
    EXPECT_EQ(sample.SV[3], 3);
    EXPECT_EQ(sample.SV[4], 0);
    EXPECT_EQ(sample.AlarmWord, 0u);
  }
  EXPECT_EQ(ReadSamples(home.Path("Monitoring/device_2.irm")).front().SV[0], 205);

  // The same alarm shows up in two notations: 0x201 is 512 + 1, so Alarm.log has the decimal 513,
  // while the service's own output has the word as eight hex digits.
  sim->Command("alarm 2 0x201");
  ASSERT_TRUE(PumpUntil(
      [&] { return home.ReadFile("Alarm.log").contains("\tKod alarmu:\t513\r\n"); }, 30000))
      << service->Err().toStdString();
  const QByteArray log = home.ReadFile("Alarm.log");
  EXPECT_TRUE(log.contains("\tAdres:\t\t2\r\n")) << log.constData();
  EXPECT_TRUE(log.contains("\tModel:\t\t240\r\n")) << log.constData();
  // The number in angle brackets is the severity that journald takes from the start of a line: 3
  // is an error, 4 a warning, 5 a notice and 6 information.
  EXPECT_TRUE(service->WaitForLine("<4>Device 2 (Wywiew): alarm word 0x00000201\n"));

  // SIGHUP reloads nothing and stops nothing.
  service->Signal(SIGHUP);
  ASSERT_TRUE(service->WaitForLine("<5>SIGHUP: logs reopened, nothing else reloaded\n"));
  // Counted after the SIGHUP was logged, so the records that follow prove that polling goes on
  // after the signal.
  const int before = Records(1);
  EXPECT_TRUE(PumpUntil([&] { return Records(1) > before; }, 30000)) << "still recording";
  EXPECT_TRUE(service->Running());

  service->Signal(SIGTERM);
  EXPECT_EQ(service->WaitForEnd(), 0) << service->Err().toStdString();
  // endsWith fixes the order of the closing messages and also that nothing is printed after the
  // last one.
  EXPECT_TRUE(
      service->Err().endsWith("<5>SIGTERM: the station closes\n<5>Link down\n"
                              "<5>Station stopped\n"))
      << service->Err().toStdString();
  // Whole records only, and checksums that match what is on disk: the next start reports no
  // difference.
  for (int address : {1, 2}) {
    SCOPED_TRACE(address);
    const QString path = home.Path(QString("Monitoring/device_%1.irm").arg(address));
    // Read after the process has ended, when nothing is being appended any more, so a remainder
    // would mean a record cut short by the stop.
    EXPECT_EQ(QFileInfo(path).size() % 152, 0);
    EXPECT_EQ(ReadSamples(path).size(), size_t(Records(address)));
  }
  // data.dsh consists of entries of 32 bytes; at least one whole entry must be there.
  EXPECT_EQ(home.ReadFile("data.dsh").size() % 32, 0);
  EXPECT_GE(home.ReadFile("data.dsh").size(), 32);
  EXPECT_TRUE(VerifyChecksum("AHFCRC", home.Path("Alarm.log")));
  EXPECT_TRUE(VerifyChecksum("SAHFCRC", home.Path("data.dsh")));
  EXPECT_FALSE(QFile::exists(home.Path("station.lock"))) << "the folder is free again";
  const QByteArray errLog = home.ReadFile("Library/err.log");
  EXPECT_TRUE(errLog.contains("Session ")) << errLog.constData();
  // err.log gets the same messages without the severity in front and with CR LF line ends, unlike
  // the output meant for the journal.
  EXPECT_TRUE(errLog.contains(" SIGHUP: logs reopened, nothing else reloaded\r\n"));
  EXPECT_TRUE(errLog.contains(" Station stopped\r\n"));
  // Every line of the journal's has its severity in front.
  for (const QString& line : service->Err().split('\n', Qt::SkipEmptyParts))
    EXPECT_TRUE(line.contains(QRegularExpression("^<[3-6]>\\S"))) << line.toStdString();
}

// The service has no window, yet the people on duty hear of its alarms and of its stop; a
// device's groups come from tree.dtf.
TEST_F(Service, SendsTheAlarmsAndItsStopToTheRecipientsOfTheirGroups) {  // #28
  testing::Peer hook(testing::Peer::TKind::Http, home.Path("hook"), {});
  ASSERT_TRUE(hook.Start()) << hook.Error().toStdString();
  TNotifySettings s;
  s.Enabled = true;
  s.Station = "hala";
  TNotifyRecipient hall;
  hall.Id = 1;
  hall.Name = "hala";
  hall.Channel = TChannelKind::Hook;
  hall.Address = QString("http://127.0.0.1:%1/hala").arg(hook.Port());
  hall.Groups = {"Hala"};
  // Copied after `hall` is filled in, so both recipients share the channel and differ in what is
  // set below. The separate path lets the test see which of the two a post was meant for.
  TNotifyRecipient elsewhere = hall;
  elsewhere.Id = 2;
  elsewhere.Address = QString("http://127.0.0.1:%1/inna").arg(hook.Port());
  elsewhere.Groups = {"Magazyn"};
  elsewhere.Events = ecAlarm;
  s.Recipients = {hall, elsewhere};
  {
    // The inner block ends the life of cfg before the service starts and reads the same file.
    TIniFile cfg(LibraryDir() + "Main.cfg");
    ASSERT_TRUE(SaveNotifySettings(cfg, s));
    cfg.WriteInteger("Notify", "BurstSeconds", 1);
  }
  auto service = StartService();
  ASSERT_TRUE(service->WaitForLine("Station started")) << service->Err().toStdString();
  // Device 2 is recorded once before the alarm is raised, so the alarm comes as a change seen by a
  // service already polling.
  ASSERT_TRUE(PumpUntil([&] { return Records(2) >= 1; }, 30000)) << service->Err().toStdString();
  sim->Command("alarm 2 0x201");
  // Every event of every post, by kind.
  const auto events = [&] {
    // Built again from all the posts at every call. A later event of the same kind replaces the
    // earlier one, so a count of 1 means that the kind has arrived, not that it arrived once.
    std::map<QString, QJsonObject> kinds;
    for (const testing::Peer::Post& post : hook.Posts()) {
      // Checked for each post at every call, so one sent to "/inna" fails the test whenever it
      // arrives.
      EXPECT_EQ(post.Path, "/hala") << "Wywiew is in Hala, not in Magazyn";
      for (const QJsonValue& e : post.Json()["events"].toArray())
        kinds[e.toObject()["kind"].toString()] = e.toObject();
    }
    return kinds;
  };
  ASSERT_TRUE(PumpUntil([&] { return events().count("alarm") > 0; }, 30000))
      << service->Err().toStdString();
  const QJsonObject alarm = events()["alarm"];
  EXPECT_EQ(alarm["device"].toString(), "Wywiew");
  EXPECT_EQ(alarm["address"].toInt(), 2);
  EXPECT_EQ(alarm["group"].toString(), "Hala");
  EXPECT_EQ(alarm["alarm"].toInteger(), 0x201);
  EXPECT_EQ(events().count("station_start"), 1u);

  service->Signal(SIGTERM);
  EXPECT_EQ(service->WaitForEnd(), 0) << service->Err().toStdString();
  // Looked up right after the end of the process without waiting further, so the message must not
  // be left for later when the station closes.
  ASSERT_EQ(events().count("station_stop"), 1u) << "sent before the service ended";
  EXPECT_TRUE(events()["station_stop"]["text"].toString().contains("SIGTERM"))
      << events()["station_stop"]["text"].toString().toStdString();
}

TEST_F(Service, OneStationPerFolderWhicheverStartsSecond) {  // #29
  auto service = StartService();
  ASSERT_TRUE(service->WaitForLine("Station started")) << service->Err().toStdString();
  // home.Path("") ends in a slash, as the start message shows, while the message about a busy
  // folder names it without one; cleanPath takes it off.
  const QString busy = QString::fromUtf8("Stacja już działa w folderze ") +
                       QDir::cleanPath(home.Path("")) + " (proces " +
                       QString::number(service->Pid()) + ")";

  Program second(SCOPERA_SERVICE_PATH, Headless());
  EXPECT_EQ(second.WaitForEnd(), 1);
  // Compared in full: the refused start prints this single line and nothing about a session or a
  // link.
  EXPECT_EQ(second.Err(), "<3>" + busy + "\n");

  // The desktop station on the folder the service holds.
  QProcessEnvironment desktopEnv = Headless();
  // The desktop program needs some Qt platform; offscreen gives it one without a display.
  desktopEnv.insert("QT_QPA_PLATFORM", "offscreen");
  Program desktop(SCOPERA_EXE, desktopEnv);
  EXPECT_EQ(desktop.WaitForEnd(), 1);
  EXPECT_TRUE(
      desktop.Err().contains(busy + QString::fromUtf8(" jako usługa bez okna (scopera-service)")))
      << desktop.Err().toStdString();
  // And without any display.
  Program console(SCOPERA_EXE, Headless());
  EXPECT_EQ(console.WaitForEnd(), 1);
  EXPECT_TRUE(console.Err().contains(busy + "\n")) << console.Err().toStdString();

  // Another folder is free.
  QTemporaryDir other;
  ASSERT_TRUE(other.isValid());
  // Its own line, which nobody serves: no port of this machine is touched.
  QDir(other.path()).mkpath("Library");
  QFile ports(other.path() + "/Library/ports.map");
  ASSERT_TRUE(ports.open(QIODevice::WriteOnly));
  // Port 1 of the settings below is COM1, and this maps it to a path that does not exist. The
  // second station therefore has no line, yet must still start.
  ports.write("COM1=" + QFile::encodeName(other.path()) + "/no-line\n");
  ports.close();
  QFile cfg(other.path() + "/Library/Main.cfg");
  ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
  cfg.write("[Communication]\r\nPortKind=0\r\nPort=1\r\n");
  cfg.close();
  QProcessEnvironment otherEnv = Headless();
  // Replaces the folder taken over from the environment; with the old value this start would be
  // refused like the others.
  otherEnv.insert("SCOPERA_HOME", other.path());
  Program elsewhere(SCOPERA_SERVICE_PATH, otherEnv);
  EXPECT_TRUE(elsewhere.WaitForLine("Station started in " + other.path() + "/"))
      << elsewhere.Err().toStdString();
  elsewhere.Signal(SIGTERM);
  EXPECT_EQ(elsewhere.WaitForEnd(), 0);
  // The SIGTERM above went to the process on the other folder, so the first station has to be
  // untouched by it.
  EXPECT_TRUE(service->Running()) << "the first station was left alone";
  EXPECT_TRUE(PumpUntil([&] { return Records(1) > 0; }, 30000)) << "and records";
}

// Two desktop stations on one folder: the second start hands over to the first and ends.
TEST_F(Service, ASecondDesktopStartBringsTheFirstForwardAndEnds) {  // #29
  QProcessEnvironment env = Headless();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("SCOPERA_FAST_START", "1");
  Program first(SCOPERA_EXE, env);
  // The session line in err.log shows that the first station is up; a second start made too early
  // could take the folder itself.
  ASSERT_TRUE(
      PumpUntil([&] { return home.ReadFile("Library/err.log").contains("Session "); }, 30000))
      << first.Err().toStdString();
  Program second(SCOPERA_EXE, env, {"--tray"});
  // Exit code 0, in contrast to the 1 given when a service holds the folder: handing over to an
  // open window counts as success.
  EXPECT_EQ(second.WaitForEnd(), 0) << second.Err().toStdString();
  EXPECT_TRUE(PumpUntil(
      [&] {
        // The message goes into the log of the shared folder and may come after the second process
        // has ended, so it is waited for.
        return home.ReadFile("Library/err.log")
            .contains(" Second start on this program folder: the window comes forward\r\n");
      },
      30000));
  EXPECT_TRUE(first.Running());
  first.Signal(SIGTERM);
  EXPECT_EQ(first.WaitForEnd(), 0) << first.Err().toStdString();
  EXPECT_FALSE(QFile::exists(home.Path("station.lock")));
}

TEST_F(Service, AStationKilledLeavesALockTheNextStartTakesOver) {  // #29
  auto killed = StartService();
  ASSERT_TRUE(killed->WaitForLine("Station started")) << killed->Err().toStdString();
  // SIGKILL cannot be caught, so the service has no chance to remove its lock or to close its
  // files in order.
  killed->Signal(SIGKILL);
  // -1 is right here: the process was ended by a signal and has no exit code of its own.
  EXPECT_EQ(killed->WaitForEnd(), -1);
  ASSERT_TRUE(QFile::exists(home.Path("station.lock"))) << "left behind, as a power cut leaves it";

  auto next = StartService();
  ASSERT_TRUE(next->WaitForLine("Station started")) << next->Err().toStdString();
  QFile lock(home.Path("station.lock"));
  ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
  // The lock names its holder, first the process id and then the program. The new id proves that
  // the lock was really taken over and not just ignored.
  EXPECT_EQ(lock.readLine().trimmed().toLongLong(), next->Pid());
  EXPECT_EQ(lock.readLine().trimmed(), "scopera-service");
  // The files of the killed run are still there, so recording is proved by growth beyond this
  // count and not by the files being present.
  const int before = Records(1);
  EXPECT_TRUE(PumpUntil([&] { return Records(1) > before; }, 30000)) << "and records";
  next->Signal(SIGTERM);
  EXPECT_EQ(next->WaitForEnd(), 0);
}

// sd_notify(3) as systemd hears it: a datagram socket named in NOTIFY_SOCKET.
class NotifySocket {
 public:
  explicit NotifySocket(const QString& path) : path_(QFile::encodeName(path)) {
    // Non-blocking, so Messages can empty the socket and return instead of waiting for the next
    // datagram.
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and one byte is held back, so the path always ends in a zero byte.
    std::strncpy(address.sun_path, path_.constData(), sizeof address.sun_path - 1);
    // A constructor cannot return a failure, so the result is kept and each test asks Bound()
    // before it starts the service.
    bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~NotifySocket() {
    // Closing a Unix socket does not remove the file that bind made, so that is deleted
    // separately.
    if (fd_ >= 0) ::close(fd_);
    ::unlink(path_.constData());
  }
  bool Bound() const { return bound_; }
  // Everything said so far, one message a line.
  QStringList Messages() {
    char buffer[4096];
    ssize_t n;
    // Each recv takes one whole datagram. A message of several lines becomes one entry: "READY=1"
    // and a STATUS line after it are kept as "READY=1|STATUS=...".
    while ((n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0)
      messages_.append(QString::fromUtf8(buffer, int(n)).replace('\n', '|'));
    // The list grows over the whole test and is not cleared, so positions in it show the order in
    // which messages came.
    return messages_;
  }

 private:
  QByteArray path_;
  int fd_ = -1;
  bool bound_ = false;
  QStringList messages_;
};

TEST_F(Service, TellsSystemdItIsReadyAliveWhileItPollsAndStopping) {  // #29
  // Bound before the service starts, since a datagram sent to a name that does not exist is lost.
  NotifySocket systemd(home.Path("notify.sock"));
  ASSERT_TRUE(systemd.Bound());
  QProcessEnvironment env = Headless();
  env.insert("NOTIFY_SOCKET", home.Path("notify.sock"));
  env.insert("WATCHDOG_USEC", "600000");  // a ping at least every 200 ms
  auto service = StartService(env);
  // With a ping every 200 ms, five take about a second; they show a repeated sign of life and not
  // one sent at the start.
  ASSERT_TRUE(PumpUntil([&] { return systemd.Messages().count("WATCHDOG=1") >= 5; }, 30000))
      << systemd.Messages().join('\n').toStdString() << service->Err().toStdString();
  // Ready once the devices are loaded and the checksums checked; alive only from then on.
  const QStringList heard = systemd.Messages();
  const int ready = int(heard.indexOf("READY=1|STATUS=link up, 2 devices"));
  ASSERT_GE(ready, 0) << heard.join('\n').toStdString();
  // indexOf finds the first occurrence, so this compares the ready message with the earliest ping.
  // A ping is known to be in the list from the wait above.
  EXPECT_LT(ready, heard.indexOf("WATCHDOG=1"));
  service->Signal(SIGTERM);
  EXPECT_EQ(service->WaitForEnd(), 0);
  EXPECT_TRUE(systemd.Messages().contains("STOPPING=1"));
}

TEST_F(Service, KeepsTellingSystemdItLivesWhileItsLinkIsDown) {  // #29
  NotifySocket systemd(home.Path("notify.sock"));
  ASSERT_TRUE(systemd.Bound());
  // The simulator is stopped first and its link removed afterwards, so the service finds no line
  // from its very start.
  sim.reset();  // no controller, no line
  QFile::remove(link);
  QProcessEnvironment env = Headless();
  env.insert("NOTIFY_SOCKET", home.Path("notify.sock"));
  env.insert("WATCHDOG_USEC", "600000");
  auto service = StartService(env);
  ASSERT_TRUE(PumpUntil([&] { return systemd.Messages().count("WATCHDOG=1") >= 5; }, 30000))
      << systemd.Messages().join('\n').toStdString() << service->Err().toStdString();
  // Readiness does not depend on the line. The devices still count as 2, because they come from
  // tree.dtf and not from controllers that answered.
  EXPECT_TRUE(systemd.Messages().contains("READY=1|STATUS=link down, 2 devices"))
      << systemd.Messages().join('\n').toStdString();
  // The start message carries the same state of the link, so the journal tells it as well as
  // systemd.
  EXPECT_TRUE(service->Err().contains("Station started in " + home.Path("") +
                                      ": 2 devices of tree.dtf, link down"));
  service->Signal(SIGTERM);
  EXPECT_EQ(service->WaitForEnd(), 0);
}

TEST(ServiceProgram, NeedsNoQtGuiLibrary) {  // #29
  QProcess ldd;
  ldd.start("ldd", {SCOPERA_SERVICE_PATH});
  ASSERT_TRUE(ldd.waitForFinished(30000));
  const QString libraries = QString::fromUtf8(ldd.readAllStandardOutput());
  // The libraries that must be there prove that ldd really listed something; empty output would
  // pass the check for GUI libraries without showing anything.
  EXPECT_TRUE(libraries.contains("libQt6Core.so")) << libraries.toStdString();
  EXPECT_TRUE(libraries.contains("libQt6SerialPort.so"));
  EXPECT_TRUE(libraries.contains("libsystemd.so"));
  const QRegularExpressionMatch gui = kGuiLibraries.match(libraries);
  // The library that matched is printed first, ahead of the full list, so the unwanted dependency
  // is seen at once.
  EXPECT_FALSE(gui.hasMatch()) << gui.captured().toStdString() << "\n" << libraries.toStdString();
}

TEST(ServiceProgram, AnswersHelpAndVersionAndRefusesWhatItDoesNotKnow) {  // #29
  const struct {
    QStringList arguments;
    int exitCode;
    const char* says;
  } cases[] = {
      {{"--version"}, 0, "scopera-service 3.1\n"},
      {{"--help"}, 0, "Usage: scopera-service [--help | --version]\n"},
      {{"dbg"}, 2, "<3>scopera-service: unknown argument 'dbg' (see --help)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    QProcess program;
    program.setProcessEnvironment(Headless());
    program.start(SCOPERA_SERVICE_PATH, c.arguments);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), c.exitCode);
    // What the user asked for goes to standard output, a refusal to standard error with its
    // severity in front, so the stream to read follows from the expected exit code.
    const QByteArray said =
        c.exitCode == 0 ? program.readAllStandardOutput() : program.readAllStandardError();
    // Only the beginning is compared, so the help text may go on after its usage line.
    EXPECT_TRUE(said.startsWith(c.says)) << said.constData();
  }
}

}  // namespace
}  // namespace scopera
