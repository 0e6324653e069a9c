// tree.dtf: the device tree in an INI file, one section per node, named by the node's position
// in a depth-first walk of the whole tree ("0", "1", ... without gaps). Every node has Parent
// (the parent's section, -1 at the top), Name and Level; a device also has Address (its
// presence is what makes a device), Enabled, DeviceID, Version and the seven register counts.
// MonFile, the sample file, is read when present but never written.

#include <QFileInfo>
#include <functional>
#include <vector>

#include "device_list.h"
#include "device_tree_view.h"
#include "devices/device.h"
#include "link/controller.h"
#include "platform/ini_file.h"
#include "tree_node.h"

namespace scopera {

// A file saved here has every parent before its children, so "Parent" names a section loaded
// before. A damaged or hand-edited file may name a parent that does not exist (yet), a device,
// or a section skipped: such a node is put at the top level. Values that are no numbers read as
// their defaults; counts beyond what a sample holds are cut by the device. An address named by
// two sections would make two devices writing one sample file: the first section keeps it.
int TFDeviceList::LoadTree(const QString& path) {
  if (!QFileInfo::exists(path)) return 0;
  const TIniFile file(path);
  int devices = 0;
  std::vector<QTreeWidgetItem*> nodes;  // by section number; nullptr for a skipped section
  for (int n = 0;; ++n) {
    const QString section = QString::number(n);
    if (!file.SectionExists(section)) break;
    const bool isDevice = file.ValueExists(section, "Address");
    const int address = file.ReadInteger(section, "Address", 0);
    if (isDevice && controller_.FindDevice(address)) {
      controller_.LogError(QString("%1: section [%2] names address %3 again; skipped")
                               .arg(path, section)
                               .arg(address));
      nodes.push_back(nullptr);
      continue;
    }
    const int parentSection = file.ReadInteger(section, "Parent", -1);
    QTreeWidgetItem* parent = parentSection >= 0 && parentSection < int(nodes.size())
                                  ? nodes[size_t(parentSection)]
                                  : nullptr;
    if (DeviceOf(parent)) parent = nullptr;
    TTreeNode* node = AddNode(parent, file.ReadString(section, "Name", "Dev" + section));
    nodes.push_back(node);
    if (!isDevice) {
      tree_->SetPicture(node, npGroup);
      continue;
    }

    tree_->SetPicture(node, npNone);
    tree_->MakeVisible(node);
    ++devices;
    TKVRDevice* device = controller_.AddDevice(address);
    device->Version = file.ReadInteger(section, "Version", -1);
    const auto count = [&](const char* key) { return file.ReadInteger(section, key, 0); };
    device->SetRegisterCounts(count("InB"), count("InX"), count("InE"), count("OutY"),
                              count("OutQ"), count("OutD"), count("OutP"));
    device->SetModel(file.ReadInteger(section, "DeviceID", -1));
    // An empty MonFile names no file at all; the default one is taken instead.
    QString sampleFile = file.ReadString(section, "MonFile", QString());
    if (sampleFile.isEmpty())
      sampleFile = controller_.SampleFolder + "device_" + QString::number(address) + ".irm";
    device->OpenSampleFile(sampleFile);
    // Bound only now: the profile's name, which SetModel may write, is not the node's text.
    Bind(node, device);
    controller_.QueueIdentify(address);
  }
  return devices;
}

// The whole tree goes to the file in one write that replaces it, so a failure half-way leaves
// the tree of the last save.
void TFDeviceList::SaveTree(const QString& path) const {
  TIniFile file(path);
  TIniFile::Batch batch(file);
  for (const QString& section : file.ReadSections()) file.EraseSection(section);
  int next = 0;
  std::function<void(const QTreeWidgetItem*, int, int)> write = [&](const QTreeWidgetItem* item,
                                                                    int parent, int level) {
    const int position = next++;
    const QString section = QString::number(position);
    file.WriteInteger(section, "Parent", parent);
    file.WriteString(section, "Name", item->text(0));
    file.WriteInteger(section, "Level", level);
    if (const TKVRDevice* device = DeviceOf(item)) {
      file.WriteInteger(section, "Address", device->Address);
      file.WriteBool(section, "Enabled", device->IsOn());
      file.WriteInteger(section, "DeviceID", device->Model);
      file.WriteInteger(section, "Version", device->GetVersion());
      file.WriteInteger(section, "InB", device->InB);
      file.WriteInteger(section, "InX", device->InX);
      file.WriteInteger(section, "InE", device->InE);
      file.WriteInteger(section, "OutY", device->OutY);
      file.WriteInteger(section, "OutQ", device->OutQ);
      file.WriteInteger(section, "OutD", device->OutD);
      file.WriteInteger(section, "OutP", device->OutP);
    }
    for (int i = 0; i < item->childCount(); ++i) write(item->child(i), position, level + 1);
  };
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) write(tree_->topLevelItem(i), -1, 0);
}

}  // namespace scopera
