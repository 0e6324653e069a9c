/*
 * Answers modem commands by itself and tracks whether a call is up, which decides if later lines
 * pass through.
 */
#include "sim_modem.h"

namespace kvrsim {

TSimModem::TAction TSimModem::Feed(const QByteArray& line, QByteArray* reply) {
  const QByteArray command = line.trimmed().toUpper();
  if (command.startsWith("ATH")) {
    connected_ = false;
    *reply = "\r\nOK\r\n";
    return TAction::Reply;
  }
  // Tested after ATH, so hanging up still works during a call.
  if (connected_) return TAction::PassThrough;
  if (command.startsWith("ATD")) {
    // ATDT123 and ATD123 both leave 123.
    number_ = command.mid(command.startsWith("ATDT") || command.startsWith("ATDP") ? 4 : 3);
    connected_ = true;
    *reply = "\r\nCONNECT 9600\r\n";
    return TAction::Reply;
  }
  *reply = command.startsWith("AT") ? "\r\nOK\r\n" : "\r\nERROR\r\n";
  return TAction::Reply;
}

}  // namespace kvrsim
