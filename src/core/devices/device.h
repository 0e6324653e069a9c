#pragma once

#include <QElapsedTimer>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "devices/register_info.h"
#include "devices/sample_record.h"
#include "platform/date_time.h"

class QObject;

namespace scopera {

class TDeviceHost;
class TDeviceViews;
class TIniFile;
class TRecordFile;
class TStorageMonitor;
class TWorkBond;
struct TSampleStamp;
struct TSortOutcome;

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
  // Read whole or rewritten off the window's thread: no read may start, samples wait in memory.
  fsChecking = 5,
};

// What a reader is told while the file is checked.
extern const QString kSampleFileBeingChecked;

// How the last open came to trust the order of the sample file.
enum class TOpenCheck : uint8_t {
  None,       // nothing to trust (new, empty or a single record)
  Unchanged,  // as the station left it: not read at all
  Short,      // only the records written since its stamp were read
  Whole,      // read whole (and sorted when it was out of order)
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
  // opens and closes the file; FileState makes them take turns. An open reads what it must to
  // trust the file's order; a file to be read whole (above the host's SyncCheckRecords) is
  // checked off the window's thread, and the device records meanwhile (see StartFileWork).
  void OpenSampleFile(const QString& path);
  void AppendSample();
  void LocateFirstRecord();
  TSampleRead ReadSamplesByTime(TDateTime start, TDateTime end, TDateTime step);
  TSampleRead ReadSampleRange(int first, int last);  // logical records first ... last - 1
  // Rewrites the file in time order when needed or forced; returns the time it took.
  TDateTime SortSampleFile(bool force, QString* error = nullptr);
  bool TruncateSampleFile(int count, QString* error = nullptr);

  // A sort (forced or not) and, with `keep` above 0, a cut to keep - 1 records, off the window's
  // thread. The file is fsChecking meanwhile: reads are refused and due samples wait in memory
  // (for the host's SampleHoldMs at most; later ones are skipped with a logged line). When the
  // work ends, `done` is told the error (empty when none) on this thread; then the samples that
  // waited are written, unless `release` is false: the file then stays held until ReleaseFile.
  void StartFileWork(bool force, int keep, std::function<void(const QString& error)> done = {},
                     bool release = true);
  bool FileWorkRunning() const { return workRunning_; }
  void ReleaseFile();
  // A stamp is being renewed (its file flushed on another thread).
  bool StampRenewing() const { return stampRenewing_; }
  TOpenCheck LastOpenCheck() const { return openCheck_; }
  int64_t LastOpenRecordsRead() const { return openRecordsRead_; }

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
  // Opening: whether the stamp vouches for the file, or what it takes to trust it.
  bool TrustFromStamp(TRecordFile& file);
  void FinishOpen();
  void ReadNewest();
  void TakeSortOutcome(const TSortOutcome& outcome);
  // Writing: `position` is where the record went.
  bool WriteSample(TRecordFile& file, const TSampleRecord& record, int64_t* position,
                   QString* error);
  void HoldSample();
  void WriteHeldSamples();
  // Whole-file work.
  void FinishFileWork(const TSortOutcome& outcome, const QString& cutError, int64_t count,
                      const std::function<void(const QString&)>& done, bool release);
  void CallOffFileWork();
  void NewWorkBond();
  // The stamp: renewed from a snapshot once the file is flushed, written at a clean stop,
  // removed whenever the file may be out of order.
  void RenewStamp();
  void StampFlushed(const TSampleStamp& stamp, uint64_t generation, bool flushed);
  void WriteStampNow();
  void RemoveStamp();
  TSampleStamp CurrentStamp() const;

  // What the station knows of its sample file beyond the fields above.
  bool ordered_ = false;  // every record in logical order is newer than the one before
  TDateTime newest_ = 0;  // time of the newest record
  bool appendFailing_ = false;
  bool openFailed_ = false;  // the file is there but did not open: nothing is recorded
  TOpenCheck openCheck_ = TOpenCheck::None;
  int64_t openRecordsRead_ = 0;

  // Samples due while the file is checked, and since when they wait.
  std::vector<TSampleRecord> held_;
  QElapsedTimer holding_;
  int heldSkipped_ = 0;
  bool workRunning_ = false;
  std::unique_ptr<QObject> workContext_;
  std::shared_ptr<TWorkBond> bond_;

  bool stampRenewing_ = false;
  bool stampAgain_ = false;       // renew once more when the running renewal ends
  uint64_t stampGeneration_ = 0;  // moves on whenever a stamp being renewed must not be kept
  QElapsedTimer stampAge_;
  bool stampFailing_ = false;

  void LoadAnalog(int slot, QChar letter, int count, const QString& defaultUnit, bool unitFixed);
  void LoadBits(int slot, QChar letter, int count);
  void LoadSetValue(int index, const QString& name, const QString& defaultUnit, int min, int max);
};

}  // namespace scopera
