// The station's storage doing one thing and killed in its middle, as a crash or a power cut
// stops it: no clean-up of its own. The test that runs it looks at the files it leaves.
//
//   sample_crash_child sort <file> block <n>     killed as the sort reads its n-th block
//   sample_crash_child sort <file> flush <n>     killed at its n-th flush (1: the new file
//                                                before the rename, 2: the folder after it)
//   sample_crash_child reindex <records> <n> <file>...
//                                                each file opened by a device, then a re-index
//                                                to `records`, killed at its n-th flush
//
// The flushes counted are those of a sort's new file and of a folder; the stamps' are not.

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>

#include "devices/device.h"
#include "devices/sample_sort.h"
#include "link/controller.h"
#include "link/reindex.h"
#include "platform/durable_file.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"
#include "sim_bus.h"
#include "sim_serial_port.h"
#include "support/fakes.h"

namespace {

using namespace scopera;

std::atomic<int> killAt{0};
std::atomic<int> counted{0};

void Die() {
  std::fflush(nullptr);
  ::raise(SIGKILL);
}

int KillingSync(int fd) {
  char target[4096];
  const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
  const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
  const QString path = n > 0 ? QString::fromLocal8Bit(target, int(n)) : QString();
  if (path.endsWith(".sort") || QFileInfo(path).isDir()) {
    if (++counted == killAt) Die();
  }
  return ::fsync(fd);
}

int Sort(const QString& file, const QString& point, int n) {
  if (point == "flush") {
    killAt = n;
    SetSyncFunction(&KillingSync);
    SortRecordFile(file, false);
  } else {
    SortRecordFile(file, false, [n] {
      if (++counted == n) Die();
      return false;
    });
  }
  std::fprintf(stderr, "the sort ended before the kill\n");
  return 2;
}

int Reindex(int records, int n, const QStringList& files) {
  TIniFile cfg(LibraryDir() + "Main.cfg");
  kvrsim::TSimBus bus(1);
  TController controller(cfg, std::make_unique<kvrsim::TSimSerialPort>(bus),
                         std::make_unique<testing::FakeGateway>());
  for (int i = 0; i < files.size(); ++i) controller.AddDevice(i + 1)->OpenSampleFile(files[i]);
  // The checks at the open (files of their size are read whole on the worker) and the stamps
  // renewed after them end before the count starts.
  PumpUntil(
      [&] {
        for (int i = 0; i < controller.DeviceCount(); ++i) {
          const TKVRDevice* device = controller.Device(i);
          if (device->FileState != fsIdle || device->StampRenewing()) return false;
        }
        return true;
      },
      60000);
  killAt = n;
  SetSyncFunction(&KillingSync);
  QString error;
  ReindexSampleFiles(controller, records, &error);
  std::fprintf(stderr, "the re-index ended before the kill: %s\n", qPrintable(error));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() >= 5 && args[1] == "sort") return Sort(args[2], args[3], args[4].toInt());
  if (args.size() >= 5 && args[1] == "reindex")
    return Reindex(args[2].toInt(), args[3].toInt(), args.mid(4));
  std::fprintf(stderr, "usage: sample_crash_child sort|reindex ...\n");
  return 1;
}
