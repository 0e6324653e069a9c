/*
 * Gathers events into one message per recipient and burst, decides when each may be tried, and
 * mirrors the list to a JSON file. Add fills entries_, Due names what can go now, and the caller
 * answers with Sent, which erases the entry, or Failed, which sets its next time. entries_ stays
 * in order of creation, on which Add, Due and NextDue rely. Load replaces what is in memory, so it
 * comes before the first Add; after a change the caller must call Save.
 */
#include "notify/notify_queue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <set>

#include "platform/durable_file.h"

namespace scopera {

namespace {
// A queue file is a few kilobytes; one this large is not ours.
constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;

QJsonObject EntryJson(const TQueueEntry& e) {
  QJsonObject o;
  o["id"] = e.Id;
  o["recipient"] = e.RecipientId;
  o["label"] = e.Recipient;
  o["opened"] = e.OpenedMs;
  o["close"] = e.CloseMs;
  o["attempts"] = e.Attempts;
  o["next"] = e.NextMs;
  QJsonArray events;
  for (const TNotifyEvent& event : e.Events) events.append(event.ToJson());
  o["events"] = events;
  return o;
}

bool Urgent(const TNotifyEvent& e) {
  return e.Kind == TNotifyKind::Alarm || e.Kind == TNotifyKind::LinkDown;
}

// Events that do not parse are dropped one by one; the entry fails only when none is left or its
// id, recipient or opening time is unusable. A missing close or next time reads as 0, which counts
// as past.
bool EntryFromJson(const QJsonObject& o, TQueueEntry* e) {
  e->Id = o["id"].toString();
  e->RecipientId = o["recipient"].toInt();
  e->Recipient = o["label"].toString();
  e->OpenedMs = o["opened"].toInteger();
  e->CloseMs = o["close"].toInteger();
  e->Attempts = std::max(0, o["attempts"].toInt());
  e->NextMs = o["next"].toInteger();
  for (const QJsonValue& v : o["events"].toArray()) {
    const std::optional<TNotifyEvent> event = TNotifyEvent::FromJson(v.toObject());
    if (event) e->Events.push_back(*event);
  }
  return !e->Id.isEmpty() && e->RecipientId > 0 && e->OpenedMs > 0 && !e->Events.empty();
}
}  // namespace

TNotifyQueue::TNotifyQueue(QString path) : path_(std::move(path)) {}

void TNotifyQueue::SetTimes(int burstMs, int burstMaxMs, int maxPauseMs) {
  // The clamps keep burstMs_ <= burstMaxMs_: 30000 with a longest life of 10000 gives 30000 for
  // both. Otherwise Closed would find a fresh burst too far ahead and close it at once.
  burstMs_ = std::max(0, burstMs);
  burstMaxMs_ = std::max(burstMs_, burstMaxMs);
  maxPauseMs_ = std::max(1, maxPauseMs);
}

namespace {
std::map<int, uint32_t> AlarmsFromJson(const QJsonObject& object) {
  std::map<int, uint32_t> alarms;
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool ok = false;
    const int address = it.key().toInt(&ok);
    if (ok && address > 0 && address < 256 && it.value().isDouble())
      alarms[address] = uint32_t(it.value().toInteger());
  }
  return alarms;
}
}  // namespace

std::map<int, uint32_t> TNotifyQueue::ReadAlarms(const QString& path) {
  QFile file(path);
  if (file.size() > kMaxFileBytes || !file.open(QIODevice::ReadOnly)) return {};
  const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
  if (root["format"].toString() != kFormat) return {};
  return AlarmsFromJson(root["alarms"].toObject());
}

