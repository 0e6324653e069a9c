/*
 * Writes the COM1 mapping into the home's ports.map, sets the serial keys of Main.cfg within one
 * batch and returns the link path, which this code itself does not create.
 */
#include "serial_link.h"

#include "platform/ini_file.h"
#include "platform/program_folder.h"
#include "temp_home.h"

namespace scopera::testing {

QString UseSerialLink(const TempHome& home) {
  const QString link = home.Path("kvr-link");
  home.WriteFile("Library/ports.map", ("COM1=" + link + "\n").toUtf8());
  TIniFile cfg(LibraryDir() + "Main.cfg");
  const TIniFile::Batch batch(cfg);
  cfg.WriteInteger("Communication", "PortKind", 0);
  cfg.WriteInteger("Communication", "Port", 1);
  cfg.WriteInteger("Communication", "rsTimeOut", 300);
  cfg.WriteInteger("Communication", "rsPullDelay", 20);
  return link;
}

}  // namespace scopera::testing
