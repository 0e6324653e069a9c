/*
 * Opens a pseudo-terminal and moves bytes through its master end. When a step of opening the
 * master fails, master_ goes back to -1, and Write and Read then do nothing. Read polls without
 * blocking and runs the event loop between tries, because the other end writes from that same
 * loop.
 */
#include "pty_pair.h"

#include <QDeadlineTimer>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/message_pump.h"

namespace scopera::testing {

PtyPair::PtyPair() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    CloseMaster();
    return;
  }
  slave_ = QString::fromLocal8Bit(ptsname(master_));
  slaveKeeper_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
  termios raw{};
  if (slaveKeeper_ >= 0 && tcgetattr(slaveKeeper_, &raw) == 0) {
    // Raw mode stops the terminal from echoing, translating line ends or holding bytes back until
    // a line is complete, so both ends see the bytes as they were written.
    cfmakeraw(&raw);
    tcsetattr(slaveKeeper_, TCSANOW, &raw);
  }
}

PtyPair::~PtyPair() {
  CloseMaster();
  if (slaveKeeper_ >= 0) ::close(slaveKeeper_);
}

void PtyPair::CloseMaster() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

void PtyPair::Write(const QByteArray& bytes) {
  if (master_ >= 0) (void)!::write(master_, bytes.constData(), size_t(bytes.size()));
}

QByteArray PtyPair::Read(int atLeast, int timeoutMs) {
  QByteArray got;
  QDeadlineTimer deadline(timeoutMs);
  while (master_ >= 0 && got.size() < atLeast && !deadline.hasExpired()) {
    char buffer[512];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      got.append(buffer, int(n));
      continue;
    }
    PumpFor(2);  // the station writes from the event loop
  }
  return got;
}

}  // namespace scopera::testing
