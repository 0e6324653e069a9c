#pragma once

#include <QString>
#include <map>
#include <vector>

namespace scopera {

class TController;
class TKVRDevice;

// tree.dtf: the device tree in an INI file, one section per node, named by the node's position
// in a depth-first walk of the whole tree ("0", "1", ... without gaps). Every node has Parent
// (the parent's section, -1 at the top), Name and Level; a device also has Address (its
// presence is what makes a device), Enabled, DeviceID, Version and the seven register counts.
// MonFile, the sample file, is read when present but never written.
struct TTreeEntry {
  int Section = 0;
  int ParentSection = -1;  // as the file names it; it may name nothing usable
  QString Name;
  bool IsDevice = false;
  int Address = 0;
  int Model = -1;  // DeviceID
  int Version = -1;
  int InB = 0, InX = 0, InE = 0, OutY = 0, OutQ = 0, OutD = 0, OutP = 0;
  QString MonFile;  // empty: the default file of the address
};

// Every node of the file in section order, up to the first missing section. Values that are no
// numbers read as their defaults. A missing file gives none.
std::vector<TTreeEntry> ReadTreeFile(const QString& path);

// The groups above each device of the entries, from the top ("Hala/Piętro 1"), by address: the
// paths the desktop's tree shows. A parent that names no section, or a loop of parents, ends a
// path.
std::map<int, QString> TreeGroupPaths(const std::vector<TTreeEntry>& entries);

// The device of a tree entry on the controller: its numbers from the file, its sample file
// opened and its identification queued. An address named by two sections would make two devices
// writing one sample file: an address the controller already has is refused (nullptr) with a
// line in the controller log naming the file `path` and the section.
TKVRDevice* AddTreeDevice(TController& controller, const TTreeEntry& entry, const QString& path);

}  // namespace scopera
