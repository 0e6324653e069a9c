#pragma once

#include <QString>

#include <cstdint>

namespace scopera {

// Checksums of the data files the station writes (Alarm.log, data.dsh, data.dsu, data.dsl),
// kept in the registry store; every difference found goes to the event history.
// Value names before encoding: "AHFCRC", "SAHFCRC", "UFCRC", "LHFCRC".

// CRC-32 (ZIP/zlib) of the whole file; 0 for a missing or empty file.
uint32_t FileCrc32(const QString& path);
bool StoreChecksum(const QString& valueName, const QString& path);
bool VerifyChecksum(const QString& valueName, const QString& path);
// The check before a write (and before a view of the file): a difference becomes the event
// "Niepoprawny plik :" + path.
void CheckBeforeWrite(const QString& valueName, const QString& path);

}  // namespace scopera
