#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/date_time.h"

class QThread;

namespace scopera {

class TKVRDevice;
class TSampleLineFormat;

// The samples of one device from `From` to `To` (both included) as text, in the line form of
// the whole export (ExportCsv), oldest first. The first record of the period is found through
// the sample file's search on the window's thread; the reading and writing run on a thread of
// their own, so a period of a whole 1.6 GB file never holds the window up. The text goes to a
// temporary file beside the target that replaces it only when all of it is written: a cancelled
// or failed export leaves no partial file behind (and an older file of that name as it was).
class TPeriodExport : public QObject {
  Q_OBJECT

 public:
  enum class TResult { Running, Done, Cancelled, Failed, NoSampleFile };

  TPeriodExport(TKVRDevice& device, TDateTime from, TDateTime to, const QString& output,
                QObject* parent = nullptr);
  // A running export is cancelled and waited for.
  ~TPeriodExport() override;

  // Searches for the first record and starts the writing; Finished follows. False (and
  // Finished at once) when there is nothing to start: no sample file.
  bool Start();
  // From any thread; the writing stops at its next block and the target is left alone.
  void Cancel() { cancel_ = true; }

  TResult Result() const { return result_; }
  QString Error() const { return error_; }  // the file and the reason, for Failed
  int64_t Written() const { return written_; }  // records written
  // 0 ... 1000, as far as the writing has come; readable from any thread.
  int Progress() const { return progress_; }
  QString Output() const { return output_; }

  // Called on the writing thread after each block; tests hold or cancel the writing there.
  std::function<void()> AfterBlock;

 signals:
  // On the thread that made the export, once the writing has ended in any way.
  void Finished();

 private:
  // What the writing thread knows: copies, nothing of the device itself.
  struct TJob {
    QString SampleFile;
    int64_t Count = 0;     // records of the file at the start
    int64_t First = 0;     // physical index of the oldest record
    int64_t StartAt = 0;   // logical index of the first record of the period
    TDateTime From = 0, To = 0;
    bool Ordered = true;   // in time order from StartAt: the first record after To ends it
  };
  void Run();
  void Finish(TResult result);

  TKVRDevice& device_;
  QString output_;
  TJob job_;
  std::unique_ptr<TSampleLineFormat> format_;
  std::unique_ptr<QThread> thread_;
  std::atomic<bool> cancel_{false};
  std::atomic<int> progress_{0};
  TResult result_ = TResult::Running;
  TResult threadResult_ = TResult::Running;  // written by the thread before it ends
  QString error_;
  int64_t written_ = 0;
};

}  // namespace scopera
