#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

namespace scopera {

// Update files of the Nexoda gateway (".gwu"): blocks of a 2-byte length L and a 4-byte target
// address A (both little-endian) followed by L bytes of data. A compiled file holds, for each
// file in turn, its 24-byte directory entry at 0x4000 + 24·k and then its content in blocks
// of at most 512 bytes; the contents are placed downward from the top of the 32-bit space.
struct TUpdateBlock {
  uint32_t Address = 0;
  QByteArray Data;
};

constexpr uint32_t kDirectoryBase = 0x4000;
constexpr int kDirectoryEntrySize = 24;
constexpr int kMaxBlockData = 512;
constexpr int kBlockHeaderSize = 6;
constexpr uint8_t kFileTypeCode = 0xA2;
constexpr int kDisplayNameLength = 18;
// Files beyond this are no gateway pages; reading them whole is not worth the memory.
constexpr qint64 kMaxUpdateFileSize = 16 * 1024 * 1024;

// One file of a compilation.
struct TFileRec {
  QString DisplayName;
  QString Path;
  qint64 Size = 0;
  QByteArray Content;
  uint8_t Type = kFileTypeCode;
};

// The groups of the compilation tree, by the file's extension.
enum class TUpdateGroup { Html = 1, Cgi = 2, Vjt = 3, Pictures = 4, Other = 5 };
TUpdateGroup GroupOfFile(const QString& fileName);

// The file name, or when longer than 18 characters its start, "~" and its extension, 18
// characters in all.
QString UpdateDisplayName(const QString& fileName);

// "1000,0 B", "1,5 KB" ...: divided by 1024 while above 1024, one decimal in the locale's form.
QString SizeText(qint64 size);

// Reads a file for the compilation; false (with the reason) for a missing, empty or oversized
// file.
bool LoadFileRec(const QString& path, TFileRec* file, QString* problem);

// The blocks of a compilation, in order.
QList<TUpdateBlock> CompileUpdate(const QList<TFileRec>& files);
QByteArray EncodeUpdate(const QList<TUpdateBlock>& blocks);

// An update file read and checked as a whole: every block complete, of 1 to 512 bytes, not
// running past the end of the address space, and nothing after the last one.
struct TUpdateCheck {
  bool Ok = false;
  QString Problem;  // in Polish, for the operator
  QList<TUpdateBlock> Blocks;
  qint64 FileSize = 0;
};
TUpdateCheck CheckUpdate(const QByteArray& bytes);
TUpdateCheck ReadUpdateFile(const QString& path);

}  // namespace scopera
