#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <memory>

#include "devices/register_info.h"
#include "devices/sample_record.h"
#include "platform/date_time.h"

namespace scopera {

class TDeviceHost;
class TDeviceViews;
class TIniFile;
class TRecordFile;
class TStorageMonitor;

// What a read of the sample file gives: the samples, the logical index of the first one (-1 when
// none was found) and, when the read broke off, why.
struct TSampleRead {
  TKVRRCArray Samples;
  int FirstIndex = -1;
  QString Error;
};

// Fixed slots of the register descriptors; the slot also says where the value lives in the
// sample.
enum TRegSlot : int {
  kSlotB = 0,
  kSlotX = 16,
  kSlotE = 32,
  kSlotP = 48,
  kSlotY = 64,
  kSlotQD = 80,  // Q relays first, then D triacs
  kRegSlots = 96,
};

// How many registers of a kind the sample record can hold.
constexpr int kMaxAnalogRegs = 12;  // B, X, P, Y
constexpr int kMaxInputBits = 16;   // E
constexpr int kMaxOutputBits = 16;  // Q and D together

enum TSetValueIndex : int { kSV1 = 0, kHUM = 1, kSV2 = 2, kGEAR = 3, kMODE = 4, kSetValues = 8 };

// A set value the controller does not have; its control is hidden.
constexpr int16_t kNoSetValue = -32768;

// Access states of the sample file; operations take turns through them.
enum TFileState : uint8_t {
  fsClosed = 0,
  fsIdle = 1,
  fsSearch = 2,
  fsRangeRead = 3,
  fsAppend = 4,
};

// One controller on the bus: its identity, register counts, link state, current sample and
// register catalogue.
class TKVRDevice {
 public:
  TKVRDevice(int address, TDeviceHost* host);
  ~TKVRDevice();
  TKVRDevice(const TKVRDevice&) = delete;
  TKVRDevice& operator=(const TKVRDevice&) = delete;

  // Sets the model, rebuilds the display name, reopens the profile and the catalogue.
  void SetModel(int model);
  int GetVersion() const { return IdVersion != -1 ? IdVersion : Version; }
  bool IsOn() const { return (RunState % 8) == 5; }
  // The start or stop delay is running; switching is not offered meanwhile.
  bool InStartStopDelay() const { return (Sample.StatusWord & ((1u << 21) | (1u << 22))) != 0; }
  void Rename(const QString& name);
  TDateTime StartRun();
  // Counts beyond what the sample record holds are cut to the layout, so no answer can ever
  // write outside its arrays. Order: B, X, E, Y, Q, D, P.
  void SetRegisterCounts(int inB, int inX, int inE, int outY, int outQ, int outD, int outP);
  void LoadCatalogue();
  void SetConnected(bool connected);
  void CountFailure() { ++FailCount; }

  // The sample file: a circular store of FileSize records, oldest at FirstRecPos. Each operation
  // opens and closes the file; FileState makes them take turns.
  void OpenSampleFile(const QString& path);
  void AppendSample();
  void LocateFirstRecord();
  TSampleRead ReadSamplesByTime(TDateTime start, TDateTime end, TDateTime step);
  TSampleRead ReadSampleRange(int first, int last);  // logical records first ... last - 1
  // Rewrites the file in time order when needed or forced; returns the time it took.
  TDateTime SortSampleFile(bool force, QString* error = nullptr);
  bool TruncateSampleFile(int count, QString* error = nullptr);

  QString ProfileFileName() const;
  // "Hala 1 [Adres : 5]", the part of the window captions that names the device.
  QString NameAndAddress() const;

  TRegInfo* RegInfo(int slot) const;
  TBitInfo* BitInfo(int slot) const;

  int32_t Address;
  int32_t IdVersion = -1;
  int32_t Model = -1;
  TDeviceHost* Host;  // the link that owns the device; none in some tests
  TDateTime FirstRecTime = 0;
  int32_t FirstRecPos = 0;
  TDateTime NextSaveTime;
  int32_t RecCount = 0;
  QString SampleFileName;
  uint8_t FileState = fsClosed;
  uint8_t RunState = 0;  // bits 0-2 operating state; bit 7 a switch command was acknowledged
  int32_t InB = 0;
  int32_t InX = 0;
  int32_t InE = 0;
  int32_t OutY = 0;
  int32_t OutQ = 0;
  int32_t OutD = 0;
  int32_t OutP = 0;
  bool NoAnswer = false;
  int32_t Version = -1;  // from the tree file
  QString Name;
  QString ModelName;
  TDateTime RunStart = 0;
  bool Connected = false;
  int32_t FailCount = 0;
  TSampleRecord Sample;
  bool NewRun = true;
  uint16_t AnsweredReads = 0;  // reads of the poll plan answered since creation, 1 << TPlanRead
  std::array<std::unique_ptr<TRegBase>, kRegSlots> Regs;
  std::array<TParamReg, kSetValues> Params;
  TDeviceViews* Views = nullptr;  // filled by the UI; not owned
  std::unique_ptr<TIniFile> Profile;

 private:
  bool AcquireFile(uint8_t state, bool acceptClosed);
  void LogSampleFile(const QString& text) const;
  TStorageMonitor* Monitor() const;
  bool LocateFirstRecord(TRecordFile& file);
  bool StampMatchesFile() const;
  void SaveStamp();
  bool WriteSample(TRecordFile& file, QString* error);

  // What the station knows of its sample file beyond the fields above.
  bool ordered_ = false;  // every record in logical order is newer than the one before
  TDateTime newest_ = 0;  // time of the newest record
  bool appendFailing_ = false;
  bool openFailed_ = false;  // the file is there but did not open: nothing is recorded

  void LoadAnalog(int slot, QChar letter, int count, const QString& defaultUnit, bool unitFixed);
  void LoadBits(int slot, QChar letter, int count);
  void LoadSetValue(int index, const QString& name, const QString& defaultUnit, int min, int max);
};

}  // namespace scopera
