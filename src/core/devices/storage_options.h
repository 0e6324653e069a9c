#pragma once

#include <QString>
#include <QtGlobal>

namespace scopera {

// The storage options speak of megabytes (1048576 bytes); the controller keeps the file size in
// 152-byte records.
int RecordsForMegabytes(int megabytes);   // whole records only: 2048 MB is 14128181
int MegabytesForRecords(qint64 records);  // to the nearest megabyte, halves up
// How long a sample file of that many megabytes lasts at one sample per that many seconds:
// "8,0 dni" for 100 MB at 1 s in Polish. A month counts as 732 hours.
QString StorageEstimateText(int megabytes, int seconds);

}  // namespace scopera
