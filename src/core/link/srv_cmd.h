#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>

namespace scopera {

// One command of the gateway's own protocol, or its answer: "$", the data length (2 bytes),
// the code, the parameter (4 bytes), the data; little-endian, no line end.
class TSrvCmd {
 public:
  static constexpr int kHeaderSize = 8;
  static constexpr int kMaxData = 892;  // so that a packet stays within 900 characters
  static constexpr uint8_t kFailed = 0x80;  // set in an answer's code: refused or failed

  uint8_t Code = 0;
  uint32_t Param = 0;

  QByteArray Encode() const;
  // False for less than 8 characters, no leading "$", or fewer data bytes than announced.
  // Bytes beyond the announced length stay in the data (up to 892).
  bool Decode(const QByteArray& text);

  void SetSize(int n);  // at most 892
  int Size() const { return int(data_.size()); }
  uint8_t GetByte(int i) const;  // 0 beyond the end
  void SetByte(int i, uint8_t value);
  const QByteArray& Data() const { return data_; }
  void SetData(const QByteArray& data) { data_ = data.left(kMaxData); }

  QString AsDotted() const;  // "192.168.1.10"
  QString AsHex() const;     // "00A0"
  QString AsText() const;
  bool FromDotted(const QString& text);
  bool FromHex(const QString& text);
  void FromText(const QString& text);

 private:
  QByteArray data_;
};

// Command codes.
enum TSrvCode : uint8_t {
  scRead = 18,
  scUpdateDate = 20,
  scWriteBlock = 24,
  scWriteSetting = 26,
  scEndUpdate = 28,
};

// The gateway settings the administration dialog shows and edits.
enum class TSettingKind { Dotted = 0, Hex = 1, Number = 4, YesNo = 5 };
struct TGatewaySetting {
  const char* Name;
  uint32_t Address;
  int Length;
  TSettingKind Kind;
  const char* EditMask;
};
extern const std::array<TGatewaySetting, 6> kGatewaySettings;

// "Tak" is written as 0xAA.
constexpr uint8_t kYes = 0xAA;
QString SettingText(const TGatewaySetting& setting, const TSrvCmd& answer);
// Fills `command` with the value of `text` for the setting; false when it is no such value.
bool SettingFromText(const TGatewaySetting& setting, const QString& text, TSrvCmd* command);

// A gateway user slot: read with code 18 at 128 + 32·k, k = 0 ... 7.
constexpr uint32_t kUserSlotBase = 128;
constexpr uint32_t kUserSlotSize = 32;
constexpr int kUserSlots = 8;
struct TGatewayUser {
  bool Valid = false;  // flags and 0x90 = 0x10
  int Level = 0;       // 0 "Administrator", 1-7 "Poziom = n"
  bool CanWrite = false;
  QString Login;
  QString LevelText() const;
};
TGatewayUser GatewayUserFromSlot(const QByteArray& slot);

// "Mon, 01 Jan 2007 08:05:09": the date of codes 20 and 28.
QString GatewayDateText(const QDateTime& value);
// The date of a code 20 answer; an invalid date-time when no month is found.
QDateTime ParseGatewayDate(const QString& text);

}  // namespace scopera