bool TNotifyQueue::Load(QString* note) {
  entries_.clear();
  Alarms.clear();
  uncleanEnd_ = false;
  QFile file(path_);
  if (!file.exists()) return true;
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) {
    if (note)
      *note = QString::fromUtf8("Nie można odczytać kolejki powiadomień %1: %2")
                  .arg(path_, file.size() > kMaxFileBytes ? QString::fromUtf8("plik za duży")
                                                          : file.errorString());
    blocked_ = true;
    return false;
  }
  const QByteArray bytes = file.readAll();
  file.close();
  QJsonParseError parseError{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
  const QJsonObject root = doc.object();
  if (doc.isNull() || !doc.isObject() || root["format"].toString() != kFormat) {
    // Kept aside for whoever wants to look at it; the station goes on with an empty queue.
    const QString aside = path_ + ".damaged";
    // QFile::rename does not replace an existing file, so the copy from an earlier damage has to
    // go first; only the latest is kept.
    QFile::remove(aside);
    const bool moved = QFile::rename(path_, aside);
    if (note)
      *note =
          QString::fromUtf8("Uszkodzony plik kolejki powiadomień %1 (%2)%3")
              .arg(path_,
                   doc.isNull() ? parseError.errorString() : QString::fromUtf8("nie ten format"),
                   moved ? QString::fromUtf8("; odłożony jako ") + aside : QString());
    blocked_ = !moved;
    return moved;
  }
  uncleanEnd_ = root["running"].toBool();
  Alarms = AlarmsFromJson(root["alarms"].toObject());
  int skipped = 0;
  std::set<QString> ids;
  for (const QJsonValue& v : root["entries"].toArray()) {
    TQueueEntry e;
    // Find, Sent and Failed go by id, so ids must be unique: the first entry with an id wins, and
    // later ones count as skipped.
    if (!EntryFromJson(v.toObject(), &e) || !ids.insert(e.Id).second) {
      ++skipped;
      continue;
    }
    entries_.push_back(std::move(e));
  }
  if (skipped > 0 && note)
    *note = QString::fromUtf8("Kolejka powiadomień %1: pominięto %2 uszkodzonych wpisów")
                .arg(path_)
                .arg(skipped);
  return true;
}

bool TNotifyQueue::Save(QString* error) {
  if (blocked_) {
    if (error) *error = QString::fromUtf8("plik kolejki nie został odczytany");
    return false;
  }
  QJsonObject root;
  root["format"] = kFormat;
  root["version"] = 1;
  root["running"] = running_;
  QJsonArray entries;
  for (const TQueueEntry& e : entries_) entries.append(EntryJson(e));
  root["entries"] = entries;
  QJsonObject alarms;
  // JSON keys are strings, and the widening to qint64 keeps a word with its top bit set positive:
  // 0xFFFFFFFF is stored as 4294967295.
  for (const auto& [address, word] : Alarms) alarms[QString::number(address)] = qint64(word);
  root["alarms"] = alarms;
  const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);

  QDir().mkpath(QFileInfo(path_).absolutePath());
  const QString temp = path_ + ".new";
  QFile file(temp);
  const auto fail = [&](const QString& why) {
    if (error) *error = why;
    file.close();
    QFile::remove(temp);
    return false;
  };
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return fail(file.errorString());
  // On the disk before it replaces the old file: a power cut leaves one of the two whole.
  if (file.write(bytes) != bytes.size() || !file.flush()) return fail(file.errorString());
  if (!SyncFile(file.handle())) return fail(QString::fromUtf8("zapis na dysk nie powiódł się"));
  file.close();
  // On POSIX std::rename replaces the target in one step, where QFile::rename would refuse because
  // path_ exists.
  if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path_).constData()) != 0)
    return fail(QString::fromUtf8("nie można zastąpić pliku"));
  SyncFolderOf(path_);
  return true;
}

QString TNotifyQueue::NewId() const {
  for (;;) {
    const QString id = QString("%1-%2")
                           .arg(QDateTime::currentMSecsSinceEpoch(), 0, 36)
                           .arg(QRandomGenerator::system()->generate64(), 0, 36);
    if (!Find(id)) return id;
  }
}

void TNotifyQueue::Add(int recipientId, const QString& label, const TNotifyEvent& event,
                       qint64 nowMs) {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->RecipientId != recipientId) continue;
    // An entry already tried takes no more events even if its times would allow it, so every retry
    // carries the same message under the same id.
    if (!Closed(*it, nowMs) && it->Attempts == 0) {
      it->Events.push_back(event);
      // A plain event moves the close on; once the burst holds an urgent one, the close can only
      // stay or come nearer. With 30 s and 600 s, opened at 0: a plain event at 20 s gives 50 s,
      // an alarm at 40 s gives min(50, 70) = 50 s, and a plain event at 45 s leaves it there.
      const bool urgent = std::any_of(it->Events.begin(), it->Events.end(), Urgent);
      it->CloseMs = urgent ? std::min(it->CloseMs, nowMs + burstMs_)
                           : std::min(nowMs + burstMs_, it->OpenedMs + burstMaxMs_);
      it->NextMs = it->CloseMs;
      return;
    }
    break;  // the recipient's newest is closed: a new burst begins
  }
  TQueueEntry e;
  e.Id = NewId();
  e.RecipientId = recipientId;
  e.Recipient = label;
  e.OpenedMs = nowMs;
  // With a burst time of 0 the entry counts as closed at once, so each event becomes its own
  // message.
  e.CloseMs = nowMs + burstMs_;
  e.NextMs = e.CloseMs;
  e.Events.push_back(event);
  entries_.push_back(std::move(e));
}

