/*
 * Turns the station's tree file into devices in two separate steps: the sections are first read
 * into plain entries, and each device entry can then be put on a controller. Group paths are
 * worked out from the entries alone, without a controller. Entries must stay in the order they
 * were read, because a parent's section number is used directly as its index in the vector.
 */
#include "tree_file.h"

#include <QFileInfo>
#include <QStringList>

#include "devices/device.h"
#include "link/controller.h"
#include "platform/ini_file.h"

namespace scopera {

std::vector<TTreeEntry> ReadTreeFile(const QString& path) {
  std::vector<TTreeEntry> entries;
  if (!QFileInfo::exists(path)) return entries;
  const TIniFile file(path);
  for (int n = 0;; ++n) {
    const QString section = QString::number(n);
    // Stopping at the first gap keeps every entry's index equal to its Section.
    if (!file.SectionExists(section)) break;
    const auto number = [&](const char* key, int fallback) {
      return file.ReadInteger(section, key, fallback);
    };
    TTreeEntry entry;
    entry.Section = n;
    entry.ParentSection = number("Parent", -1);
    entry.Name = file.ReadString(section, "Name", "Dev" + section);
    entry.IsDevice = file.ValueExists(section, "Address");
    if (entry.IsDevice) {
      entry.Address = number("Address", 0);
      entry.Model = number("DeviceID", -1);
      entry.Version = number("Version", -1);
      entry.InB = number("InB", 0);
      entry.InX = number("InX", 0);
      entry.InE = number("InE", 0);
      entry.OutY = number("OutY", 0);
      entry.OutQ = number("OutQ", 0);
      entry.OutD = number("OutD", 0);
      entry.OutP = number("OutP", 0);
      entry.MonFile = file.ReadString(section, "MonFile", QString());
    }
    entries.push_back(entry);
  }
  return entries;
}

std::map<int, QString> TreeGroupPaths(const std::vector<TTreeEntry>& entries) {
  std::map<int, QString> paths;
  const int count = int(entries.size());
  for (const TTreeEntry& entry : entries) {
    if (!entry.IsDevice) continue;
    QStringList names;
    int parent = entry.ParentSection;
    // Walks up from the device, putting each group in front: parent 1 "Piętro 1", whose parent 0
    // "Hala" has parent -1, gives "Hala/Piętro 1". The step limit is what ends a loop of parents,
    // after at most `count` names.
    for (int steps = 0; parent >= 0 && parent < count && steps < count; ++steps) {
      names.prepend(entries[parent].Name);
      parent = entries[parent].ParentSection;
    }
    // A device at the top level gets an empty path, not a missing key.
    paths[entry.Address] = names.join('/');
  }
  return paths;
}

// Counts beyond what a sample holds are cut by the device.
TKVRDevice* AddTreeDevice(TController& controller, const TTreeEntry& entry, const QString& path) {
  // Checked before anything is added, so the device of the earlier section keeps its numbers and
  // sample file.
  if (controller.FindDevice(entry.Address)) {
    controller.LogError(QString("%1: section [%2] names address %3 again; skipped")
                            .arg(path)
                            .arg(entry.Section)
                            .arg(entry.Address));
    return nullptr;
  }
  TKVRDevice* device = controller.AddDevice(entry.Address);
  device->Version = entry.Version;
  device->SetRegisterCounts(entry.InB, entry.InX, entry.InE, entry.OutY, entry.OutQ, entry.OutD,
                            entry.OutP);
  device->SetModel(entry.Model);
  // An empty MonFile names no file at all; the default one is taken instead.
  const QString sampleFile = entry.MonFile.isEmpty() ? controller.SampleFolder + "device_" +
                                                           QString::number(entry.Address) + ".irm"
                                                     : entry.MonFile;
  device->OpenSampleFile(sampleFile);
  controller.QueueIdentify(entry.Address);
  return device;
}

}  // namespace scopera
