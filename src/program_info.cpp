/*
 * Answers the command line's requests for help or the version on standard output and hands main an
 * exit code, so that it can end before it looks for a display.
 */
#include "program_info.h"

#include <cstdio>
#include <cstring>

namespace scopera {

// SCOPERA_VERSION has to be a string literal, because the compiler joins it with its neighbours
// into one text.
std::string VersionText() {
  return "KVR Scopera " SCOPERA_VERSION "\n";
}

// The names listed here are plain text, tied to nothing: renaming a variable such as
// SCOPERA_ADMIN_PASSWORD, which TUserStore reads, means changing it here too.
std::string HelpText() {
  return "Usage: scopera [switch...]\n"
         "The operator station for KVR HVAC controllers.\n"
         "\n"
         "Switches, in any letter case, with or without one leading \"-\" or \"/\":\n"
         "  dbg        the \"Debug\" menu and its timer\n"
         "  prod       production: the device tree is not read at start, automatic login offered\n"
         "  nomon      every device's sample file is recreated empty instead of indexed\n"
         "  advsrv     the \"Zaawansowane\" button of the gateway settings\n"
         "  --tray     start hidden in the tray (minimised where the desktop has none)\n"
         "  --help     this text\n"
         "  --version  the version\n"
         "Other arguments are ignored.\n"
         "\n"
         "One station per program folder: a second start brings the running station's window\n"
         "forward, or says which process holds the folder and ends with status 1. Without a\n"
         "window (no display), the station runs as scopera-service.\n"
         "\n"
         "Environment:\n"
         "  SCOPERA_HOME            program folder (Library/, Monitoring/, Alarm.log, data.ds*);\n"
         "                          default the executable's folder, or ~/.local/share/scopera\n"
         "                          for an installed station\n"
         "  SCOPERA_REGISTRY        registry store (checksums, user seals, remembered login);\n"
         "                          default ~/.config/scopera/registry.ini\n"
         "  SCOPERA_SYSTEM_DIR      system folder (event history);\n"
         "                          default ~/.local/share/scopera-system/\n"
         "  SCOPERA_KEY_FILE        key sealing remembered credentials without a keyring;\n"
         "                          default ~/.config/scopera/credential.key\n"
         "  SCOPERA_KEYRING=off     remembered credentials stay out of the desktop keyring\n"
         "  SCOPERA_ADMIN_PASSWORD  password of the \"admin\" account that \"Remove All Users\"\n"
         "                          creates; without it eight random letters are shown once\n";
}

// The first request found wins: "--version --help" prints just the version. The comparison is
// exact, so "--HELP" is passed over like other arguments, and main goes on with the start.
std::optional<int> AnswerInfoRequest(int argc, char* argv[]) {
  // Starts at 1 because argv[0] holds the program's name.
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    std::string text;
    if (std::strcmp(argument, "--help") == 0)
      text = HelpText();
    else if (std::strcmp(argument, "--version") == 0)
      text = VersionText();
    else
      continue;
    std::fputs(text.c_str(), stdout);
    // Output to a file or pipe is buffered, so a failed write, on a full disk for example, shows
    // at the flush and turns into status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  return std::nullopt;
}

}  // namespace scopera
