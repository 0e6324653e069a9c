#include "devices/sample_stamp.h"

#include <sys/stat.h>

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "devices/record_file.h"

namespace scopera {

namespace {
// Times travel as the bits of their double, so a stamp gives back exactly the time it took.
QByteArray TimeText(TDateTime time) {
  uint64_t bits;
  std::memcpy(&bits, &time, sizeof bits);
  return QByteArray::number(qulonglong(bits), 16);
}

bool ParseTime(const QByteArray& text, TDateTime* time) {
  bool ok = false;
  const uint64_t bits = text.toULongLong(&ok, 16);
  if (ok) std::memcpy(time, &bits, sizeof *time);
  return ok;
}

bool ParseInt(const QByteArray& text, int64_t* value) {
  bool ok = false;
  *value = text.toLongLong(&ok);
  return ok;
}
}  // namespace

TSampleStamp TSampleStamp::OfFile(const QString& path) {
  TSampleStamp stamp;
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return stamp;
  stamp.Size = st.st_size;
  stamp.MTimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.Inode = st.st_ino;
  return stamp;
}

QByteArray TSampleStamp::Text() const {
  QByteArray text = "ordered " + QByteArray::number(qlonglong(Size)) + ' ' +
                    QByteArray::number(qlonglong(MTimeNs)) + ' ' +
                    QByteArray::number(qulonglong(Inode)) + '\n';
  if (HasPosition) {
    text += "written " + QByteArray::number(qlonglong(Count)) + ' ' +
            QByteArray::number(qlonglong(FirstPos)) + ' ' + QByteArray::number(qlonglong(Limit)) +
            ' ' + TimeText(Oldest) + ' ' + TimeText(Newest) + ' ' + TimeText(Taken) + '\n';
  }
  return text;
}

std::optional<TSampleStamp> TSampleStamp::Read(const QString& sampleFile) {
  QFile file(PathFor(sampleFile));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray text = file.read(512);
  // Each line ends with its newline: a stamp cut short is no stamp.
  if (!text.endsWith('\n')) return std::nullopt;
  const QList<QByteArray> lines = text.left(text.size() - 1).split('\n');
  TSampleStamp stamp;
  const QList<QByteArray> first = lines[0].split(' ');
  int64_t inode = 0;
  if (first.size() != 4 || first[0] != "ordered" || !ParseInt(first[1], &stamp.Size) ||
      !ParseInt(first[2], &stamp.MTimeNs) || !ParseInt(first[3], &inode))
    return std::nullopt;
  stamp.Inode = uint64_t(inode);
  if (lines.size() == 1) return stamp;
  const QList<QByteArray> second = lines[1].split(' ');
  if (lines.size() != 2 || second.size() != 7 || second[0] != "written" ||
      !ParseInt(second[1], &stamp.Count) || !ParseInt(second[2], &stamp.FirstPos) ||
      !ParseInt(second[3], &stamp.Limit) || !ParseTime(second[4], &stamp.Oldest) ||
      !ParseTime(second[5], &stamp.Newest) || !ParseTime(second[6], &stamp.Taken))
    return std::nullopt;
  stamp.HasPosition = true;
  return stamp;
}

// The stamp only spares a walk, so it is not flushed on its own: after a power cut the old stamp
// or the new one is there (or none), and each is true of the file on the disk, which was flushed
// before the stamp was taken.
bool TSampleStamp::Write(const QString& sampleFile) const {
  const QString path = PathFor(sampleFile);
  const QString temp = path + ".new";
  QFile file(temp);
  const QByteArray text = Text();
  const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                       file.write(text) == text.size() && file.flush();
  file.close();
  if (written &&
      ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) == 0)
    return true;
  QFile::remove(temp);
  return false;
}

void TSampleStamp::Remove(const QString& sampleFile) {
  QFile::remove(PathFor(sampleFile));
}

