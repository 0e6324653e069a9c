/*
 * Turns bit numbers, states and set value numbers into the Polish texts shown to the operator. A
 * text's position in its table is the number it stands for, so entries cannot be reordered or
 * removed without shifting the meaning of those after them. The lookups go through Pick, which
 * settles bounds and gaps in one place.
 */
#include "name_tables.h"

#include "platform/number_text.h"

namespace scopera {

namespace {
// N is deduced from the array, so the bound follows the table when it grows. A gap (nullptr) and
// an index out of range both give an empty string.
template <int N>
QString Pick(const char* const (&table)[N], int index) {
  if (index < 0 || index >= N || !table[index]) return QString();
  return QString::fromUtf8(table[index]);
}

// The four gaps hold bits 16 to 19, which keeps the start and stop delays at bits 21 and 22, the
// ones TKVRDevice::InStartStopDelay tests.
const char* const kProcessFlags[24] = {
    "Grzanie pierwotne",
    "Grzanie wtórne",
    "Chłodzenie",
    "II regulator pętla I",
    "II regulator pętla II",
    "Nawilżanie",
    "Odwilżanie",
    "Wymiennik",
    "Przepustnice regulacyjne",
    "Przepustnice odcinające",
    "Wentylator nawiewu",
    "Wentylator wyciągu",
    "FREE COOLING",
    "Wstępne grzanie",
    "Szybkie grzanie",
    "Szybkie chłodzenie",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "Testowanie pomp",
    "Opóźnienie przy starcie",
    "Opóźnienie przy wyłączeniu",
    "Ustawienie zaworu przed rozpoczęciem starowania",
};

const char* const kAlarms[kAlarmBits] = {
    "Alarm przeciwzamarzaniowy nagrzewnic",
    "Alarm silnika (termika)",
    "Brak sprężu wentylatora nawiewu",
    "Brak sprężu wentylatora wyciągu",
    "Alarm przeciwpożarowy",
    "Wysoka temperatura",
    "Alarm wymiennika",
    "Alarm przeciwzamarzaniowy agregatu",
    "Awaria pomp",
    "Zabrudzenie filtrów",
    "Błąd regulacji grzania",
    "Błąd regulacji chłodzenia",
    "Błąd regulacji -regulator 2, pętla 1",
    "Błąd regulacji -regulator 2, pętla 2",
    "Błąd regulacji nawilżania",
    "Błąd regulacji odwilżania",
    "Za niska temperatura wody",
};

// Indexed by the low three bits of RunState; the caller masks them out first, since with bit 7 set
// the whole byte lies beyond the table.
const char* const kOperatingStates[8] = {
    "Układ wyłączony przez operatora",
    "Układ w trybie ECO",
    "Układ wyłączony przez zegar",
    nullptr,
    nullptr,
    "Układ włączony",
    nullptr,
    nullptr,
};

const char* const kGears[5] = {"Regulator", "I bieg", "II bieg", "III bieg", "IV bieg"};
const char* const kModes[3] = {"Regulator", "Auto", "Ręczny"};
}  // namespace

// Models are matched one by one, not by range; an unlisted number, including the -1 a device
// starts with, is Unknown.
TModelFamily ModelFamily(int model) {
  switch (model) {
    case 11: case 12: case 13:
    case 21: case 22: case 23: case 24:
    case 32: case 34:
    case 240: case 250:
      return TModelFamily::KVR;
    case 110: case 120: case 130:
      return TModelFamily::TQ;
    default:
      return TModelFamily::Unknown;
  }
}

QString ProcessFlagName(int bit) { return Pick(kProcessFlags, bit); }
QString AlarmName(int bit) { return Pick(kAlarms, bit); }
QString OperatingStateName(int state) { return Pick(kOperatingStates, state); }
QString GearName(int gear) { return Pick(kGears, gear); }
QString ModeName(int mode) { return Pick(kModes, mode); }

QString BValueText(int tenths) {
  // The limits are in tenths: 705 and -255 are still shown as numbers, 706 and -256 as words.
  if (tenths >= 706) return "WYSOKI";
  if (tenths < -255) return "NISKI";
  return TenthsText(tenths);
}

}  // namespace scopera
