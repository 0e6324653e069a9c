#include "integrity/event_history.h"

#include <QFile>
#include <QFileInfo>

#include "platform/b64.h"
#include "platform/operator_prompts.h"
#include "platform/program_folder.h"
#include "platform/registry_store.h"
#include "platform/time_stamp.h"

namespace scopera {

namespace {
const QString kHistoryKey = "SOFTWARE\\QMRB\\FC";
}  // namespace

QString EventHistoryPath() { return SystemDir() + "XqRes.dll"; }

bool RecordEvent(const QString& text) {
  const QString data = B64(text);
  const QByteArray line = (B64(TimeStampText(Now())) + '@' + data).toLatin1() + "\r\n";
  QFile file(EventHistoryPath());
  bool written = file.open(QIODevice::WriteOnly | QIODevice::Append);
  written = written && file.write(line) == line.size() && file.flush();
  file.close();
  // The key is the copy that survives a deleted file, so it is written even when the file
  // could not be. Its value name is a time stamp of its own: two events in one millisecond
  // share it and the later one wins.
  TRegistryStore store;
  store.WriteString(kHistoryKey, B64(TimeStampText(Now())), data);
  return written;
}

bool TFirstRun::Check() {
  if (answer_ != kNotAsked) return answer_ == kYes;
  answer_ = kNo;
  TRegistryStore store;
  const QString path = EventHistoryPath();
  if (QFileInfo::exists(path) || store.KeyExists(kHistoryKey)) return false;
  // Either copy found on the next start means this computer has run the station before.
  store.CreateKey(kHistoryKey);
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.close();
  answer_ = kYes;
  return true;
}

void ClearEventHistory(TOperatorPrompts& prompts) {
  QFile file(EventHistoryPath());
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.close();
  TRegistryStore().DeleteKey(kHistoryKey);
  prompts.ShowWarning(QStringLiteral("Historia została wyczyszczona"));
}

QStringList ReadEventHistory() {
  QStringList lines;
  QFile file(EventHistoryPath());
  if (!file.exists()) {
    const TRegistryStore store;
    if (!store.KeyExists(kHistoryKey)) return lines;
    lines.append(QStringLiteral("Plik historii został usunięty!"));
    for (const QString& name : store.ValueNames(kHistoryKey))
      lines.append(FromB64(name) + '\t' + FromB64(store.ReadString(kHistoryKey, name)));
    return lines;
  }
  if (!file.open(QIODevice::ReadOnly)) return lines;
  QList<QByteArray> raw = file.readAll().split('\n');
  if (!raw.isEmpty() && raw.last().isEmpty()) raw.removeLast();  // after the last line end
  for (QByteArray& line : raw) {
    if (line.endsWith('\r')) line.chop(1);
    const int at = line.indexOf('@');
    if (at < 0) {
      lines.append(QStringLiteral("Uszkodzone dane!"));
      continue;
    }
    // Latin-1 keeps every byte of a damaged line, so the decoder skips it as outside the
    // alphabet instead of seeing a replacement character.
    lines.append(FromB64(QString::fromLatin1(line.left(at))) + '\t' +
                 FromB64(QString::fromLatin1(line.mid(at + 1))));
  }
  return lines;
}

}  // namespace scopera
