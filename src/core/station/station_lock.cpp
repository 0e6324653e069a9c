#include "station_lock.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace scopera {

namespace {
// A holder creates the file and takes its kernel lock at once; only a file older than this can
// have lost its holder, so a file in the making is never taken for a stale one.
constexpr qint64 kSettledMs = 2000;
}  // namespace

TStationLock::TStationLock(const QString& folder)
    : folder_(QDir::cleanPath(QDir(folder).absolutePath())), lock_(folder_ + "/" + FileName()) {
  // Only a holder that is gone makes the lock stale, never its age: a station runs for months.
  lock_.setStaleLockTime(0);
}

TStationLock::TResult TStationLock::TryLock() {
  if (lock_.isLocked()) return Taken;
  const QString path = folder_ + "/" + FileName();
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (lock_.tryLock(0)) return Taken;
    if (lock_.error() != QLockFile::LockFailedError) {
      error_ = lock_.error() == QLockFile::PermissionError
                   ? QString("no right to create %1 in %2").arg(FileName(), folder_)
                   : QString("%1 could not be created in %2").arg(FileName(), folder_);
      return Failed;
    }
    // Qt finds a holder gone by its process and by the boot. A holder whose process number
    // went to another station since, or a file left empty by a power cut, is found by the
    // kernel lock every live holder keeps on the file: the file goes only when nobody has it.
    const QDateTime made = QFileInfo(path).lastModified();
    if (made.isValid() && made.msecsTo(QDateTime::currentDateTime()) > kSettledMs &&
        lock_.removeStaleLockFile())
      continue;
    QString host;
    if (lock_.getLockInfo(&holderPid_, &host, &holderProgram_)) return Held;
    QThread::msleep(100);  // a holder still writing who it is
  }
  error_ = QString("%1 in %2 is held, but by whom cannot be read").arg(FileName(), folder_);
  return Failed;
}

bool TStationLock::HeldByService() const {
  return holderProgram_ == QLatin1String(kServiceProgram);
}

QString TStationLock::BusyText() const {
  return QString::fromUtf8("Stacja już działa w folderze %1 (proces %2)")
      .arg(folder_)
      .arg(holderPid_);
}

}  // namespace scopera
