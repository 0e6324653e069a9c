#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace scopera {

// Checksums of the data files the station writes (Alarm.log, data.dsh, data.dsu, data.dsl and
// the journal of operator actions data.dsj), kept in the registry store; every difference found
// goes to the event history. Value names before encoding: "AHFCRC", "SAHFCRC", "UFCRC",
// "LHFCRC", "OJFCRC".
//
// The stored value is always the CRC-32 of the whole file. Alarm.log and data.dsh grow without
// bound and take a record per unanswered poll, so the station remembers the CRC of each file
// as it last left it (with its size, times and inode): a file still in that state is not read
// again, and bytes appended to it give the new CRC from the old one. Any other file (changed
// or replaced from outside, or not yet seen in this run) is read whole.

// CRC-32 (ZIP/zlib) of the whole file, read now; 0 for a missing or empty file.
uint32_t FileCrc32(const QString& path);
// How many times a file was read whole for its CRC in this run (a diagnostic for tests).
uint64_t WholeFileCrcReads();

// Whether the store holds a value of that name at all.
bool ChecksumStored(const QString& valueName);

// Start-up: the file is read whole.
bool StoreChecksum(const QString& valueName, const QString& path);
bool VerifyChecksum(const QString& valueName, const QString& path);

// Guarded files by (path, value name).
using TGuardedFiles = std::vector<std::pair<QString, QString>>;

// The check before a write: a difference becomes the event "Niepoprawny plik :" + path.
void CheckBeforeWrite(const QString& valueName, const QString& path);
void CheckBeforeWrite(const TGuardedFiles& files);  // in their order, one look at the store
// The same check for a reader that shows the file; it reads the file whole.
void CheckBeforeView(const QString& valueName, const QString& path);
// After a write: stores the file's CRC as it is now.
bool StoreChecksumAfterWrite(const QString& valueName, const QString& path);
bool StoreChecksumsAfterWrite(const TGuardedFiles& files);  // in one write of the store

// Writes to a guarded file, creating it when missing. An owner-only file is created readable
// by the station's user alone, and an existing one is narrowed to that. False (with the
// system's reason) when the file could not be opened or written whole.
struct TGuardedWrite {
  bool OwnerOnly = false;
  QString Error;

  // After the last whole record of `recordSize` bytes: a torn tail is written over. A record
  // size of 1 appends at the very end.
  bool Append(const QString& path, const QByteArray& bytes, int64_t recordSize = 1);
  bool WriteAt(const QString& path, const QByteArray& bytes, int64_t offset);
};

// The guarded files of the program folder.
TGuardedFiles GuardedFiles();
// The first run on a computer: the checksums of the files as they are, so that a new
// installation starts without a false difference.
void StoreAllChecksums();

}  // namespace scopera
