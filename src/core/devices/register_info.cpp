/*
 * Names and units go to the profile and to memory together, and a caption falls back to the bare
 * key while its text is empty.
 */
#include "register_info.h"

#include "device.h"
#include "platform/ini_file.h"

namespace scopera {

TRegBase::TRegBase(TKVRDevice* device, QString name) : Device(device), Name(std::move(name)) {}

// With no device or no profile nothing is stored, and the setters change only the text in memory.
void TRegBase::WriteProfile(const QString& key, const QString& text) {
  if (Device && Device->Profile) Device->Profile->WriteString(Name, key, text);
}

void TRegBase::SetShort(const QString& text) {
  WriteProfile("Short", text);
  Short = text;
}

void TRegBase::SetUser(const QString& text) {
  WriteProfile("User", text);
  User = text;
}

QString TRegBase::LongCaption() const { return User.isEmpty() ? Name : Name + " - " + User; }

QString TRegBase::ShortCaption() const { return Short.isEmpty() ? Name : Name + " - " + Short; }

void TRegInfo::SetUnit(const QString& text) {
  WriteProfile("Unit", text);
  Unit = text;
}

}  // namespace scopera