namespace {
// Reads `count` records from physical index `from` on, going on at 0 past the file's end.
class TCircularReader {
 public:
  TCircularReader(TRecordFile& file, int64_t n) : file_(file), n_(n) {}
  // Calls visit(time key) for each record; stops early when visit returns false.
  template <typename Visit>
  bool Read(int64_t from, int64_t count, int64_t* read, Visit&& visit) {
    std::vector<TSampleRecord> block(size_t(std::min<int64_t>(count, 4096)));
    for (int64_t done = 0; done < count;) {
      const int64_t p = (from + done) % n_;
      const int64_t run = std::min({int64_t(block.size()), count - done, n_ - p});
      if (!file_.ReadMany(p, run, block.data())) return false;
      *read += run;
      for (int64_t i = 0; i < run; ++i)
        if (!visit(done + i, TimeKey(block[size_t(i)].SampleTime))) return true;
      done += run;
    }
    return true;
  }

 private:
  TRecordFile& file_;
  int64_t n_;
};
}  // namespace

TShortCheck CheckSinceStamp(TRecordFile& file, const TSampleStamp& stamp) {
  TShortCheck check;
  const auto fail = [&check](const QString& why) {
    check.InOrder = false;
    check.Why = why;
    return check;
  };
  if (!stamp.HasPosition) return fail("its stamp has no write position");
  const int64_t n = file.Count();
  const int64_t stamped = stamp.Count, first = stamp.FirstPos, limit = stamp.Limit;
  if (n < 0) return fail(file.Error());
  if (stamped < 0 || first < 0 || (stamped > 0 && first >= stamped) || limit <= 0)
    return fail("its stamp does not fit it");
  if (n < stamped) return fail("it holds fewer records than stamped");
  const bool wasFull = stamped >= limit;
  // The station adds records at the end only while the file is short of its limit and its
  // oldest record is its first.
  if (n > stamped && (wasFull || first != 0)) return fail("it grew where the station does not");

  TCircularReader reader(file, std::max<int64_t>(n, 1));
  double previous = TimeKey(stamp.Newest);
  const double newest = previous;
  int64_t budget = kShortCheckRecords;

  // Records added at the end: all of them written since, each newer than the one before.
  const int64_t grown = n - stamped;
  if (grown > budget) return fail("too many records since its stamp");
  bool ordered = true;
  if (!reader.Read(stamped, grown, &check.RecordsRead, [&](int64_t, double key) {
        ordered = key > previous;
        previous = key;
        return ordered;
      }))
    return fail(file.Error());
  if (!ordered) return fail("a record added since its stamp is out of order");
  check.Written = grown;
  budget -= grown;
  check.Oldest = first;

  if (n >= limit && n > 0) {
    // Full: the records went on over the oldest ones, from the stamp's write position on (from
    // the start when the file filled up since). Newer ones first, then the old ones in the
    // order the stamp knew them.
    const int64_t from = wasFull ? first : 0;
    const int64_t region = wasFull ? n : stamped;
    const int64_t take = std::min(region, budget);
    const double oldest = TimeKey(stamp.Oldest);
    int64_t turn = -1;  // offset of the first old record
    double last = 0;
    QString why;
    if (!reader.Read(from, take, &check.RecordsRead, [&](int64_t k, double key) {
          if (turn < 0) {
            if (key > previous) {
              previous = key;
              return true;
            }
            turn = k;
            if (key < oldest || key > newest)
              why = "the record after the newest one is not the oldest";
          } else if (key < last || key > newest) {
            why = "a record the stamp knew is out of order";
          }
          last = key;
          return why.isEmpty();
        }))
      return fail(file.Error());
    if (!why.isEmpty()) return fail(why);
    if (turn < 0 && take < region) return fail("too many records since its stamp");
    const int64_t written = turn < 0 ? region : turn;
    check.Written += written;
    check.Oldest = (from + written) % n;
  }
  if (check.Written > 0 && previous > std::max(newest, TimeKey(stamp.Taken)) + kStampReach)
    return fail("its stamp is older than it can vouch for");
  check.InOrder = true;
  return check;
}

}  // namespace scopera
