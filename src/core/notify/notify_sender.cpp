/*
 * Takes deliveries into a queue and sends them by mail, SMS or hook, logging each outcome. One
 * single-shot timer drives it: Pump drops orphaned and expired entries and tries what is due
 * through Attempt, then Schedule sets the timer for the queue's next due time. Begin or Apply has
 * to run before any sending, since Apply builds the channels that Attempt uses. The failing flags
 * and set make Problem speak up when trouble starts, not on each repeat. Finish makes a last pass
 * within a time limit and leaves the timer stopped.
 */
#include "notify/notify_sender.h"

#include <QDateTime>
#include <algorithm>
#include <climits>

#include "notify/hook_channel.h"
#include "notify/mail_channel.h"
#include "notify/notify_text.h"
#include "notify/sms_channel.h"

namespace scopera {

namespace {
qint64 WallMs() {
  return QDateTime::currentMSecsSinceEpoch();
}

QString AnswerText(const TSendResult& r) {
  if (r.Answer.isEmpty()) return r.Plain;
  return r.Plain.isEmpty() ? r.Answer : r.Plain + " [" + r.Answer + "]";
}

// Rounds up to whole seconds below a minute and to the nearest minute from there: 1500 ms gives 2
// s, 90000 ms gives 2 min.
QString Seconds(qint64 ms) {
  return ms >= 60000 ? QString("%1 min").arg((ms + 30000) / 60000)
                     : QString("%1 s").arg((ms + 999) / 1000);
}
}  // namespace

TNotifySender::TNotifySender(QString queuePath, QString logPath)
    : queue_(std::move(queuePath)), log_(std::move(logPath)) {
  // A child, so that it moves to the sender's thread with it.
  timer_.setParent(this);
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &TNotifySender::Pump);
}

TNotifySender::~TNotifySender() = default;

void TNotifySender::Apply(const TNotifySettings& settings, const QString& modemDevice) {
  // Both comparisons need the old settings_, so they come before it is overwritten.
  const bool modemChanged = !(settings.Modem == settings_.Modem) || modemDevice != modemDevice_;
  const bool mailChanged =
      !(settings.Smtp == settings_.Smtp) || settings.CaFile != settings_.CaFile;
  settings_ = settings;
  modemDevice_ = modemDevice;
  queue_.SetTimes(settings_.BurstMs, settings_.BurstMaxMs, settings_.RetryMaxMs);
  // The modem's channel remembers a PIN the card refused: it is made anew only with new modem
  // settings.
  if (mailChanged || !mail_)
    mail_ = std::make_unique<TMailChannel>(settings_.Smtp, settings_.CaFile);
  if (modemChanged || !sms_) sms_ = std::make_unique<TSmsChannel>(settings_.Modem, modemDevice_);
  hook_ = std::make_unique<THookChannel>(settings_.CaFile);
  if (finishing_) return;
  // New settings may mend what failed: what waits is tried at once.
  queue_.RetryNow(WallMs());
  Schedule();
}

void TNotifySender::Begin(const TNotifySettings& settings, const QString& modemDevice) {
  Apply(settings, modemDevice);
  QString note;
  // Load comes after Apply, whose RetryNow therefore did not reach these entries; the call below
  // does.
  queue_.Load(&note);
  if (!note.isEmpty()) emit Problem(note);
  uncleanEnd_ = queue_.UncleanEnd();
  // What failed before the restart is tried again at once: the restart may have been the cure.
  queue_.RetryNow(WallMs());
  queue_.SetRunning(true);
  // Saved at once, so that a crash from here on is found as "running" at the next Load.
  Save();
  Schedule();
}

void TNotifySender::Take(const std::vector<TDelivery>& deliveries) {
  if (finishing_ && stop_) return;
  const qint64 now = WallMs();
  bool start = false;
  for (const TDelivery& d : deliveries) {
    const TNotifyRecipient* r = settings_.Recipient(d.RecipientId);
    if (!r) continue;
    TNotifyEvent event = d.Event;
    if (event.Kind == TNotifyKind::StationStart && uncleanEnd_) {
      event.Detail = QString::fromUtf8(
          "poprzednio stacja nie zakończyła pracy poprawnie: awaria "
          "albo zanik zasilania");
      start = true;
    }
    queue_.Add(r->Id, r->Label(), event, now);
  }
  // Cleared after the loop so that every recipient's start event carries the note; if none was
  // queued, the flag waits for a later one.
  if (start) uncleanEnd_ = false;
  Save();
  if (settings_.BurstMs <= 0 || finishing_)
    Pump();
  else
    Schedule();
}

void TNotifySender::NoteAlarm(int address, uint32_t word) {
  // count comes first because operator[] would insert a 0, and a first word of 0 would then never
  // be saved. An unchanged word costs no disk write.
  if (queue_.Alarms.count(address) && queue_.Alarms[address] == word) return;
  queue_.Alarms[address] = word;
  Save();
}

void TNotifySender::Finish(int limitMs) {
  finishing_ = true;
  finishBy_ = WallMs() + limitMs;
  queue_.CloseBursts(WallMs());
  queue_.SetRunning(false);
  // Before the sending: if the process is ended during Pump, the file already holds the messages
  // and no longer says "running".
  Save();
  Pump();
  // Schedule does nothing while finishing, so a timer set earlier would still fire.
  timer_.stop();
  emit Finished();
}

