#pragma once

#include <QPointer>
#include <QString>

#include <cstdint>

namespace scopera {

class TKVRDevice;

// What registers of every kind share: the key (B1, E3, Q2 ...) that also names the profile
// section, and the operator's long and short names.
class TRegBase {
 public:
  TRegBase(TKVRDevice* device, QString name);
  virtual ~TRegBase() = default;

  // Each setter writes the profile first, then keeps the text.
  void SetShort(const QString& text);
  void SetUser(const QString& text);

  QString LongCaption() const;   // "B1 - Nawiew" or "B1"
  QString ShortCaption() const;  // "B1 - Naw" or "B1"

  TKVRDevice* Device;
  QString Name;
  QString User;
  QString Short;

 protected:
  void WriteProfile(const QString& key, const QString& text);
};

// An analogue register: B, X, P or Y.
class TRegInfo : public TRegBase {
 public:
  using TRegBase::TRegBase;
  void SetUnit(const QString& text);
  QString Unit;
};

// A digital register: E, Q or D.
class TBitInfo : public TRegBase {
 public:
  using TRegBase::TRegBase;
};

// A set value: SV1, HUM, SV2, GEAR or MODE.
struct TParamReg {
  static constexpr int16_t kNoPending = 4095;

  QPointer<QObject> RepeatTimer;  // the settings window's send timer, while it is open
  bool Editing = false;           // changed by the operator and not yet sent
  QString Name;
  QString Unit;
  QString User;
  QString Short;  // kept with a leading "- " by the settings window
  int32_t Min = 0;
  int32_t Max = 0;
  QPointer<QObject> DisplayControl;
  int16_t Pending = kNoPending;
};

}  // namespace scopera
