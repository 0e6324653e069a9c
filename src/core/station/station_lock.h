#pragma once

#include <QLockFile>
#include <QString>
#include <QtGlobal>

namespace scopera {

// One station per program folder. Two would both poll, both append to the same sample files
// and both rewrite the checksums, so that each recorded the other's writes as edits from
// outside. The station takes Qt's lock file "station.lock" in the program folder before it
// touches anything there and holds it for the whole run, whether it runs with a window or as
// the service. A station killed (power cut, SIGKILL) leaves the file behind, and the next start
// takes it over: its process is gone, or the computer was started since. A live holder is never
// taken over, however long it has run.
class TStationLock {
 public:
  enum TResult { Taken, Held, Failed };

  // `folder`: the program folder, with or without its trailing "/".
  explicit TStationLock(const QString& folder);
  TStationLock(const TStationLock&) = delete;
  TStationLock& operator=(const TStationLock&) = delete;

  TResult TryLock();
  bool Locked() const { return lock_.isLocked(); }

  // After Held: the station that holds the folder.
  qint64 HolderPid() const { return holderPid_; }
  QString HolderProgram() const { return holderProgram_; }  // its executable's name
  bool HeldByService() const;
  // "Stacja już działa w folderze <folder> (proces <pid>)"
  QString BusyText() const;
  // After Failed: why the lock could not be made.
  QString Error() const { return error_; }

  QString Folder() const { return folder_; }  // without the trailing "/"
  static QString FileName() { return "station.lock"; }
  static constexpr const char* kServiceProgram = "scopera-service";

 private:
  QString folder_;
  QLockFile lock_;
  qint64 holderPid_ = 0;
  QString holderProgram_;
  QString error_;
};

}  // namespace scopera
