/*
 * Provides the terminal end of the simulator: a pseudo-terminal of its own or an existing device,
 * both put in raw mode by MakeRaw, plus a symbolic link that gives clients a steady path. Failures
 * are described through `error`, which must not be null.
 */
#include "sim_tty.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QFile>

namespace kvrsim {

namespace {

// Reads errno, so it has to run before another system call can change it.
QString Why(const QString& what) {
  return what + ": " + QString::fromLocal8Bit(strerror(errno));
}

speed_t Speed(int baud) {
  switch (baud) {
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    // B0 marks an unlisted speed, which is what IsKnownBaudRate tests; to a terminal it means hang
    // up, so check a speed before passing it to OpenRawTty.
    default:
      return B0;
  }
}

bool MakeRaw(int fd, int baud, const QString& name, QString* error) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    *error = Why(name + ": not a terminal");
    return false;
  }
  cfmakeraw(&t);
  // CLOCAL lets the line work without a carrier signal. cfmakeraw leaves stop bits and hardware
  // flow control as they were, so both are cleared as well.
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(CSTOPB | CRTSCTS);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (baud > 0) cfsetspeed(&t, Speed(baud));
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    *error = Why(name + ": cannot set raw mode");
    return false;
  }
  return true;
}

}  // namespace

bool IsKnownBaudRate(int baud) {
  return Speed(baud) != B0;
}

// Also cleans up after an Open that failed halfway, since both descriptors start at -1.
TPty::~TPty() {
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

bool TPty::Open(QString* error) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0) {
    *error = Why("posix_openpt");
    return false;
  }
  // The slave cannot be opened until it is unlocked.
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
    *error = Why("grantpt/unlockpt");
    return false;
  }
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) {
    *error = Why("ptsname");
    return false;
  }
  slavePath_ = name;
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) {
    *error = Why(QString::fromLocal8Bit(name));
    return false;
  }
  // Without raw mode the terminal would echo answers back and translate CR and LF. Speed 0 leaves
  // the rate alone.
  return MakeRaw(slave_, 0, QString::fromLocal8Bit(name), error);
}

int OpenRawTty(const QString& path, int baud, QString* error) {
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = Why(path);
    return -1;
  }
  if (!MakeRaw(fd, baud, path, error)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool PlaceLink(const QString& link, const QByteArray& target, QString* error) {
  const QByteArray path = QFile::encodeName(link);
  struct stat st {};
  // lstat looks at the link itself, so a link whose target is gone still counts as one and may be
  // replaced.
  if (::lstat(path.constData(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    *error = link + ": exists and is not a symbolic link; not replacing it";
    return false;
  }
  // Made beside it and renamed over it, so the link is never missing while a client looks.
  const QByteArray temp = path + ".new." + QByteArray::number(qint64(::getpid()));
  ::unlink(temp.constData());
  if (::symlink(target.constData(), temp.constData()) != 0) {
    *error = Why(link);
    return false;
  }
  if (::rename(temp.constData(), path.constData()) != 0) {
    *error = Why(link);
    ::unlink(temp.constData());
    return false;
  }
  return true;
}

void RemoveLink(const QString& link, const QByteArray& target) {
  const QByteArray path = QFile::encodeName(link);
  char buffer[4096];
  const ssize_t n = ::readlink(path.constData(), buffer, sizeof buffer);
  // readlink writes no terminating zero, so the length comes from n.
  if (n > 0 && QByteArray(buffer, int(n)) == target) ::unlink(path.constData());
}

}  // namespace kvrsim
