#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <utility>

namespace scopera {

// The station's settings files (Main.cfg, tree.dtf, the device profiles, monitoring.cfg,
// com.cfg): sectioned key=value text in code page 1250 with CR LF line ends. Section and key
// names compare without regard to case; a missing file, section or key yields the caller's
// default. Every write goes to the file at once, and lines the station does not know (comments,
// foreign keys) are kept as they stand. Several objects may share one file: each notices when
// the file changed under it and reads it again.
class TIniFile {
 public:
  explicit TIniFile(QString path);

  // Files that hold secrets or seals are readable by their owner only (mode 0600).
  void SetPrivate(bool owner) { private_ = owner; }
  // Every write reaches the disk before it replaces the file (the default). Off only for
  // values rewritten many times a minute whose loss costs no more than a false alarm.
  void SetDurable(bool durable) { durable_ = durable; }

  const QString& FileName() const { return path_; }

  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  int ReadInteger(const QString& section, const QString& key, int def) const;
  // Written as 1 or 0; read as an integer, any non-zero value meaning true.
  bool ReadBool(const QString& section, const QString& key, bool def) const;
  // Written in the locale's decimal notation; read back in either notation.
  double ReadFloat(const QString& section, const QString& key, double def) const;

  // Each returns false when the file could not be written; the value in memory is kept then.
  bool WriteString(const QString& section, const QString& key, const QString& value);
  bool WriteInteger(const QString& section, const QString& key, int value);
  bool WriteBool(const QString& section, const QString& key, bool value);
  bool WriteFloat(const QString& section, const QString& key, double value);
  // Several keys of one section in one write of the file.
  bool WriteStrings(const QString& section, const QList<std::pair<QString, QString>>& values);

  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& key) const;
  QStringList ReadSections() const;
  QStringList ReadSection(const QString& section) const;  // the key names, in file order
  bool EraseSection(const QString& section);
  // A section that may stay without keys, as an empty registry key does.
  bool AddSection(const QString& section);
  bool DeleteKey(const QString& section, const QString& key);

  // Groups the writes made while it lives into one write of the file, at its end. For loads
  // that write back dozens of keys in one go.
  class Batch {
   public:
    explicit Batch(TIniFile& file) : file_(file) { ++file_.batchDepth_; }
    ~Batch() {
      if (--file_.batchDepth_ == 0 && file_.batchDirty_) file_.Store();
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    TIniFile& file_;
  };

 private:
  struct Line {
    QString key;  // empty for anything that is not a key=value line
    QString value;
    QString raw;
  };
  struct Section {
    QString name;  // the first block (lines before any header) has no name
    QList<Line> lines;
    QString header;  // the header line as read, with any comment after it; empty when new
  };
  struct FileStamp {
    bool exists = false;
    ino_t inode = 0;
    off_t size = 0;
    qint64 mtimeNs = 0;
    bool operator==(const FileStamp& o) const {
      return exists == o.exists && inode == o.inode && size == o.size && mtimeNs == o.mtimeNs;
    }
  };

  FileStamp Stamp() const;
  bool StampIsRacy() const;
  void Refresh() const;
  bool Store();
  bool Changed();  // stores now, or at the end of the batch
  const Section* FindSection(const QString& name) const;
  Section* FindSection(const QString& name);
  static int FindKey(const Section& section, const QString& key);

  QString path_;
  mutable QList<Section> sections_;
  mutable FileStamp stamp_;
  mutable qint64 stampTakenNs_ = 0;  // wall clock when stamp_ was taken
  mutable QByteArray bytes_;          // the file as last read or written
  mutable bool loaded_ = false;
  mutable bool unreadable_ = false;  // there, but could not be read: never written over
  bool private_ = false;
  bool durable_ = true;
  int batchDepth_ = 0;
  bool batchDirty_ = false;
};

}  // namespace scopera
