#pragma once

#include <functional>

namespace scopera::bench {

// Work for the end of the run, done before the application goes (a station, a broker a benchmark
// kept for all its runs); the last given is done first.
void AtBenchmarksEnd(std::function<void()> work);

}  // namespace scopera::bench
