#pragma once

#include <QString>

namespace scopera {

// A file written anew and renamed over the old one survives a power cut only when its data
// reach the disk before the rename and the rename reaches the folder after it; otherwise a
// file system may keep an empty or partial file in the good one's place.

// Flushes what was written to the descriptor down to the disk.
bool SyncFile(int fd);
// Flushes the folder holding `path`, so a rename into it is on the disk too.
bool SyncFolderOf(const QString& path);

// The function that does the flushing (fsync by default). Tests put one in that fails, as a
// disk that gives up would; benchmarks one that does nothing. Returns the previous one.
using TSyncFunction = int (*)(int fd);
TSyncFunction SetSyncFunction(TSyncFunction function);

}  // namespace scopera
