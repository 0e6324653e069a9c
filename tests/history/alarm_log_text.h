/*
 * Builds log text for tests: the two block builders join labels and values as Unicode and encode
 * the finished text to code page 1250, and PolishTime supplies the time that opens a block.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "platform/text_codec.h"

namespace scopera::testing {

// Alarm.log blocks as the station writes them (code page 1250, CR LF), with the time text given.
inline QByteArray AlarmBlock(const QString& when, const QString& user, const QString& device,
                             int address, bool connected, uint32_t code, int model = 23,
                             int version = 31) {
  // Numbers are written in decimal, so code 0x201 appears as 513; an empty user leaves its label
  // and tab with nothing after them.
  const QString text = when + "\r\n" +                                        //
                       "\tUżytkownik:\t" + user + "\r\n" +                    //
                       "\tRegulator:\t" + device + "\r\n" +                   //
                       "\tModel:\t\t" + QString::number(model) + "\r\n" +     //
                       "\tWersja:\t\t" + QString::number(version) + "\r\n" +  //
                       "\tAdres:\t\t" + QString::number(address) + "\r\n" +   //
                       "\tPodłączony:" + (connected ? "Tak" : "Nie") + "\r\n" + "\tKod alarmu:\t" +
                       QString::number(code) + "\r\n";
  return ToCp1250(text);
}

// Unlike in an alarm block, a title follows the time on the first line, a single tab precedes the
// address, and model 23 and version 31 are fixed.
inline QByteArray ResetBlock(const QString& when, const QString& user, const QString& device,
                             int address, uint32_t word, uint32_t code) {
  const QString text =
      when + " Ręczne wywołanie procedury resetu\r\n" + "\tUżytkownik:\t" + user + "\r\n" +
      "\tRegulator:\t" + device + "\r\n" + "\tModel:\t23\r\n\tWersja:\t31\r\n" + "\tAdres:\t" +
      QString::number(address) + "\r\n" + "\tZresetuj kod alarmu:\t" + QString::number(word) +
      "\r\n" + "\tKod resetu:\t" + QString::number(code) + "\r\n";
  return ToCp1250(text);
}

// "15.12.2026 14:00:05": the Polish short date and long time of 15 December 2026, 14:00 plus
// `seconds`.
inline QString PolishTime(int seconds) {
  // 100 gives 14:01:40. Hours don't wrap at midnight, so `seconds` must stay within 0 to 35999.
  return QString::asprintf("15.12.2026 %02d:%02d:%02d", 14 + seconds / 3600, seconds / 60 % 60,
                           seconds % 60);
}

}  // namespace scopera::testing
