#pragma once

#include <QString>
#include <Qt>

class QWidget;

namespace scopera {

class TIniFile;

// Window sizes, positions and states in Main.cfg, one section per kind of window named after
// its class (TFMain, TFDeviceList, TFSettings, TFMonitor, TFTable, TFCmdStack): Width, Height,
// Top, Left and State (0 normal, 1 minimised, 2 maximised). A child window of the main window
// is handled through its sub-window frame; its kind is the object name of its content.
QString LayoutSection(const QWidget* window);

// Applies the stored layout; a new window of a kind already open is placed 20 pixels right of
// and below the front-most one of its kind.
void LoadLayout(TIniFile& cfg, QWidget* window);
// Stores the state; the geometry only when the window is normal, so a window closed maximised
// reopens maximised and restores to its last normal geometry.
void SaveLayout(TIniFile& cfg, QWidget* window);
// The same with the state given instead of the window's own.
void SaveLayout(TIniFile& cfg, QWidget* window, Qt::WindowStates states);

// Stores the window's layout when it is asked to close.
void SaveLayoutOnClose(TIniFile& cfg, QWidget* window);

}  // namespace scopera
