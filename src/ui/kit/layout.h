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
// and below the front-most one of its kind. A stored place is fitted to the screens attached
// now: a window of its own is moved onto the screen it lies most on, title bar included, and
// its place is dropped when it lies on none or does not fit; a child window is brought back
// into reach inside the main window. True when a stored geometry (all four keys) was applied;
// the state is applied either way.
bool LoadLayout(TIniFile& cfg, QWidget* window);
// The window at its present size (no larger than the screen) in the middle of its screen.
void PlaceCentred(QWidget* window);
// Stores the state; the geometry only when the window is normal, so a window closed maximised
// reopens maximised and restores to its last normal geometry.
void SaveLayout(TIniFile& cfg, QWidget* window);
// The same with the state given instead of the window's own.
void SaveLayout(TIniFile& cfg, QWidget* window, Qt::WindowStates states);

// Stores the window's layout when it is asked to close.
void SaveLayoutOnClose(TIniFile& cfg, QWidget* window);

}  // namespace scopera
