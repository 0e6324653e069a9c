#include "ini_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <ctime>

#include "durable_file.h"
#include "number_text.h"
#include "text_codec.h"

namespace scopera {

TIniFile::TIniFile(QString path) : path_(std::move(path)) {}

TIniFile::FileStamp TIniFile::Stamp() const {
  FileStamp stamp;
  struct stat st {};
  if (::stat(QFile::encodeName(path_).constData(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

namespace {
// File time stamps may be as coarse as a clock tick (or two seconds on FAT); within that
// window a rewrite of equal length can keep inode, size and time, as a recycled inode does.
constexpr qint64 kRacyStampNs = 2'000'000'000;

qint64 WallClockNs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
}  // namespace

// A stamp proves the file unchanged only when the file was already older than the stamp's
// granularity when we looked; a younger file is read again and compared byte for byte.
bool TIniFile::StampIsRacy() const {
  return stamp_.exists && stampTakenNs_ - stamp_.mtimeNs < kRacyStampNs;
}

void TIniFile::Refresh() const {
  if (batchDirty_) return;  // memory holds writes the file has not seen yet
  const FileStamp now = Stamp();
  if (loaded_ && now == stamp_ && !StampIsRacy()) return;
  const qint64 takenNs = WallClockNs();
  QByteArray bytes;
  QFile file(path_);
  // A file that is there but cannot be read whole reads as empty (its defaults) and is never
  // written over: a write would replace every setting in it.
  unreadable_ = false;
  if (now.exists) {
    unreadable_ = !file.open(QIODevice::ReadOnly);
    if (!unreadable_) bytes = file.readAll();
    unreadable_ = unreadable_ || file.error() != QFileDevice::NoError;
  }
  stamp_ = now;
  stampTakenNs_ = takenNs;
  // Unchanged bytes keep what is in memory, including a value whose write failed.
  if (loaded_ && bytes == bytes_) return;
  loaded_ = true;
  bytes_ = bytes;
  sections_.clear();
  sections_.append(Section{});
  const QString text = FromCp1250(bytes);
  QStringList lines = text.split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  for (QString raw : lines) {
    if (raw.endsWith('\r')) raw.chop(1);
    const QString trimmed = raw.trimmed();
    if (trimmed.startsWith('[') && trimmed.contains(']')) {
      sections_.append(Section{trimmed.mid(1, trimmed.indexOf(']') - 1).trimmed(), {}, raw});
      continue;
    }
    Line line{{}, {}, raw};
    const int eq = raw.indexOf('=');
    if (eq > 0 && !trimmed.startsWith(';')) {
      line.key = raw.left(eq).trimmed();
      line.value = raw.mid(eq + 1).trimmed();
    }
    sections_.last().lines.append(line);
  }
}

bool TIniFile::Changed() {
  if (batchDepth_ > 0) {
    batchDirty_ = true;
    return true;
  }
  return Store();
}

bool TIniFile::Store() {
  batchDirty_ = false;
  if (unreadable_) return false;
  QString text;
  for (const Section& section : sections_) {
    if (!section.name.isEmpty())
      text += (section.header.isEmpty() ? '[' + section.name + ']' : section.header) + "\r\n";
    for (const Line& line : section.lines) text += line.raw + "\r\n";
  }
  const QFileInfo info(path_);
  QDir().mkpath(info.absolutePath());
  // Written beside the file and renamed over it, so a reader never sees half a file.
  const QString temp = path_ + ".new";
  QFile file(temp);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  if (private_ && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    file.close();
    QFile::remove(temp);
    return false;
  }
  const QByteArray bytes = ToCp1250(text);
  // On the disk before it replaces the old file: a power cut then leaves one of them whole.
  if (file.write(bytes) != bytes.size() || !file.flush() ||
      (durable_ && !SyncFile(file.handle()))) {
    file.close();
    QFile::remove(temp);
    return false;
  }
  file.close();
  if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path_).constData()) != 0) {
    QFile::remove(temp);
    return false;
  }
  // The file is in place and whole; a folder that cannot be flushed only leaves the rename
  // itself less certain after a power cut, so the write still counts.
  if (durable_) SyncFolderOf(path_);
  stampTakenNs_ = WallClockNs();
  stamp_ = Stamp();
  bytes_ = bytes;
  return true;
}

const TIniFile::Section* TIniFile::FindSection(const QString& name) const {
  for (const Section& section : sections_)
    if (!section.name.isEmpty() && section.name.compare(name, Qt::CaseInsensitive) == 0)
      return &section;
  return nullptr;
}

TIniFile::Section* TIniFile::FindSection(const QString& name) {
  return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

int TIniFile::FindKey(const Section& section, const QString& key) {
  for (int i = 0; i < section.lines.size(); ++i)
    if (!section.lines[i].key.isEmpty() &&
        section.lines[i].key.compare(key, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

QString TIniFile::ReadString(const QString& section, const QString& key,
                             const QString& def) const {
  Refresh();
  const Section* s = FindSection(section);
  if (!s) return def;
  const int i = FindKey(*s, key);
  return i < 0 ? def : s->lines[i].value;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
  const QString text = ReadString(section, key, QString());
  if (text.isEmpty()) return def;
  bool ok = false;
  int value;
  if (text.startsWith('$'))
    value = text.mid(1).toInt(&ok, 16);
  else if (text.startsWith("0x", Qt::CaseInsensitive))
    value = text.mid(2).toInt(&ok, 16);
  else
    value = text.toInt(&ok, 10);
  return ok ? value : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString& section, const QString& key, double def) const {
  double value = def;
  const QString text = ReadString(section, key, QString());
  if (text.isEmpty() || !ParseFloatSetting(text, &value)) return def;
  return value;
}

bool TIniFile::WriteStrings(const QString& section,
                            const QList<std::pair<QString, QString>>& values) {
  ++batchDepth_;
  for (const auto& [key, text] : values) WriteString(section, key, text);
  --batchDepth_;
  if (batchDepth_ > 0 || !batchDirty_) return true;  // an outer batch stores them at its end
  return Store();
}

bool TIniFile::WriteString(const QString& section, const QString& key, const QString& text) {
  // A value is one line: a line break inside it would start new keys or sections.
  QString value = text;
  value.replace('\r', ' ').replace('\n', ' ');
  Refresh();
  Section* s = FindSection(section);
  if (!s) {
    sections_.append(Section{section, {}, {}});
    s = &sections_.last();
  }
  const int i = FindKey(*s, key);
  if (i >= 0) {
    Line& line = s->lines[i];
    if (line.value == value) return true;  // the file already says so
    line.value = value;
    line.raw = line.key + '=' + value;
  } else {
    // After the last non-blank line, so a blank line between sections stays where it is.
    int at = s->lines.size();
    while (at > 0 && s->lines[at - 1].raw.trimmed().isEmpty()) --at;
    s->lines.insert(at, Line{key, value, key + '=' + value});
  }
  return Changed();
}

bool TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
  return WriteString(section, key, QString::number(value));
}

bool TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::WriteFloat(const QString& section, const QString& key, double value) {
  return WriteString(section, key, FloatSettingText(value));
}

bool TIniFile::SectionExists(const QString& section) const {
  Refresh();
  return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
  Refresh();
  const Section* s = FindSection(section);
  return s && FindKey(*s, key) >= 0;
}

QStringList TIniFile::ReadSections() const {
  Refresh();
  QStringList names;
  for (const Section& section : sections_)
    if (!section.name.isEmpty()) names.append(section.name);
  return names;
}

QStringList TIniFile::ReadSection(const QString& section) const {
  Refresh();
  QStringList keys;
  if (const Section* s = FindSection(section))
    for (const Line& line : s->lines)
      if (!line.key.isEmpty()) keys.append(line.key);
  return keys;
}

bool TIniFile::EraseSection(const QString& section) {
  Refresh();
  for (int i = 0; i < sections_.size(); ++i) {
    if (!sections_[i].name.isEmpty() &&
        sections_[i].name.compare(section, Qt::CaseInsensitive) == 0) {
      sections_.removeAt(i);
      return Changed();
    }
  }
  return true;
}

bool TIniFile::AddSection(const QString& section) {
  Refresh();
  if (FindSection(section)) return true;
  sections_.append(Section{section, {}, {}});
  return Changed();
}

bool TIniFile::DeleteKey(const QString& section, const QString& key) {
  Refresh();
  Section* s = FindSection(section);
  if (!s) return true;
  const int i = FindKey(*s, key);
  if (i < 0) return true;
  s->lines.removeAt(i);
  return Changed();
}

}  // namespace scopera
