// scopera-reset-users: empties the user store of a program folder and creates the "admin"
// account, as the debug menu's "Remove All Users" does; for installations and the demo.
// The password comes from SCOPERA_ADMIN_PASSWORD, or eight random letters are drawn; a drawn
// password is printed once on standard output.

#include <QCoreApplication>
#include <QTextStream>

#include "integrity/checksums.h"
#include "integrity/event_history.h"
#include "platform/program_folder.h"
#include "users/user_store.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  if (app.arguments().contains("--help") || app.arguments().contains("-h")) {
    out << "Usage: scopera-reset-users\n"
           "Removes every account of the program folder (SCOPERA_HOME; ~/.local/share/scopera\n"
           "when installed) and creates \"admin\" with the password in SCOPERA_ADMIN_PASSWORD,\n"
           "or with eight random letters that are printed once.\n";
    return 0;
  }
  // On a new installation this is the station's first step: the first run is taken as the
  // station takes it (the event history created, the four checksums stored), so the reset
  // below is the only event and the station's first start finds no false difference.
  scopera::TFirstRun firstRun;
  if (firstRun.Check()) scopera::StoreAllChecksums();
  const QString drawn = scopera::TUserStore().ResetUserStore();
  if (!drawn.isEmpty()) out << drawn << "\n";
  out << "admin account created in " << scopera::ProgramFolder() << "data.dsu\n";
  return 0;
}
