#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <vector>

#include "notify/notify_event.h"

namespace scopera {

// The texts of a message, written from its events when it is sent. Short, Polish, and each names
// the station: "KVR Scopera Hala-3: ALARM Wentylacja lakierni (adres 3): Alarm
// przeciwzamarzaniowy nagrzewnic, 02:14:07". Times show their date only when it is not `today`
// (a message that waited for its server).

constexpr int kSmsLength = 160;

// One event on one line.
QString EventLine(const TNotifyEvent& event, const QDate& today);
// The title: "KVR Scopera <station>: " and the event's line, or for several events their count
// and kinds ("KVR Scopera Hala-3: 40 zdarzeń: BRAK ODPOWIEDZI (40)").
QString MessageTitle(const QString& station, const std::vector<TNotifyEvent>& events,
                     const QDate& today);
// The e-mail's text: every event's line with its group, alarm word and full time, then the
// station.
QString MessageBody(const QString& station, const std::vector<TNotifyEvent>& events,
                    const QDate& today);
// The lines alone, one per event (the plain-text hook's body).
QString MessageLines(const std::vector<TNotifyEvent>& events, const QDate& today);
// One SMS: the title (and for several events their lines), Polish letters written without their
// marks, at most 160 characters; a longer text is cut and ends with "...".
QString SmsText(const QString& station, const std::vector<TNotifyEvent>& events,
                const QDate& today);
// What the hook posts: station, kind, device name and address, alarm names, the raw alarm word
// and the time in ISO 8601 with its offset, for the first event at the top and for every event in
// "events"; "title", "message" and "text" for receivers that show a text.
QJsonObject HookJson(const QString& station, const QString& id,
                     const std::vector<TNotifyEvent>& events, const QDate& today);

// The names of the alarms of a word, as the station shows them.
QStringList AlarmNameList(uint32_t word);
// Text a GSM modem sends as it is in text mode, whatever character set it was left in: the
// letters of the Latin alphabet without marks, digits, blanks and the punctuation the GSM
// alphabet shares with ASCII.
QString SmsCharacters(const QString& text);
// 1 zdarzenie, 2 zdarzenia, 5 zdarzeń.
QString PolishCount(int n, const char* one, const char* few, const char* many);

}  // namespace scopera
