#include "device.h"

#include <QObject>
#include <algorithm>

#include "devices/device_views.h"
#include "devices/name_tables.h"
#include "devices/sample_work.h"
#include "platform/ini_file.h"
#include "platform/program_folder.h"

namespace scopera {

namespace {
const QString kDeviceSection = "Device";
const QString kDevName = "DevName";
const QString kCelsius = QString::fromUtf8("°C");
const QString kPercent = "%";

// The set values every controller has, with the units they default to and the range the station
// sends: SV1 and SV2 -35,0 ... 120,0°C, HUM 0 ... 100,0%, GEAR "Regulator" ... "IV bieg", MODE
// "Regulator" ... "Ręczny".
struct TSetValueSpec {
  int Index;
  const char* Name;
  bool Celsius, Percent;
  int Min, Max;
};
constexpr TSetValueSpec kSetValueSpecs[] = {{kSV1, "SV1", true, false, -350, 1200},
                                            {kSV2, "SV2", true, false, -350, 1200},
                                            {kHUM, "HUM", false, true, 0, 1000},
                                            {kGEAR, "GEAR", false, false, 0, 4},
                                            {kMODE, "MODE", false, false, 0, 2}};
}  // namespace

TKVRDevice::TKVRDevice(int address, TDeviceHost* host)
    : Address(address), Host(host), NextSaveTime(Now()) {
  // The ranges hold before any profile is read: nothing outside them is ever sent.
  for (const TSetValueSpec& spec : kSetValueSpecs) {
    Params[spec.Index].Name = spec.Name;
    Params[spec.Index].Min = spec.Min;
    Params[spec.Index].Max = spec.Max;
  }
  NewWorkBond();
}

TKVRDevice::~TKVRDevice() {
  // Work on other threads is called off first: nothing of it may reach a device that is gone.
  bond_->Close();
  // Leaving the file idle and in order spares the next start any reading of it.
  if (FileState == fsIdle) WriteStampNow();
  if (Views) {
    Views->CloseWindows();
    Views->DeleteTreeNode();
  }
}

void TKVRDevice::SetModel(int model) {
  Model = model;
  switch (ModelFamily(model)) {
    case TModelFamily::KVR:
      ModelName = "KVR" + QString::number(model);
      break;
    case TModelFamily::TQ:
      ModelName = "TQ" + QString::number(model);
      break;
    case TModelFamily::Unknown:
      ModelName = "Sterownik KVR";
      break;
  }
  // C++ division truncates toward zero and the remainder keeps the dividend's sign, so a
  // version of -1 prints as "0.-1", as the controllers' own tools show it.
  const int version = GetVersion();
  ModelName += QString(" v%1.%2 (%3)").arg(version / 10).arg(version % 10).arg(Address);

  Profile = std::make_unique<TIniFile>(ProfileFileName());
  if (!Profile->ValueExists(kDeviceSection, kDevName)) {
    Name = ModelName;
  } else {
    Name = Profile->ReadString(kDeviceSection, kDevName, ModelName);
    if (Name.isEmpty()) Rename(ModelName);
  }
  LoadCatalogue();
}

void TKVRDevice::Rename(const QString& name) {
  Name = name;
  if (Profile) Profile->WriteString(kDeviceSection, kDevName, name);
  if (Views) {
    Views->SetNodeText(name);
    Views->SetSettingsCaption("Ustawienia - " + NameAndAddress());
    Views->SetChartCaption(QString("Wizualizacja - %1").arg(NameAndAddress()));
  }
}

QString TKVRDevice::NameAndAddress() const {
  return Name + " [" + "Adres" + " : " + QString::number(Address) + "]";
}

TDateTime TKVRDevice::StartRun() {
  RunStart = Now();
  return RunStart;
}

void TKVRDevice::SetRegisterCounts(int inB, int inX, int inE, int outY, int outQ, int outD,
                                   int outP) {
  auto clamp = [](int value, int limit) { return std::clamp(value, 0, limit); };
  InB = clamp(inB, kMaxAnalogRegs);
  InX = clamp(inX, kMaxAnalogRegs);
  InE = clamp(inE, kMaxInputBits);
  OutY = clamp(outY, kMaxAnalogRegs);
  OutQ = clamp(outQ, kMaxOutputBits);
  OutD = clamp(outD, kMaxOutputBits - OutQ);
  OutP = clamp(outP, kMaxAnalogRegs);
}

void TKVRDevice::SetConnected(bool connected) {
  Connected = connected;
  if (Views) Views->UpdateEnabling();
}

QString TKVRDevice::ProfileFileName() const {
  return LibraryDir() + QString("Dev%1v%2adr%3.dpf").arg(Model).arg(GetVersion()).arg(Address);
}

TRegInfo* TKVRDevice::RegInfo(int slot) const {
  if (slot < 0 || slot >= kRegSlots) return nullptr;
  return dynamic_cast<TRegInfo*>(Regs[slot].get());
}

TBitInfo* TKVRDevice::BitInfo(int slot) const {
  if (slot < 0 || slot >= kRegSlots) return nullptr;
  return dynamic_cast<TBitInfo*>(Regs[slot].get());
}

// Analogue registers write every key back, so after a load the profile section holds all three.
void TKVRDevice::LoadAnalog(int slot, QChar letter, int count, const QString& defaultUnit,
                            bool unitFixed) {
  for (int i = 0; i < count; ++i) {
    auto reg = std::make_unique<TRegInfo>(this, letter + QString::number(i + 1));
    reg->SetShort(Profile->ReadString(reg->Name, "Short", QString()));
    reg->SetUser(Profile->ReadString(reg->Name, "User", QString()));
    reg->SetUnit(unitFixed ? defaultUnit : Profile->ReadString(reg->Name, "Unit", defaultUnit));
    Regs[slot + i] = std::move(reg);
  }
}

void TKVRDevice::LoadBits(int slot, QChar letter, int count) {
  for (int i = 0; i < count; ++i) {
    auto bit = std::make_unique<TBitInfo>(this, letter + QString::number(i + 1));
    bit->Short = Profile->ReadString(bit->Name, "Short", QString());
    bit->User = Profile->ReadString(bit->Name, "User", QString());
    Regs[slot + i] = std::move(bit);
  }
}

void TKVRDevice::LoadSetValue(int index, const QString& name, const QString& defaultUnit, int min,
                              int max) {
  TParamReg& param = Params[index];
  param.Name = name;
  param.Short = Profile->ReadString(name, "Short", QString());
  param.User = Profile->ReadString(name, "User", QString());
  param.Unit = defaultUnit.isEmpty() ? QString() : Profile->ReadString(name, "Unit", defaultUnit);
  param.Min = min;
  param.Max = max;
}

void TKVRDevice::LoadCatalogue() {
  for (auto& reg : Regs) reg.reset();
  if (!Profile) Profile = std::make_unique<TIniFile>(ProfileFileName());
  const TIniFile::Batch batch(*Profile);
  LoadAnalog(kSlotB, 'B', InB, kCelsius, false);
  LoadAnalog(kSlotX, 'X', InX, kPercent, false);
  LoadAnalog(kSlotP, 'P', OutP, kPercent, false);
  // Y outputs are always shown in percent, whatever the profile says.
  LoadAnalog(kSlotY, 'Y', OutY, kPercent, true);
  LoadBits(kSlotE, 'E', InE);
  LoadBits(kSlotQD, 'Q', OutQ);
  LoadBits(kSlotQD + OutQ, 'D', OutD);
  for (const TSetValueSpec& spec : kSetValueSpecs)
    LoadSetValue(spec.Index, spec.Name,
                 spec.Celsius   ? kCelsius
                 : spec.Percent ? kPercent
                                : QString(),
                 spec.Min, spec.Max);
}

}  // namespace scopera
