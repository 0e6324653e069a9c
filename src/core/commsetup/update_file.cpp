/*
 * Builds update files from single files and reads finished ones back with a full check.
 * LoadFileRec fills the records, CompileUpdate gives each a directory entry and addressed data
 * blocks, and EncodeUpdate turns the blocks into bytes. The other way, ReadUpdateFile passes a
 * file's bytes to CheckUpdate, which returns either the blocks or the first problem found.
 * EncodeUpdate and CheckUpdate each spell out the block header, so a change of its layout must be
 * made in both.
 */
#include "update_file.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include "platform/text_codec.h"

namespace scopera {

TUpdateGroup GroupOfFile(const QString& fileName) {
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  if (suffix == "htm" || suffix == "html") return TUpdateGroup::Html;
  if (suffix == "cgi") return TUpdateGroup::Cgi;
  if (suffix == "vjt" || suffix == "vjr") return TUpdateGroup::Vjt;
  if (suffix == "gif" || suffix == "png" || suffix == "jpg" || suffix == "tif" || suffix == "bmp")
    return TUpdateGroup::Pictures;
  return TUpdateGroup::Other;
}

// "configuration_page.html" has 23 characters: ".html" takes 5 and "~" 1, so 12 are kept and the
// result is "configuratio~.html".
QString UpdateDisplayName(const QString& fileName) {
  const QString name = QFileInfo(fileName).fileName();
  if (name.size() <= kDisplayNameLength) return name;
  const QString suffix = QFileInfo(name).suffix();
  const QString extension = suffix.isEmpty() ? QString() : "." + suffix;
  const int keep = std::max<int>(0, kDisplayNameLength - 1 - int(extension.size()));
  // An extension too long to fit leaves only as much of itself as the 18 characters hold.
  return (name.left(keep) + "~" + extension).left(kDisplayNameLength);
}

QString SizeText(qint64 size) {
  static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB"};
  double value = double(size);
  int divisions = 0;
  while (value > 1024) {
    value /= 1024;
    ++divisions;
  }
  // Only five units are named; above 1024 TB the index would pass the end of kUnits, so a power of
  // two is printed instead.
  const QString unit =
      divisions < 5 ? QString(kUnits[divisions]) : QString("2^(10*%1) B").arg(divisions);
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);  // "1000,0 B", as the format always had
  return locale.toString(value, 'f', 1) + " " + unit;
}

bool LoadFileRec(const QString& path, TFileRec* file, QString* problem) {
  const QFileInfo info(path);
  if (!info.exists() || !info.isFile() || info.size() == 0) {
    if (problem) *problem = QString::fromUtf8("Brak pliku lub plik jest pusty: %1").arg(path);
    return false;
  }
  if (info.size() > kMaxUpdateFileSize) {
    if (problem)
      *problem = QString::fromUtf8("Plik jest za duży (%1): %2").arg(SizeText(info.size()), path);
    return false;
  }
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly)) {
    if (problem) *problem = in.errorString() + ": " + path;
    return false;
  }
  file->Content = in.readAll();
  // The size was taken before the read, so a file emptied since, or one whose read failed, is
  // caught here.
  if (file->Content.isEmpty()) {
    if (problem) *problem = QString::fromUtf8("Brak pliku lub plik jest pusty: %1").arg(path);
    return false;
  }
  file->Path = info.absoluteFilePath();
  file->Size = file->Content.size();
  file->DisplayName = UpdateDisplayName(info.fileName());
  file->Type = kFileTypeCode;
  return true;
}

namespace {
// The address in 4 bytes, lowest first, the type, then the name, a zero byte and 0xFF up to 24. A
// name of 18 bytes fills the entry exactly (4 + 1 + 18 + 1); "a.htm" leaves 13 bytes of 0xFF.
QByteArray DirectoryEntry(const TFileRec& file, uint32_t dataAddress) {
  QByteArray entry;
  for (int i = 0; i < 4; ++i) entry.append(char(dataAddress >> (8 * i)));
  entry.append(char(file.Type));
  QByteArray name = ToCp1250(file.DisplayName).left(kDisplayNameLength);
  name.append('\0');
  name.append(QByteArray(kDirectoryEntrySize - 5 - int(name.size()), char(0xFF)));
  return entry + name;
}
}  // namespace

