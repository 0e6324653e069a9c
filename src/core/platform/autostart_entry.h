#pragma once

#include <QString>
#include <QStringList>

namespace scopera {

// "Uruchamiaj przy logowaniu": an entry in the user's XDG autostart folder ($XDG_CONFIG_HOME/
// autostart, else ~/.config/autostart) that starts the station hidden in the tray when the user
// logs in to the desktop. Only the entry's presence is the setting; it is kept nowhere else.
QString AutostartPath();  // .../autostart/pl.kvr.scopera.desktop
bool AutostartEnabled();

// Writes the entry (replacing one there) for `program` with "--tray". The settings of the
// environment that place the station (SCOPERA_HOME and the rest, when set) go with it, so that
// the login starts this station on this folder. False, with the reason, when it cannot be made.
bool WriteAutostart(const QString& program, QString* error = nullptr);
// Removes the entry; true when none is left.
bool RemoveAutostart(QString* error = nullptr);

// The entry's text, for the program and the environment settings ("NAME=value") given.
QString AutostartEntry(const QString& program, const QStringList& settings);
// One argument of an Exec key, quoted and escaped as the desktop entry format asks, so that a
// path with blanks, quotes or dollar signs stays one argument and runs nothing else. Empty for
// an argument the format cannot carry (a line break).
QString DesktopExecArgument(const QString& argument);
// The environment settings that place the station, as "NAME=value", for those that are set.
QStringList PlacementSettings();

}  // namespace scopera
