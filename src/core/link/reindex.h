#pragma once

#include <QString>
#include <functional>

namespace scopera {

class TController;
class TKVRDevice;

// Told before each device's file is taken in hand (`done` files finished out of `count`), and
// once more with `done` == `count` and no device at the end.
using TReindexProgress = std::function<void(int done, int count, const TKVRDevice* device)>;

// A new maximum size of the sample files: polling stops, every device's file is put in time
// order and cut to the new size (keeping its oldest records), the size is stored and polling
// resumes. False, with the link left off, when a file could not be sorted or cut. Nothing may
// connect the link meanwhile (the connection watch, say): a poll would append to a file that is
// being rewritten.
bool ReindexSampleFiles(TController& controller, int records, QString* error,
                        const TReindexProgress& progress = {});

}  // namespace scopera
