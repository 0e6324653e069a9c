#pragma once

#include <QString>

namespace scopera {

class TController;

// A new maximum size of the sample files: polling stops, every device's file is put in time
// order and cut to the new size (keeping its oldest records), the size is stored and polling
// resumes. False, with the link left off, when a file could not be sorted or cut.
bool ReindexSampleFiles(TController& controller, int records, QString* error);

}  // namespace scopera
