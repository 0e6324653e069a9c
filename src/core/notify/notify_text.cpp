/*
 * Words notification events in Polish for e-mail, SMS and web hooks. Each event becomes one line
 * in EventLine, and the title, the mail body, the SMS and the JSON are all put together from such
 * lines, so a change of wording there shows in each of them. The functions keep no state and do
 * not ask the clock: the caller passes the current day, which decides whether a time is shown with
 * its date. Alarm texts compare the event's present alarm word with the previous one, bit by bit.
 */
#include "notify/notify_text.h"

#include <QJsonArray>
#include <map>

#include "devices/name_tables.h"

namespace scopera {

namespace {

QString KindWord(TNotifyKind kind) {
  switch (kind) {
    case TNotifyKind::Alarm:
      return "ALARM";
    case TNotifyKind::AlarmCleared:
      return "KONIEC ALARMU";
    case TNotifyKind::DeviceSilent:
      return "BRAK ODPOWIEDZI";
    case TNotifyKind::DeviceBack:
      return QString::fromUtf8("ZNÓW ODPOWIADA");
    case TNotifyKind::LinkDown:
      return QString::fromUtf8("BRAK ŁĄCZA");
    case TNotifyKind::LinkUp:
      return QString::fromUtf8("ŁĄCZE PRZYWRÓCONE");
    case TNotifyKind::StationStart:
      return "START";
    case TNotifyKind::StationStop:
      return "STOP";
    case TNotifyKind::Test:
      break;
  }
  return "TEST";
}

// The date appears only when the event is not from the given day, as when a message waited past
// midnight. An invalid time gives an empty text.
QString Clock(const QDateTime& time, const QDate& today) {
  if (!time.isValid()) return QString();
  return time.date() == today ? time.toString("HH:mm:ss") : time.toString("dd.MM.yyyy HH:mm:ss");
}

// A clock set back between the two times would give a negative span, so that counts as 0. The rest
// is cut, not rounded: 3599 s gives "59 min", 7500 s gives "2 h 5 min". Hours run on past 24.
QString Duration(const QDateTime& from, const QDateTime& to) {
  const qint64 s = std::max<qint64>(0, from.secsTo(to));
  if (s < 60) return QString("%1 s").arg(s);
  if (s < 3600) return QString("%1 min").arg(s / 60);
  return QString("%1 h %2 min").arg(s / 3600).arg(s / 60 % 60);
}

QString DeviceText(const TNotifyEvent& e) {
  return QString("%1 (adres %2)").arg(e.Device).arg(e.Address);
}

// The fixed offset keeps the wall-clock time but makes "t" print the offset, such as UTC+02:00,
// rather than the name of a zone.
QString FullTime(const QDateTime& time) {
  return time.toOffsetFromUtc(time.offsetFromUtc()).toString("yyyy-MM-dd HH:mm:ss t");
}

QString IsoTime(const QDateTime& time) {
  if (!time.isValid()) return QString();
  // Qt writes a local time in ISO form without its offset; after this conversion the offset is
  // part of the text, so a receiver in another zone reads it correctly.
  return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

QJsonArray NamesArray(uint32_t word) {
  QJsonArray names;
  for (const QString& name : AlarmNameList(word)) names.append(name);
  return names;
}

QJsonObject EventJson(const TNotifyEvent& e, const QDate& today) {
  QJsonObject o;
  o["kind"] = KindCode(e.Kind);
  o["time"] = IsoTime(e.Time);
  o["text"] = EventLine(e, today);
  if (IsDeviceKind(e.Kind)) {
    o["device"] = e.Device;
    o["address"] = e.Address;
    o["group"] = e.Group;
    // The word is unsigned 32-bit: with bit 31 set it no longer fits an int, so it goes out as a
    // 64-bit number.
    o["alarm"] = qint64(e.AlarmWord);
    o["alarms"] = NamesArray(e.AlarmWord);
    if (e.Kind == TNotifyKind::Alarm || e.Kind == TNotifyKind::AlarmCleared) {
      // Bits set now but not before are raised, bits set before but not now are cleared. With the
      // word 6 and the previous 3, bit 2 is raised and bit 0 cleared, while bit 1 stays and shows
      // only under "alarms".
      o["raised"] = NamesArray(e.AlarmWord & ~e.Previous);
      o["cleared"] = NamesArray(e.Previous & ~e.AlarmWord);
    }
  }
  // These three keys are left out when there is nothing to tell, so a receiver must cope with
  // their absence.
  if (e.Since.isValid()) o["since"] = IsoTime(e.Since);
  if (e.Changes > 0) o["changes"] = e.Changes;
  if (!e.Detail.isEmpty()) o["detail"] = e.Detail;
  return o;
}

}  // namespace

// Names come from the lowest bit up. A bit without a name is still reported by its number from 0,
// as "Alarm 9", so no set bit goes missing; a zero word gives an empty list.
QStringList AlarmNameList(uint32_t word) {
  QStringList names;
  for (int bit = 0; bit < 32; ++bit) {
    if (!(word >> bit & 1)) continue;
    const QString name = AlarmName(bit);
    names << (name.isEmpty() ? QString("Alarm %1").arg(bit) : name);
  }
  return names;
}

// Polish takes the "few" form for numbers ending in 2, 3 or 4, except 12 to 14: 3 and 22 take it,
// while 0, 12, 21 and 112 take "many". The form "one" is for 1 alone.
QString PolishCount(int n, const char* one, const char* few, const char* many) {
  const int tens = n % 100, units = n % 10;
  const char* word = n == 1                                                      ? one
                     : (units >= 2 && units <= 4 && !(tens >= 12 && tens <= 14)) ? few
                                                                                 : many;
  return QString("%1 %2").arg(n).arg(QString::fromUtf8(word));
}

QString EventLine(const TNotifyEvent& e, const QDate& today) {
  QString line = KindWord(e.Kind);
  const QString at = Clock(e.Time, today);
  switch (e.Kind) {
    case TNotifyKind::Alarm: {
      // Lists every alarm now present, not just the new ones; those that ended since the previous
      // word follow in brackets.
      line += " " + DeviceText(e) + ": " + AlarmNameList(e.AlarmWord).join(", ");
      const uint32_t gone = e.Previous & ~e.AlarmWord;
      if (gone) line += QString::fromUtf8(" (ustąpiło: %1)").arg(AlarmNameList(gone).join(", "));
      line += ", " + at;
      break;
    }
    case TNotifyKind::AlarmCleared:
      line += " " + DeviceText(e);
      // The names come from the previous word, since the alarms that ended are no longer in the
      // present one.
      if (e.Previous) line += ": " + AlarmNameList(e.Previous).join(", ");
      line += ", " + at;
      break;
    case TNotifyKind::DeviceSilent:
      // The start of the silence when it is known, otherwise the time of the event itself.
      line += " " + DeviceText(e) + " od " + Clock(e.Since.isValid() ? e.Since : e.Time, today);
      break;
    case TNotifyKind::DeviceBack:
      line += " " + DeviceText(e) + ", " + at;
      if (e.Since.isValid())
        line += QString::fromUtf8(" (nie odpowiadał %1)").arg(Duration(e.Since, e.Time));
      break;
    case TNotifyKind::LinkDown:
      line += " z regulatorami";
      if (!e.Detail.isEmpty()) line += " (" + e.Detail + ")";
      line += " od " + Clock(e.Since.isValid() ? e.Since : e.Time, today);
      break;
    case TNotifyKind::LinkUp:
      if (!e.Detail.isEmpty()) line += " (" + e.Detail + ")";
      line += ", " + at;
      if (e.Since.isValid()) line += QString(" (przerwa %1)").arg(Duration(e.Since, e.Time));
      break;
    case TNotifyKind::StationStart:
    case TNotifyKind::StationStop:
      line += " stacji, " + at;
      if (!e.Detail.isEmpty()) line += " (" + e.Detail + ")";
      break;
    case TNotifyKind::Test:
      line += QString::fromUtf8(" powiadomień, ") + at;
      break;
  }
  // Stands after the switch so that it can follow any kind of event.
  if (e.Changes > 0)
    line += QString::fromUtf8(" (zmian od poprzedniej wiadomości: %1)").arg(e.Changes);
  return line;
}

// A single event gives its whole line. More are counted by kind: two alarms and a lost link give
// "3 zdarzenia: ALARM (2), BRAK ŁĄCZA (1)" after the station's name.
QString MessageTitle(const QString& station, const std::vector<TNotifyEvent>& events,
                     const QDate& today) {
  const QString head = "KVR Scopera " + station + ": ";
  if (events.size() == 1) return head + EventLine(events.front(), today);
  // Kinds in the order they first came.
  std::vector<std::pair<TNotifyKind, int>> kinds;
  for (const TNotifyEvent& e : events) {
    auto it =
        std::find_if(kinds.begin(), kinds.end(), [&e](const auto& k) { return k.first == e.Kind; });
    if (it == kinds.end())
      kinds.emplace_back(e.Kind, 1);
    else
      ++it->second;
  }
  QStringList parts;
  for (const auto& [kind, count] : kinds)
    parts << QString("%1 (%2)").arg(KindWord(kind)).arg(count);
  return head + PolishCount(int(events.size()), "zdarzenie", "zdarzenia", "zdarzeń") + ": " +
         parts.join(", ");
}

QString MessageLines(const std::vector<TNotifyEvent>& events, const QDate& today) {
  QStringList lines;
  for (const TNotifyEvent& e : events) lines << EventLine(e, today);
  return lines.join('\n');
}

QString MessageBody(const QString& station, const std::vector<TNotifyEvent>& events,
                    const QDate& today) {
  QString body;
  for (const TNotifyEvent& e : events) {
    body += EventLine(e, today) + "\n";
    QStringList details;
    if (IsDeviceKind(e.Kind)) {
      details << "grupa: " + (e.Group.isEmpty() ? QString::fromUtf8("—") : e.Group);
      // Either word is enough, so an ended alarm, with a present word of 0, still gets its code
      // line. The word 5 shows as "5 (0x00000005)".
      if (e.AlarmWord || e.Previous)
        details << QString("kod alarmu: %1 (0x%2)")
                       .arg(e.AlarmWord)
                       .arg(e.AlarmWord, 8, 16, QChar('0'));
    }
    details << "czas: " + FullTime(e.Time);
    body += "    " + details.join("; ") + "\n";
  }
  // The blank after the two dashes belongs there: mail programs know the line "-- " as the start
  // of a signature.
  body += "\n-- \nKVR Scopera " + station + "\n";
  return body;
}

QString SmsCharacters(const QString& text) {
  // Looked up before the ASCII test, because "@", "$", "[" and others here are ASCII and would
  // pass it, though in the GSM alphabet they have other codes or take two places. "ł" is listed
  // since Unicode does not decompose it into "l" and a mark.
  static const std::map<char16_t, const char*> kReplace = {
      {u'ł', "l"},  {u'Ł', "L"},   {u'–', "-"},    {u'—', "-"},   {u'„', "\""}, {u'”', "\""},
      {u'“', "\""}, {u'…', "..."}, {u'@', "(at)"}, {u'$', "USD"}, {u'_', "-"},  {u'[', "("},
      {u']', ")"},  {u'{', "("},   {u'}', ")"},    {u'\\', "/"},  {u'^', ""},   {u'~', "-"},
      {u'|', "/"},  {u'`', "'"},   {u'°', "st."},  {u'\n', "; "}, {u'\r', ""},  {u'\t', " "}};
  QString out;
  for (const QChar c : text) {
    auto it = kReplace.find(c.unicode());
    if (it != kReplace.end()) {
      out += QString::fromUtf8(it->second);
      continue;
    }
    // ą ć ę ń ó ś ź ż and their like lose their marks.
    const QString plain = QString(c).normalized(QString::NormalizationForm_D);
    // Decomposition puts the base letter first and its marks after it, so the first character of
    // "ą" is "a".
    const QChar base = plain.isEmpty() ? c : plain.at(0);
    // What is left without an ASCII base becomes "?". The loop goes by UTF-16 units, so an emoji
    // outside the basic plane gives two.
    out += base.unicode() >= 0x20 && base.unicode() < 0x7F ? base : QChar('?');
  }
  return out;
}

QString SmsText(const QString& station, const std::vector<TNotifyEvent>& events,
                const QDate& today) {
  QString text = MessageTitle(station, events, today);
  if (events.size() > 1) {
    QStringList lines;
    for (const TNotifyEvent& e : events) lines << EventLine(e, today);
    text += " - " + lines.join("; ");
  }
  // Converting can lengthen the text, "@" into "(at)", so it has to come before the length is
  // measured.
  text = SmsCharacters(text);
  // Three places are kept for the dots, so a cut text is exactly kSmsLength long. The title stands
  // first, and the cut takes from the end.
  if (text.size() > kSmsLength) text = text.left(kSmsLength - 3) + "...";
  return text;
}

QJsonObject HookJson(const QString& station, const QString& id,
                     const std::vector<TNotifyEvent>& events, const QDate& today) {
  QJsonObject o;
  QJsonArray list;
  for (const TNotifyEvent& e : events) list.append(EventJson(e, today));
  // The first event's fields are repeated at the top level for receivers that do not read the
  // list. The assignment replaces the whole object, so it must come before the other keys are set.
  if (!events.empty()) o = EventJson(events.front(), today);
  o.remove("text");
  o["station"] = station;
  o["id"] = id;
  o["count"] = int(events.size());
  o["events"] = list;
  const QString title = MessageTitle(station, events, today);
  const QString lines = MessageLines(events, today);
  o["title"] = title;
  o["message"] = lines;
  // For a single event the title already holds its line, so the lines are added only when there
  // are more. "message" has them in either case.
  o["text"] = title + (events.size() > 1 ? "\n" + lines : QString());
  return o;
}

}  // namespace scopera
