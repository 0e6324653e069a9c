#pragma once

#include <QString>
#include <functional>

namespace scopera {

class TController;
class TKVRDevice;

// Told before each device's file is taken in hand (`done` files finished out of `count`), and
// once more with `done` == `count` and no device at the end.
using TReindexProgress = std::function<void(int done, int count, const TKVRDevice* device)>;

// A new maximum size of the sample files: every device's file is put in time order and cut to
// the new size (keeping its oldest records), one after another off the window's thread, and the
// size is stored. The link goes on polling meanwhile: a device's samples wait in memory from the
// moment its file is taken in hand until the new size is stored, and are written then. Events
// run while it waits. False, with the size unchanged, when a file could not be sorted or cut.
bool ReindexSampleFiles(TController& controller, int records, QString* error,
                        const TReindexProgress& progress = {});

}  // namespace scopera