QString TNotifySender::Summary(const TQueueEntry& entry) const {
  const QString title = MessageTitle(settings_.StationName(), entry.Events, QDate::currentDate());
  const int head = title.indexOf(": ");
  return head >= 0 ? title.mid(head + 2) : title;
}

void TNotifySender::Drop(const std::vector<TQueueEntry>& entries, const QString& why) {
  for (const TQueueEntry& e : entries) {
    Log(e.Recipient, Summary(e), why,
        e.Attempts > 0 ? QString::fromUtf8("prób: %1").arg(e.Attempts) : QString());
    emit Problem(QString::fromUtf8("Powiadomienie do %1 porzucone (%2): %3")
                     .arg(e.Recipient, why, Summary(e)));
  }
}

void TNotifySender::Pump() {
  if (finishing_ && stop_) return;
  Drop(queue_.Orphans([this](int id) { return settings_.Recipient(id) != nullptr; }),
       QString::fromUtf8("porzucone: odbiorcy nie ma już w ustawieniach"));
  const std::vector<TQueueEntry> expired = queue_.Expired(WallMs(), settings_.KeepMs);
  Drop(expired, QString::fromUtf8("porzucone: nie wysłane przez %1 h")
                    .arg(settings_.KeepMs / 3600000.0, 0, 'g', 3));
  Save();
  // Due gives at most one id per recipient, and ids stay usable while Attempt erases entries. The
  // finish limit is checked between attempts and does not cut one short.
  for (const QString& id : queue_.Due(WallMs())) {
    if (stop_ || (finishing_ && WallMs() > finishBy_)) break;
    Attempt(id);
  }
  Schedule();
}

TNotifyChannel& TNotifySender::Channel(TChannelKind kind) {
  switch (kind) {
    case TChannelKind::Sms:
      return *sms_;
    case TChannelKind::Hook:
      return *hook_;
    case TChannelKind::Mail:
      break;
  }
  return *mail_;
}

void TNotifySender::Attempt(const QString& id) {
  const TQueueEntry* found = queue_.Find(id);
  if (!found) return;
  // A copy, because Sent erases the entry that found points to, and its attempt count is read
  // after that.
  const TQueueEntry entry = *found;
  const TNotifyRecipient* r = settings_.Recipient(entry.RecipientId);
  if (!r) return;
  const TNotifyRecipient recipient = *r;
  TOutgoing out;
  out.Id = entry.Id;
  out.Station = settings_.StationName();
  out.Events = entry.Events;
  out.Today = QDate::currentDate();
  const TSendResult result = Channel(recipient.Channel).Send(recipient, out, stop_);
  const QString summary = Summary(entry);
  if (result.Ok) {
    // Taken out and saved before the log and the signals, so that a crash in between does not send
    // it again.
    queue_.Sent(id);
    Save();
    ++sent_;
    const QString done = entry.Attempts > 0
                             ? QString::fromUtf8("wysłane (próba %1)").arg(entry.Attempts + 1)
                             : QString::fromUtf8("wysłane");
    Log(recipient.Label(), summary, done, AnswerText(result));
    if (failing_.erase(recipient.Id))
      emit Problem(QString::fromUtf8("Powiadomienia do %1 znów wychodzą").arg(recipient.Label()));
    emit Attempted(true);
    return;
  }
  const qint64 now = WallMs();
  queue_.Failed(id, now, settings_.RetryFirstMs);
  Save();
  const TQueueEntry* after = queue_.Find(id);
  const QString retry =
      after ? QString::fromUtf8("błąd, ponowienie za %1").arg(Seconds(after->NextMs - now))
            : QString::fromUtf8("błąd");
  Log(recipient.Label(), summary, retry, AnswerText(result));
  // insert reports true only for a recipient not yet marked, so the problem is told once until a
  // success clears the mark.
  if (failing_.insert(recipient.Id).second)
    emit Problem(QString::fromUtf8("Powiadomienie do %1 nie wysłane: %2; ponawiane do %3 h")
                     .arg(recipient.Label(), AnswerText(result))
                     .arg(settings_.KeepMs / 3600000.0, 0, 'g', 3));
  emit Attempted(false);
}

void TNotifySender::Log(const QString& recipient, const QString& event, const QString& result,
                        const QString& answer) {
  const bool written = log_.Append(recipient, event, result, answer);
  if (!written && !logFailing_)
    emit Problem(QString::fromUtf8("Nie można zapisać dziennika powiadomień %1: %2")
                     .arg(log_.Path(), log_.Error()));
  logFailing_ = !written;
}

void TNotifySender::Save() {
  QString error;
  const bool saved = queue_.Save(&error);
  if (!saved && !saveFailing_)
    emit Problem(QString::fromUtf8("Nie można zapisać kolejki powiadomień %1: %2")
                     .arg(queue_.Path(), error));
  saveFailing_ = !saved;
  queueSize_ = queue_.Size();
}

void TNotifySender::Schedule() {
  if (finishing_) return;
  const qint64 now = WallMs();
  const qint64 due = queue_.NextDue(now);
  if (due < 0) {
    timer_.stop();
    return;
  }
  // A due time beyond INT_MAX ms, about 24.8 days, makes the timer fire early; Pump then finds
  // nothing due and sets it again.
  timer_.start(int(std::clamp<qint64>(due - now, 0, INT_MAX)));
}

}  // namespace scopera