// Take files of 1000 and 600 bytes. The first starts at 2^32 - 1000 = 0xFFFFFC18 and goes out as
// blocks of 512 and 488 bytes; the second starts at 2^32 - 1600 = 0xFFFFF9C0 and ends where the
// first begins. Their directory entries go to 0x4000 and 0x4018, each ahead of its content.
QList<TUpdateBlock> CompileUpdate(const QList<TFileRec>& files) {
  QList<TUpdateBlock> blocks;
  uint32_t total = 0;  // wraps round at 2^32, as the gateway's addresses do
  for (int k = 0; k < files.size(); ++k) {
    const TFileRec& file = files[k];
    total += uint32_t(file.Content.size());
    const uint32_t dataAddress = 0u - total;
    blocks.append(
        {kDirectoryBase + uint32_t(kDirectoryEntrySize * k), DirectoryEntry(file, dataAddress)});
    uint32_t address = dataAddress;
    for (qsizetype at = 0; at < file.Content.size(); at += kMaxBlockData) {
      const QByteArray part = file.Content.mid(at, kMaxBlockData);
      blocks.append({address, part});
      address += uint32_t(part.size());
    }
  }
  return blocks;
}

QByteArray EncodeUpdate(const QList<TUpdateBlock>& blocks) {
  QByteArray bytes;
  for (const TUpdateBlock& block : blocks) {
    const auto length = uint16_t(block.Data.size());
    bytes.append(char(length & 0xFF));
    bytes.append(char(length >> 8));
    for (int i = 0; i < 4; ++i) bytes.append(char(block.Address >> (8 * i)));
    bytes.append(block.Data);
  }
  return bytes;
}

TUpdateCheck CheckUpdate(const QByteArray& bytes) {
  TUpdateCheck check;
  check.FileSize = bytes.size();
  // Drops the blocks gathered so far, so a refused file does not hand out its beginning.
  auto refuse = [&](const QString& problem) {
    check.Problem = problem;
    check.Blocks.clear();
    return check;
  };
  if (bytes.isEmpty()) return refuse(QString::fromUtf8("Plik aktualizacji jest pusty."));
  if (bytes.size() > kMaxUpdateFileSize)
    return refuse(
        QString::fromUtf8("Plik aktualizacji jest za duży (%1).").arg(SizeText(bytes.size())));
  qsizetype at = 0;
  while (at < bytes.size()) {
    const int index = int(check.Blocks.size()) + 1;
    if (bytes.size() - at < kBlockHeaderSize)
      return refuse(QString::fromUtf8("Blok %1 jest niepełny (bajt %2).").arg(index).arg(at));
    // Read as unsigned bytes, since a signed char of 0x80 or more would spread its sign into the
    // length and address.
    const auto* header = reinterpret_cast<const uchar*>(bytes.constData() + at);
    const int length = header[0] | header[1] << 8;
    uint32_t address = 0;
    for (int i = 0; i < 4; ++i) address |= uint32_t(header[2 + i]) << (8 * i);
    if (length < 1 || length > kMaxBlockData)
      return refuse(QString::fromUtf8("Blok %1 ma długość %2 (dozwolone 1–%3, bajt %4).")
                        .arg(index)
                        .arg(length)
                        .arg(kMaxBlockData)
                        .arg(at));
    if (bytes.size() - at - kBlockHeaderSize < length)
      return refuse(QString::fromUtf8("Blok %1 jest niepełny (bajt %2).").arg(index).arg(at));
    // Summed in 64 bits, as 32 would wrap round and hide the overrun. Ending exactly at 2^32 is
    // allowed: 512 bytes at 0xFFFFFE00 pass, at 0xFFFFFE01 they do not.
    if (uint64_t(address) + uint64_t(length) > (uint64_t(1) << 32))
      return refuse(QString::fromUtf8("Blok %1 wychodzi poza przestrzeń adresową (adres 0x%2).")
                        .arg(index)
                        .arg(address, 8, 16, QChar('0')));
    check.Blocks.append({address, bytes.mid(at + kBlockHeaderSize, length)});
    at += kBlockHeaderSize + length;
  }
  check.Ok = true;
  return check;
}

// The size is checked before reading, so a file already oversized is not loaded. A missing file
// has size 0 here, passes that test and is reported by the failed open.
TUpdateCheck ReadUpdateFile(const QString& path) {
  QFile file(path);
  const QFileInfo info(path);
  if (info.size() > kMaxUpdateFileSize) {
    TUpdateCheck check;
    check.FileSize = info.size();
    check.Problem =
        QString::fromUtf8("Plik aktualizacji jest za duży (%1).").arg(SizeText(info.size()));
    return check;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    TUpdateCheck check;
    check.Problem = file.errorString();
    return check;
  }
  return CheckUpdate(file.readAll());
}

}  // namespace scopera
