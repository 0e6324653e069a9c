// tree.dtf as the tree window reads and writes it; the file's form is told in
// station/tree_file.h, whose reader the service shares.

#include "station/tree_file.h"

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
// or a section skipped: such a node is put at the top level.
int TFDeviceList::LoadTree(const QString& path) {
  int devices = 0;
  std::vector<QTreeWidgetItem*> nodes;  // by section number; nullptr for a skipped section
  for (const TTreeEntry& entry : ReadTreeFile(path)) {
    TKVRDevice* device = nullptr;
    if (entry.IsDevice) {
      device = AddTreeDevice(controller_, entry, path);
      if (!device) {
        nodes.push_back(nullptr);
        continue;
      }
    }
    const int parentSection = entry.ParentSection;
    QTreeWidgetItem* parent = parentSection >= 0 && parentSection < int(nodes.size())
                                  ? nodes[size_t(parentSection)]
                                  : nullptr;
    if (DeviceOf(parent)) parent = nullptr;
    TTreeNode* node = AddNode(parent, entry.Name);
    nodes.push_back(node);
    if (!device) {
      tree_->SetPicture(node, npGroup);
      continue;
    }
    tree_->SetPicture(node, npNone);
    tree_->MakeVisible(node);
    ++devices;
    // Bound only now: the profile's name, which SetModel may write, is not the node's text.
    Bind(node, device);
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
