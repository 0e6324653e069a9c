/*
 * Turns what the scan finds into rows: batches are taken on the model's thread, applied to bit
 * sets and groups, and announced by signals. A row number is mapped to newest-first order, then
 * through the expanded groups to an ordinal, then through the record map to bytes, which are
 * split, cached and formatted on demand. State is kept newest-first throughout; ascending order is
 * only a mirroring of row numbers on the way in and out. The signals' numbers are worked out from
 * the row count, so each change must be made and announced in a fixed order.
 */
#include "history/record_model.h"

#include <QPointer>
#include <algorithm>

#include "history/record_scan.h"
#include "platform/date_time.h"
#include "platform/text_codec.h"

namespace scopera {

namespace {
constexpr int kDisplayCap = 64 * 1024;  // of a record shown; a damaged "line" may be huge
constexpr int kCacheBytes = 8 << 20;
}  // namespace

// The cache's cost is counted in bytes, so its limit bounds the record bytes held and not the
// number of records.
TRecordModel::TRecordModel(std::shared_ptr<const TRecordFormat> format, QObject* parent)
    : QObject(parent), format_(std::move(format)) {
  cache_.setMaxCost(kCacheBytes);
}

// The scan goes first, while the members its callback leads to are still there. The destructor has
// to be in this file because the header only declares TRecordScan.
TRecordModel::~TRecordModel() {
  scan_.reset();
}

bool TRecordModel::OpenFile(const QString& path, QString* error) {
  return Open(TByteSource::File(path), error);
}

bool TRecordModel::Open(std::shared_ptr<const TByteSource> source, QString* error) {
  Close();
  QString reason;
  // This reader only shows whether the source opens; Restart opens the one that is kept. Close has
  // run before, so the failure set below is not wiped by ForgetRows.
  auto reader = source->Open(&reason);
  if (!reader) {
    if (error) *error = reason;
    failed_ = true;
    error_ = reason;
    emit ModelReset();
    return false;
  }
  source_ = std::move(source);
  Restart();
  return true;
}

void TRecordModel::Close() {
  scan_.reset();
  source_.reset();
  reader_.reset();
  map_.reset();
  ForgetRows();
  emit ModelReset();
  emit ProgressChanged();
}

// The rows, groups and progress of what was read, not the file.
void TRecordModel::ForgetRows() {
  shown_ = TOrdinalSet();
  groups_.clear();
  expanded_.clear();
  cache_.clear();
  downDone_ = false;
  bytesTotal_ = bytesRead_ = 0;
  failed_ = false;
  error_.clear();
}

// Everything read so far is dropped and the file is read again from its end.
void TRecordModel::Restart() {
  // The old scan ends before the rows are forgotten, and the new one gets a map of its own, so
  // places from the earlier reading cannot mix with the new ordinals.
  scan_.reset();
  ForgetRows();
  if (source_) {
    QString reason;
    reader_ = source_->Open(&reason);
    if (!reader_) {
      failed_ = true;
      error_ = reason;
    } else {
      map_ = std::make_shared<TRecordMap>();
      QPointer<TRecordModel> self(this);
      // The callback only posts TakeBatches to the model's event loop, so rows change on the
      // model's thread. A post left over from an earlier scan merely takes what the present one
      // has.
      scan_ = std::make_unique<TRecordScan>(source_, format_, filter_, map_, [self] {
        QMetaObject::invokeMethod(
            self,
            [self] {
              if (self) self->TakeBatches();
            },
            Qt::QueuedConnection);
      });
      scan_->Start();
    }
  }
  emit ModelReset();
  emit ProgressChanged();
}

void TRecordModel::SetFilter(const TRecordFilter& filter) {
  if (filter == filter_) return;
  filter_ = filter;
  // Without a source the filter is just kept for the next Open.
  if (source_) Restart();
}

void TRecordModel::SetAscending(bool ascending) {
  if (ascending == ascending_) return;
  ascending_ = ascending;
  // The stored state does not depend on the direction; only the row numbers are mirrored, so a
  // reset is enough and nothing is read again.
  emit ModelReset();
}

double TRecordModel::Progress() const {
  if (downDone_ || bytesTotal_ <= 0) return 1.0;
  return double(bytesRead_) / double(bytesTotal_);
}

QList<QPair<int32_t, QString>> TRecordModel::Devices() const {
  QList<QPair<int32_t, QString>> devices;
  for (auto it = devices_.begin(); it != devices_.end(); ++it)
    devices.append({it.key(), it.value()});
  return devices;
}

QStringList TRecordModel::Users() const {
  QStringList users;
  for (const QByteArray& user : users_) users << FromCp1250(user);
  users.sort(Qt::CaseInsensitive);
  return users;
}

// ---- rows -------------------------------------------------------------------------------

std::vector<std::pair<int64_t, const TRecordModel::TExpanded*>> TRecordModel::ExpandedByRow()
    const {
  // The numbers are top-level rows, with no members counted in. expanded_ is in the order of
  // expanding, so the list is sorted for the callers, which add up members from the top and stop
  // early.
  std::vector<std::pair<int64_t, const TExpanded*>> rows;
  for (const auto& expanded : expanded_) {
    const int64_t top = shown_.RowOf(expanded->Newest);
    if (top >= 0) rows.push_back({top, expanded.get()});
  }
  std::sort(rows.begin(), rows.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return rows;
}

int64_t TRecordModel::RowCount() const {
  int64_t count = shown_.Count();
  for (const auto& expanded : expanded_) {
    if (shown_.Contains(expanded->Newest)) count += expanded->Members.Count();
  }
  return count;
}

int64_t TRecordModel::DescRow(int64_t row) const {
  // The mirroring is its own inverse: of 10 rows, row 2 becomes 7 and row 7 becomes 2. The count
  // includes the members of expanded groups.
  return ascending_ ? RowCount() - 1 - row : row;
}

TRecordModel::TRef TRecordModel::RefAt(int64_t row) const {
  TRef ref;
  ref.Ordinal = std::numeric_limits<int64_t>::min();
  if (row < 0) return ref;
  int64_t offset = 0;
  // `offset` is the number of member rows passed so far. With top row 2 expanded to 3 members, row
  // 4 is member 4 - 2 - 1 = 1, and row 6 is top row 6 - 3 = 3.
  for (const auto& [top, expanded] : ExpandedByRow()) {
    const int64_t flatTop = top + offset;
    if (row <= flatTop) break;
    const int64_t members = expanded->Members.Count();
    if (row <= flatTop + members) {
      ref.Top = top;
      ref.Parent = expanded;
      ref.Ordinal = expanded->Members.OrdinalAt(row - flatTop - 1);
      return ref;
    }
    offset += members;
  }
  ref.Top = row - offset;
  ref.Ordinal = shown_.OrdinalAt(ref.Top);
  return ref;
}

int64_t TRecordModel::FlatOfTop(int64_t top) const {
  int64_t offset = 0;
  for (const auto& [row, expanded] : ExpandedByRow()) {
    // Only groups above `top` push it down; its own members come after it and do not count.
    if (row >= top) break;
    offset += expanded->Members.Count();
  }
  return top + offset;
}

const TRecordModel::TGroup* TRecordModel::GroupOf(int64_t ordinal) const {
  const auto found = groups_.find(ordinal);
  return found == groups_.end() ? nullptr : &found->second;
}

TRecordModel::TExpanded* TRecordModel::ExpandedOf(int64_t newest) {
  for (auto& expanded : expanded_)
    if (expanded->Newest == newest) return expanded.get();
  return nullptr;
}

// The cache owns what is returned, and a later insertion may delete it, so the pointer is to be
// used at once and not kept.
TRecordModel::TCached* TRecordModel::Cached(int64_t ordinal) {
  if (TCached* cached = cache_.object(ordinal)) return cached;
  TRecordMap::TRun run;
  if (!reader_ || !map_ || !map_->RunOf(ordinal, &run)) return nullptr;
  // The whole run of 64 records is read at once: a view asks for its neighbours next.
  std::vector<QByteArray> records;
  records.reserve(size_t(run.Count));
  SplitRecords(*reader_, *format_, run.Begin, run.End, kDisplayCap,
               [&records, &run](int64_t, int64_t, const char* data, int size) {
                 records.emplace_back(data, size);
                 // Returning false ends the splitting once the run's records are all there.
                 return int64_t(records.size()) < run.Count;
               });
  TCached* wanted = nullptr;
  for (size_t i = 0; i < records.size(); ++i) {
    const int64_t at = run.First + int64_t(i);
    // The wanted record is put in last, so that inserting its neighbours cannot push it out of the
    // cache. Neighbours already cached are left alone and keep the cells made for them.
    if (at == ordinal) continue;
    if (!cache_.contains(at))
      cache_.insert(at, new TCached{records[i], std::nullopt}, records[i].size() + 256);
  }
  const size_t index = size_t(ordinal - run.First);
  // When the bytes gave fewer records than the map promised, the record may be missing and the
  // result is null.
  if (index < records.size()) {
    cache_.insert(ordinal, new TCached{records[index], std::nullopt}, records[index].size() + 256);
    wanted = cache_.object(ordinal);
  }
  return wanted;
}

TRecordRow TRecordModel::Row(int64_t row) {
  const TRef ref = RefAt(DescRow(row));
  TCached* cached = Cached(ref.Ordinal);
  if (!cached) return TRecordRow();
  if (!cached->Row) cached->Row = format_->Row(cached->Bytes);
  // The summary is written into a copy: the cached cells stay those of the single record, because
  // the group may grow and the same record may also be shown as a member.
  TRecordRow shown = *cached->Row;
  // A member never gets the summary, even when its ordinal is the key of the group, as the newest
  // record's can be.
  const TGroup* group = ref.Parent ? nullptr : GroupOf(ref.Ordinal);
  if (!group || group->Count < 2) return shown;
  // "nie odpowiada od 15.12.2026 14:00:00 do 15.12.2026 14:15:00 (900 razy)"
  TRecordFacts facts;
  // The cached record is the group's newest, so its stamp ends the period; the start comes from
  // the group.
  format_->Facts(cached->Bytes.constData(), cached->Bytes.size(), &facts);
  const int column = format_->SummaryColumn();
  if (column >= 0 && column < shown.Cells.size()) {
    const QString what = facts.Unanswered ? QStringLiteral("nie odpowiada") : shown.Cells[column];
    // A run within one day gives its times only: the row's time shows the day.
    const QDateTime from = DateTimeOf(group->OldestStamp), to = DateTimeOf(facts.Stamp);
    const bool oneDay = from.date() == to.date();
    shown.Cells[column] =
        QStringLiteral("%1 od %2 do %3 (%4 razy)")
            .arg(what, oneDay ? LongTimeText(from.time()) : DefaultDateTimeText(from),
                 oneDay ? LongTimeText(to.time()) : DefaultDateTimeText(to))
            .arg(group->Count);
  }
  return shown;
}

QByteArray TRecordModel::RecordBytes(int64_t row) {
  TCached* cached = Cached(RefAt(DescRow(row)).Ordinal);
  return cached ? cached->Bytes : QByteArray();
}

int TRecordModel::Level(int64_t row) const {
  return RefAt(DescRow(row)).Parent ? 1 : 0;
}

int64_t TRecordModel::GroupSize(int64_t row) const {
  const TRef ref = RefAt(DescRow(row));
  if (ref.Parent || ref.Top < 0) return 1;
  const TGroup* group = GroupOf(ref.Ordinal);
  return group ? group->Count : 1;
}

bool TRecordModel::IsExpanded(int64_t row) const {
  const TRef ref = RefAt(DescRow(row));
  if (ref.Parent) return false;
  // True from the moment of asking, before any member has arrived.
  for (const auto& expanded : expanded_)
    if (expanded->Newest == ref.Ordinal) return true;
  return false;
}

// Expanding only asks the scan for the members; their rows come later in batches. Collapsing takes
// them away at once.
void TRecordModel::SetExpanded(int64_t row, bool expand) {
  const TRef ref = RefAt(DescRow(row));
  if (ref.Parent || ref.Top < 0 || IsExpanded(row) == expand) return;
  if (expand) {
    const TGroup* group = GroupOf(ref.Ordinal);
    if (!group || group->Count < 2 || !scan_) return;
    auto expanded = std::make_unique<TExpanded>();
    expanded->Request = ++nextRequest_;
    expanded->Newest = ref.Ordinal;
    // The pivot stays at this ordinal even if the group later gets a newer record: older members
    // go on filling the part below while new ones go above. The first bit to arrive is for the
    // pivot itself.
    expanded->Members = TOrdinalSet(ref.Ordinal);
    scan_->RequestChildren(expanded->Request, ref.Ordinal, group->Oldest);
    expanded_.push_back(std::move(expanded));
    emit RowsChanged();  // the row's sign
    return;
  }
  // Count, place and number of members are taken before the group is erased, since EmitRemoved
  // mirrors against the rows as they were.
  const int64_t before = RowCount();
  const int64_t flat = FlatOfTop(ref.Top);
  auto found = std::find_if(expanded_.begin(), expanded_.end(),
                            [&ref](const auto& e) { return e->Newest == ref.Ordinal; });
  const int64_t members = (*found)->Members.Count();
  if (scan_ && !(*found)->Done) scan_->CancelChildren((*found)->Request);
  expanded_.erase(found);
  if (members > 0) EmitRemoved(flat + 1, members, before);
  emit RowsChanged();
}

int64_t TRecordModel::OrdinalOf(int64_t row) const {
  if (row < 0 || row >= RowCount()) return -1;
  const TRef ref = RefAt(DescRow(row));
  return ref.Parent ? -1 : ref.Ordinal;
}

int64_t TRecordModel::RowOfOrdinal(int64_t ordinal) const {
  const int64_t top = shown_.RowOf(ordinal);
  if (top < 0) return -1;
  const int64_t flat = FlatOfTop(top);
  return ascending_ ? RowCount() - 1 - flat : flat;
}

// ---- what the reading thread found ---------------------------------------------------------

void TRecordModel::EmitInserted(int64_t first, int64_t count) {
  if (count <= 0) return;
  // The rows must already be counted in. Two older rows after 10 have first = 10; ascending, they
  // are at 12 - 10 - 2 = 0.
  emit RowsInserted(ascending_ ? RowCount() - first - count : first, count);
}

void TRecordModel::EmitRemoved(int64_t first, int64_t count, int64_t before) {
  if (count <= 0) return;
  // Removing rows 3 to 5 of 10 is, in ascending order, a removal at 10 - 3 - 3 = 4.
  emit RowsRemoved(ascending_ ? before - first - count : first, count);
}

// The block goes to the newest end. Of 10 rows, 3 rows from 4 go to 0; ascending, they go from 10
// - 4 - 3 = 3 to 10 - 3 = 7. The count must be the same before and after the move.
void TRecordModel::EmitMoved(int64_t from, int64_t count) {
  if (from == 0) return;
  const int64_t n = RowCount();
  if (ascending_)
    emit RowsMoved(n - from - count, count, n - count);
  else
    emit RowsMoved(from, count, 0);
}

void TRecordModel::SetPaused(bool paused) {
  paused_ = paused;
  // Posts that came during the pause did nothing, so what has gathered in the scan is fetched
  // here.
  if (!paused) TakeBatches();
}

void TRecordModel::Refresh() {
  cache_.clear();
  emit RowsChanged();
}

void TRecordModel::TakeBatches() {
  if (!scan_ || paused_) return;
  std::vector<TScanBatch> batches = scan_->TakeBatches();
  for (TScanBatch& batch : batches) {
    if (batch.Reset) {
      // The file was replaced or cut short (the history cleared, say): read anew.
      Restart();
      // The remaining batches come from the scan that Restart has just dropped, and their ordinals
      // mean nothing now.
      return;
    }
    Apply(batch);
  }
}

// Down and Up come before Groups, so an update finds its group already moved to its new newest
// record.
void TRecordModel::Apply(TScanBatch& batch) {
  if (batch.Failed) {
    failed_ = true;
    error_ = batch.Error;
    emit ProgressChanged();
    return;
  }
  bool changed = false;
  // Older records, below every row.
  if (!batch.Down.empty()) {
    // Taken before the bits are added: the older rows start where the rows ended.
    const int64_t at = RowCount();
    int64_t shown = 0;
    for (bool bit : batch.Down) {
      shown_.PushDown(bit);
      shown += bit;
    }
    EmitInserted(at, shown);
  }
  // Appended records, at the top; one that continues a group takes the group's row up there.
  for (const TAppended& appended : batch.Up) {
    const int64_t ordinal = shown_.Highest() + 1;
    if (!appended.Shown) {
      // A record that is not shown still takes a bit, or the ordinals after it would no longer
      // match the map.
      shown_.PushUp(false);
      continue;
    }
    if (!appended.ContinuesGroup || !shown_.Contains(appended.Continues)) {
      shown_.PushUp(true);
      EmitInserted(0, 1);
      continue;
    }
    const int64_t former = appended.Continues;
    // The place and length of the block are needed before the former row is hidden, for RowOf
    // would then give -1.
    const int64_t flat = FlatOfTop(shown_.RowOf(former));
    TExpanded* expanded = ExpandedOf(former);
    const int64_t length = 1 + (expanded ? expanded->Members.Count() : 0);
    shown_.Set(former, false);
    shown_.PushUp(true);
    auto group = groups_.find(former);
    if (group != groups_.end()) {
      // Copied before the erase, which destroys the entry `group` points to.
      TGroup moved = group->second;
      groups_.erase(group);
      groups_[ordinal] = moved;
    }
    // This has to precede EmitMoved: RowCount counts members only while the group's Newest is
    // shown, and `former` no longer is.
    if (expanded) expanded->Newest = ordinal;
    EmitMoved(flat, length);
    if (expanded) {
      // Records between the last one the set knows and this one are filled in as not shown. With
      // Highest() 5 and ordinal 9, that is 9 - 5 - 1 = 3 zeros for 6, 7 and 8, then the bit for 9.
      expanded->Members.PushUp(false, ordinal - expanded->Members.Highest() - 1);
      expanded->Members.PushUp(true);
      // The group's row is now row 0, so its newest member goes in at 1.
      EmitInserted(1, 1);
    }
    changed = true;
  }
  for (const TGroupUpdate& update : batch.Groups) {
    groups_[update.Newest] = TGroup{update.Oldest, update.OldestStamp, update.Count};
    changed = true;
  }
  for (TChildBits& bits : batch.Children) {
    // Looked up by request, since Newest may have changed after the asking. Bits for a group
    // collapsed meanwhile find nothing and are dropped.
    auto found = std::find_if(expanded_.begin(), expanded_.end(),
                              [&bits](const auto& e) { return e->Request == bits.Request; });
    if (found == expanded_.end()) continue;
    TExpanded& expanded = **found;
    const int64_t top = shown_.RowOf(expanded.Newest);
    // Members arrive from newer to older, so new ones go after those already there; the place is
    // taken before they are counted. A group whose row is not shown keeps its bits without a
    // signal.
    const int64_t at = top < 0 ? -1 : FlatOfTop(top) + 1 + expanded.Members.Count();
    int64_t shown = 0;
    for (bool bit : bits.Bits) {
      expanded.Members.PushDown(bit);
      shown += bit;
    }
    expanded.Done = bits.Done;
    if (at >= 0) EmitInserted(at, shown);
  }
  if (!batch.Devices.empty()) {
    for (const auto& [device, name] : batch.Devices)
      devices_.insert(device, format_->DeviceText(device, name));
    emit CatalogueChanged();
  }
  if (!batch.Users.empty()) {
    for (const QByteArray& user : batch.Users)
      if (!users_.contains(user)) users_.append(user);
    emit CatalogueChanged();
  }
  // One signal for the whole batch, sent when the groups and rows are all in place.
  if (changed) emit RowsChanged();
  bytesTotal_ = batch.BytesTotal;
  bytesRead_ = batch.BytesRead;
  downDone_ = batch.DownDone;
  emit ProgressChanged();
}

}  // namespace scopera
