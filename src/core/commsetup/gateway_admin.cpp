/*
 * Reads and changes a gateway over TSrvExchange: its settings row by row, its list of users, the
 * date of its last update, and the upload of a new one. One TSrvCmd serves each exchange: it holds
 * the request before SendSrvCmd and the reply after it, so code, parameter and data are read back
 * from the same object. A reply is used only when the send succeeded and its code reports no
 * failure. The outcomes of writing settings and of an upload come back as objects whose Text()
 * gives the Polish message for the operator.
 */
#include "gateway_admin.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include "commsetup/srv_exchange.h"
#include "platform/program_folder.h"

namespace scopera {

// ---- settings -----------------------------------------------------------------------------

std::optional<QString> ReadGatewaySetting(TSrvExchange& exchange, const TGatewaySetting& setting) {
  TSrvCmd command;
  command.Code = scRead;
  command.Param = setting.Address;
  // The request carries a single data byte, the number of bytes wanted, so a setting's Length has
  // to fit in 8 bits.
  command.SetByte(0, uint8_t(setting.Length));
  if (!exchange.SendSrvCmd(command) || (command.Code & TSrvCmd::kFailed)) return std::nullopt;
  command.SetSize(setting.Length);  // bytes beyond the setting are no part of it
  return SettingText(setting, command);
}

bool ParseGatewaySetting(const TGatewaySetting& setting, const QString& text, TSrvCmd* command) {
  command->SetSize(0);
  switch (setting.Kind) {
    case TSettingKind::Dotted: {
      static const QRegularExpression part("^\\s*\\d{1,3}\\s*$");
      const QStringList parts = text.split('.');
      if (parts.size() != setting.Length) return false;
      // The pattern refuses empty parts and signs, and the comparison refuses what three digits
      // can still exceed: "300" matches but is over 255.
      for (const QString& p : parts)
        if (!part.match(p).hasMatch() || p.trimmed().toInt() > 255) return false;
      break;
    }
    case TSettingKind::Hex: {
      // The edit mask shows the bytes apart; the value is the digits alone.
      QString digits = text;
      digits.remove(' ');
      return SettingFromText(setting, digits, command);
    }
    case TSettingKind::Number:
    case TSettingKind::YesNo:
      break;
  }
  return SettingFromText(setting, text.trimmed(), command);
}

QString TApplyOutcome::Text() const {
  switch (Kind) {
    case BadValue:
      return QString::fromUtf8("Niepoprawna wartość (wiersz %1)").arg(Row);
    case Unread:
      return QString::fromUtf8(
                 "Nie odczytano wartości (wiersz %1): wpisz ją lub odczytaj "
                 "ustawienia ponownie")
          .arg(Row);
    case WriteFailed:
      return QString::fromUtf8("Nastąpił błąd podczas próby zapisania konfiguracji. (%1)")
          .arg(Param);
    case Done:
      break;
  }
  return QString::fromUtf8("Zapis ustawień wykonano pomyślnie.");
}

// Rows are parsed and sent one at a time in the order of kGatewaySettings, and the first problem
// ends the run. A bad value in row 3 is thus found after rows 0 to 2 have been written, and they
// stay written. `values` uses the same row numbers; a list that is too short gives BadValue at the
// first row it lacks.
TApplyOutcome ApplyGatewaySettings(TSrvExchange& exchange, const QStringList& values,
                                   const QList<int>& unread) {
  TApplyOutcome outcome;
  for (int row = 0; row < int(kGatewaySettings.size()); ++row) {
    const TGatewaySetting& setting = kGatewaySettings[row];
    // Tested before the text is parsed, so that a placeholder or leftover text in a row that was
    // never read cannot overwrite the gateway's value.
    if (unread.contains(row)) {
      outcome.Kind = TApplyOutcome::Unread;
      outcome.Row = row;
      return outcome;
    }
    TSrvCmd command;
    command.Code = scWriteSetting;
    command.Param = setting.Address;
    if (row >= values.size() || !ParseGatewaySetting(setting, values[row], &command)) {
      outcome.Kind = TApplyOutcome::BadValue;
      outcome.Row = row;
      return outcome;
    }
    if (!exchange.SendSrvCmd(command) || (command.Code & TSrvCmd::kFailed)) {
      outcome.Kind = TApplyOutcome::WriteFailed;
      outcome.Row = row;
      // Taken after the exchange, so this is the parameter of the command as SendSrvCmd left it.
      outcome.Param = command.Param;
      return outcome;
    }
  }
  return outcome;
}

// ---- users --------------------------------------------------------------------------------

QList<TGatewayUser> ReadGatewayUsers(TSrvExchange& exchange) {
  QList<TGatewayUser> users;
  for (int k = 0; k < kUserSlots; ++k) {
    TSrvCmd command;
    command.Code = scRead;
    command.Param = kUserSlotBase + kUserSlotSize * uint32_t(k);
    // A failed read skips just this slot, while an invalid slot or an empty login below ends the
    // list: slots are taken to be filled from the front.
    if (!exchange.SendSrvCmd(command) || (command.Code & TSrvCmd::kFailed)) continue;
    const TGatewayUser user = GatewayUserFromSlot(command.Data());
    if (!user.Valid || user.Login.isEmpty()) break;
    users.append(user);
  }
  return users;
}

QString GatewayUserPermissions(const TGatewayUser& user) {
  return user.LevelText() + (user.CanWrite ? QString(", Zapisywanie") : QString());
}

uint8_t GatewayUserFlags(int level, bool canWrite) {
  // Bit 4 is set in every result, bit 3 grants writing and the low three bits hold the level:
  // level 2 with writing gives 0x10 + 0x08 + 0x02 = 0x1A. The mask keeps a larger level from
  // spilling into the other bits.
  return uint8_t(0x10 | (canWrite ? 0x08 : 0) | (level & 0x07));
}

// ---- update -------------------------------------------------------------------------------

QString ReadUpdateDateText(TSrvExchange& exchange) {
  TSrvCmd command;
  command.Code = scUpdateDate;
  if (!exchange.SendSrvCmd(command)) return QString::fromUtf8("Brak połączenia z Nexoda'em");
  // The code must come back unchanged; any other reply leaves the date invalid and ends in the
  // transmission message rather than the one for no connection.
  const QDateTime date =
      command.Code == scUpdateDate ? ParseGatewayDate(command.AsText()) : QDateTime();
  if (!date.isValid())
    return QString::fromUtf8("Błąd transmisji i/lub niezgodność systemowa z Nexod");
  return "Ostatnia aktualizacja z " + QLocale().toString(date.date(), QLocale::ShortFormat) + " " +
         date.time().toString("hh:mm:ss");
}

QString TransferLogPath(const QDate& date) {
  return LibraryDir() + "Last Service Updating Transmition " + date.toString("yyyy-MM-dd") + ".txt";
}

QString TUploadResult::Text() const {
  if (Ok) return QString::fromUtf8("Aktualizacja zakończona powodzeniem.");
  // Code is padded to two hex digits and Param to eight: 0x85 and 0x1F give "(85@0000001F)".
  return QString::fromUtf8("Aktualizacja nie powiodła się! (%1@%2)")
      .arg(QString::number(Code, 16).toUpper().rightJustified(2, '0'))
      .arg(QString::number(Param, 16).toUpper().rightJustified(8, '0'));
}

namespace {
QByteArray LogLines(const TUpdateBlock& block) {
  QByteArray text;
  text += "Length  : 0x" +
          QByteArray::number(block.Data.size(), 16).toUpper().rightJustified(4, '0') + "\r\n";
  text += "Command : 0x" + QByteArray::number(scWriteBlock, 16).toUpper().rightJustified(2, '0') +
          "\r\n";
  text += "Address : 0x" + QByteArray::number(block.Address, 16).toUpper().rightJustified(8, '0') +
          "\r\n";
  text += "Data    :";
  for (int i = 0; i < block.Data.size(); ++i) {
    if (i % 16 == 0) text += "\r\n\t";
    // The cast to uchar keeps bytes from 0x80 up from turning negative where char is signed.
    text += QByteArray::number(uchar(block.Data[i]), 16).toUpper().rightJustified(2, '0') + " ";
  }
  text += "\r\n\r\n";
  return text;
}
}  // namespace

// Sends the blocks in order, each after the previous one was accepted, and then the end command
// with the file's time. The first refusal returns at once, so the end command never follows an
// incomplete set of blocks.
TUploadResult UploadUpdate(TSrvExchange& exchange, const TUpdateCheck& update,
                           const QDateTime& fileTime, const QString& logPath,
                           const std::function<void(qint64)>& progress) {
  TUploadResult result;
  if (!update.Ok) return result;  // a damaged file is never sent, not even in part
  // The log is for the service; an upload goes on without it when it cannot be written.
  QFile log(logPath);
  const bool logging = !logPath.isEmpty() && log.open(QIODevice::WriteOnly | QIODevice::Truncate);
  qint64 position = 0;
  for (const TUpdateBlock& block : update.Blocks) {
    if (logging) log.write(LogLines(block));
    TSrvCmd command;
    command.Code = scWriteBlock;
    command.Param = block.Address;
    command.SetData(block.Data);
    const bool sent = exchange.SendSrvCmd(command);
    // Copied before the test, so that a refused block leaves its reply's code and parameter for
    // Text() to show.
    result.Code = command.Code;
    result.Param = command.Param;
    if (!sent || command.Code != scWriteBlock) return result;
    // The block's header counts too, so a total that progress is measured against must include
    // kBlockHeaderSize for every block.
    position += kBlockHeaderSize + block.Data.size();
    if (progress) progress(position);
  }
  if (logging) log.close();
  TSrvCmd end;
  end.Code = scEndUpdate;
  end.Param = 0;
  end.FromText(GatewayDateText(fileTime));
  const bool sent = exchange.SendSrvCmd(end);
  result.Code = end.Code;
  result.Param = end.Param;
  // A refused end of the update (bit 7 of the code) is no success either.
  result.Ok = sent && !(end.Code & TSrvCmd::kFailed);
  return result;
}

}  // namespace scopera