// Without the second test a clock set back would hold the burst open until the old time came round
// again. With burstMaxMs_ at 600000, a close 3600000 ms ahead counts as closed.
bool TNotifyQueue::Closed(const TQueueEntry& e, qint64 nowMs) const {
  return e.CloseMs <= nowMs || e.CloseMs - nowMs > burstMaxMs_;
}

bool TNotifyQueue::Waiting(const TQueueEntry& e, qint64 nowMs) const {
  return e.NextMs > nowMs && e.NextMs - nowMs <= maxPauseMs_;
}

std::vector<QString> TNotifyQueue::Due(qint64 nowMs) const {
  std::vector<QString> due;
  std::set<int> seen;
  for (const TQueueEntry& e : entries_) {
    // The recipient is marked as seen even when this entry is not due, so a message in its pause
    // holds back the later ones and the order is kept.
    if (!seen.insert(e.RecipientId).second) continue;  // behind the recipient's oldest
    if (Closed(e, nowMs) && !Waiting(e, nowMs)) due.push_back(e.Id);
  }
  return due;
}

const TQueueEntry* TNotifyQueue::Find(const QString& id) const {
  for (const TQueueEntry& e : entries_)
    if (e.Id == id) return &e;
  return nullptr;
}

void TNotifyQueue::Sent(const QString& id) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&id](const TQueueEntry& e) { return e.Id == id; }),
                 entries_.end());
}

void TNotifyQueue::Failed(const QString& id, qint64 nowMs, int firstPauseMs) {
  for (TQueueEntry& e : entries_) {
    if (e.Id != id) continue;
    ++e.Attempts;
    qint64 pause = std::max(1, firstPauseMs);
    // The doubling stops at the longest pause, so a high count cannot overflow. From 60000 with a
    // limit of 900000 the pauses are 60, 120, 240, 480 and then 900 s, where 960 is cut down.
    for (int i = 1; i < e.Attempts && pause < maxPauseMs_; ++i) pause *= 2;
    e.NextMs = nowMs + std::min<qint64>(pause, maxPauseMs_);
    return;
  }
}

std::vector<TQueueEntry> TNotifyQueue::Expired(qint64 nowMs, qint64 keepMs) {
  std::vector<TQueueEntry> gone;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (nowMs - it->OpenedMs > keepMs) {
      gone.push_back(std::move(*it));
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  return gone;
}

std::vector<TQueueEntry> TNotifyQueue::Orphans(const std::function<bool(int)>& exists) {
  std::vector<TQueueEntry> gone;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (!exists(it->RecipientId)) {
      gone.push_back(std::move(*it));
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  return gone;
}

void TNotifyQueue::RetryNow(qint64 nowMs) {
  for (TQueueEntry& e : entries_)
    if (e.Attempts > 0) e.NextMs = std::min(e.NextMs, nowMs);
}

void TNotifyQueue::CloseBursts(qint64 nowMs) {
  for (TQueueEntry& e : entries_) {
    if (e.CloseMs > nowMs) e.CloseMs = nowMs;
    // An entry that has failed keeps its pause, so closing bursts does not make it due.
    if (e.Attempts == 0) e.NextMs = std::min(e.NextMs, nowMs);
  }
}

qint64 TNotifyQueue::NextDue(qint64 nowMs) const {
  qint64 due = -1;
  std::set<int> seen;
  for (const TQueueEntry& e : entries_) {
    if (!seen.insert(e.RecipientId).second) continue;
    // An entry needs its burst closed and its pause over, hence the later of the two. Each counts
    // as nowMs once met, so the result is never in the past.
    qint64 at =
        std::max(Closed(e, nowMs) ? nowMs : e.CloseMs, Waiting(e, nowMs) ? e.NextMs : nowMs);
    due = due < 0 ? at : std::min(due, at);
  }
  return due;
}

}  // namespace scopera
