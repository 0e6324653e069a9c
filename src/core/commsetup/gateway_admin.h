#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

#include "commsetup/update_file.h"
#include "link/srv_cmd.h"

namespace scopera {

class TSrvExchange;

// ---- settings ----
// The setting's value in its text form; nothing when the exchange failed.
std::optional<QString> ReadGatewaySetting(TSrvExchange& exchange, const TGatewaySetting& setting);

// The value of a settings row as it is sent. Stricter than the command's own parsing for dotted
// addresses: four parts of 0-255 each, so that "300" never becomes 44 in the gateway's address.
// Hexadecimal texts lose the spaces of their edit mask first.
bool ParseGatewaySetting(const TGatewaySetting& setting, const QString& text, TSrvCmd* command);

// "Zastosuj": the rows written in order until one fails; rows written before stay written. A
// row in `unread` (its read failed and the operator has entered nothing) stops the writing as a
// wrong value does: the station never writes what nobody chose.
struct TApplyOutcome {
  enum TKind { Done, BadValue, WriteFailed, Unread } Kind = Done;
  int Row = -1;
  uint32_t Param = 0;    // the answer's, for WriteFailed
  QString Text() const;  // the message the dialog shows
};
TApplyOutcome ApplyGatewaySettings(TSrvExchange& exchange, const QStringList& values,
                                   const QList<int>& unread = {});

// ---- users ----
// The valid accounts from slot 0 on; a slot whose read fails is skipped, the listing stops at
// the first slot that is empty or not a valid account.
QList<TGatewayUser> ReadGatewayUsers(TSrvExchange& exchange);
// "Administrator" or "Poziom = n", with ", Zapisywanie" for the write right.
QString GatewayUserPermissions(const TGatewayUser& user);
// The flags byte of a slot for a level and the write right.
uint8_t GatewayUserFlags(int level, bool canWrite);

// ---- update ----
// The panel's text for the date of the last update (code 20).
QString ReadUpdateDateText(TSrvExchange& exchange);

// The transfer log of an upload: in the Library folder, named with a date form that never
// holds a path separator.
QString TransferLogPath(const QDate& date);

struct TUploadResult {
  bool Ok = false;
  uint8_t Code = 0;  // of the answer that ended it
  uint32_t Param = 0;
  QString Text() const;  // the panel's text
};

// Sends a checked update block by block (code 24 each, the answer carrying 24), then the end of
// the update (code 28) with the file's date; every block is written to the transfer log.
// `progress` gets the file position after each block.
TUploadResult UploadUpdate(TSrvExchange& exchange, const TUpdateCheck& update,
                           const QDateTime& fileTime, const QString& logPath,
                           const std::function<void(qint64)>& progress);

}  // namespace scopera
