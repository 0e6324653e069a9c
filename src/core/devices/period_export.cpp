#include "devices/period_export.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <algorithm>
#include <vector>

#include "devices/device.h"
#include "devices/device_host.h"
#include "devices/record_file.h"
#include "devices/sample_export.h"

namespace scopera {

namespace {
// Blocks of about 600 KB read and 64 KB written, as the whole export does; the cancel is looked
// at between blocks, a few milliseconds apart.
constexpr int64_t kReadRecords = 4096;
constexpr int kWriteBlock = 64 * 1024;

QString Named(const QString& path) { return QDir::toNativeSeparators(path); }
}  // namespace

TPeriodExport::TPeriodExport(TKVRDevice& device, TDateTime from, TDateTime to,
                             const QString& output, QObject* parent)
    : QObject(parent), device_(device), output_(output) {
  job_.From = from;
  job_.To = to;
}

TPeriodExport::~TPeriodExport() {
  if (thread_) {
    cancel_ = true;
    thread_->wait();
  }
}

void TPeriodExport::Finish(TResult result) {
  if (thread_) thread_->wait();
  result_ = result;
  emit Finished();
}

bool TPeriodExport::Start() {
  QString path = device_.SampleFileName;
  if (path.isEmpty() && device_.Host)
    path = device_.Host->SampleFolder + "device_" + QString::number(device_.Address) + ".irm";
  const auto finishLater = [this](TResult result) {
    QMetaObject::invokeMethod(this, [this, result] { Finish(result); }, Qt::QueuedConnection);
    return false;
  };
  if (path.isEmpty() || !QFileInfo(path).isFile()) return finishLater(TResult::NoSampleFile);
  // Written over, the samples would be gone.
  if (QFileInfo(output_).absoluteFilePath() == QFileInfo(path).absoluteFilePath() ||
      (QFileInfo::exists(output_) &&
       QFileInfo(output_).canonicalFilePath() == QFileInfo(path).canonicalFilePath())) {
    error_ = Named(output_) + QString::fromUtf8(": to jest plik próbek");
    return finishLater(TResult::Failed);
  }

  // Rewritten meanwhile, the file would give the old records or none.
  if (device_.FileState == fsChecking) {
    error_ = Named(path) +
             QString::fromUtf8(": plik jest właśnie sprawdzany, proszę spróbować za chwilę");
    return finishLater(TResult::Failed);
  }

  job_.SampleFile = path;
  job_.StartAt = 0;
  if (device_.FileState != fsClosed) {
    // The search leaves the oldest record located; the first record at or after From, or none.
    const TSampleRead found = device_.ReadSamplesByTime(job_.From, job_.From, 0);
    if (found.Error.isEmpty() && found.FirstIndex >= 0)
      job_.StartAt = found.FirstIndex;
    else if (found.Error.isEmpty() && device_.RecCount > 1)
      job_.StartAt = device_.RecCount;  // every record is older
    job_.First = device_.FirstRecPos;
    job_.Count = device_.RecCount;
    job_.Ordered = found.Error.isEmpty();
  } else {
    // A file the device has not opened: read whole, in the order it has, every record tested.
    job_.First = 0;
    job_.Count = QFileInfo(path).size() / TRecordFile::kRecordSize;
    job_.Ordered = false;
  }
  format_ = std::make_unique<TSampleLineFormat>(device_);
  thread_.reset(QThread::create([this] { Run(); }));
  connect(thread_.get(), &QThread::finished, this, [this] { Finish(threadResult_); });
  thread_->start();
  return true;
}

// On the export's own thread: nothing here touches the device.
void TPeriodExport::Run() {
  const auto fail = [this](const QString& file, const QString& reason) {
    error_ = Named(file) + ": " + reason;
    threadResult_ = TResult::Failed;
  };
  TRecordFile input;
  if (!input.OpenRead(job_.SampleFile)) return fail(job_.SampleFile, input.Error());
  QSaveFile output(output_);
  if (!output.open(QIODevice::WriteOnly)) return fail(output_, output.errorString());

  // A file cut meanwhile has fewer records than at the start; those beyond are gone.
  const int64_t n = std::min(job_.Count, std::max<int64_t>(input.Count(), 0));
  const int64_t first = job_.First < n ? job_.First : 0;
  const double span = job_.To - job_.From;
  QByteArray text = format_->Header();
  text.reserve(kWriteBlock + 4096);
  std::vector<TSampleRecord> block(static_cast<size_t>(kReadRecords));
  bool ended = false;
  for (int64_t i = job_.StartAt; i < n && !ended;) {
    if (cancel_) {
      output.cancelWriting();
      threadResult_ = TResult::Cancelled;
      return;
    }
    // At most up to the physical end of the file, then on from its start.
    const int64_t p = PhysicalIndex(i, first, n);
    const int64_t run = std::min({kReadRecords, n - i, n - p});
    if (!input.ReadMany(p, run, block.data())) return fail(job_.SampleFile, input.Error());
    double reached = 0;
    for (int64_t r = 0; r < run; ++r) {
      const TSampleRecord& record = block[size_t(r)];
      const double time = TimeKey(record.SampleTime);
      // In time order the first record after the period ends it; a damaged time is no sample
      // of it.
      if (time > job_.To) {
        if (job_.Ordered) {
          ended = true;
          break;
        }
        continue;
      }
      if (time < job_.From) continue;
      format_->AppendLine(text, record);
      ++written_;
      reached = time;
    }
    if (text.size() >= kWriteBlock) {
      if (output.write(text) != text.size()) return fail(output_, output.errorString());
      text.resize(0);
    }
    i += run;
    const double byRecords = double(i - job_.StartAt) / double(std::max<int64_t>(n - job_.StartAt, 1));
    const double byTime = span > 0 && reached > 0 ? (reached - job_.From) / span : 0;
    progress_ = int(1000 * std::clamp(std::max(byRecords, byTime), 0.0, 1.0));
    if (AfterBlock) AfterBlock();
  }
  if (cancel_) {
    output.cancelWriting();
    threadResult_ = TResult::Cancelled;
    return;
  }
  if (output.write(text) != text.size() || !output.commit())
    return fail(output_, output.errorString());
  progress_ = 1000;
  threadResult_ = TResult::Done;
}

}  // namespace scopera
