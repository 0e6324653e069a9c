#pragma once

#include <optional>
#include <string>

namespace scopera {

// "--help" and "--version" are answered before any window exists, so they need no display.
// Both have two leading minus signs and so are never one of the station's switches.
// Returns the exit code when one of them was asked for, nothing otherwise.
std::optional<int> AnswerInfoRequest(int argc, char* argv[]);

std::string HelpText();
std::string VersionText();

}  // namespace scopera
