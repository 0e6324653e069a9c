#include "reindex.h"

#include <vector>

#include "devices/device.h"
#include "link/controller.h"
#include "platform/message_pump.h"
#include "platform/operator_prompts.h"

namespace scopera {

bool ReindexSampleFiles(TController& controller, int records, QString* error,
                        const TReindexProgress& progress) {
  QString unused;
  if (!error) error = &unused;
  error->clear();
  if (controller.Prompts) controller.Prompts->SetBusyCursor(true);
  // Held until the new size is stored: a sample written before would go by the old one. Devices
  // are named by their addresses: events run while the files are rewritten.
  std::vector<int> held;
  const int count = controller.DeviceCount();
  for (int i = 0; i < count && i < controller.DeviceCount() && error->isEmpty(); ++i) {
    TKVRDevice* device = controller.Device(i);
    if (progress) progress(i, count, device);
    if (device->FileState == fsClosed) continue;  // no file to rewrite (it did not open)
    if (device->RecCount <= records && device->FirstRecPos == 0) continue;
    device->StartFileWork(
        true, records, [error](const QString& failure) { *error = failure; }, false);
    const int address = device->Address;
    held.push_back(address);
    PumpUntil(
        [&controller, address] {
          const TKVRDevice* found = controller.FindDevice(address);
          return !found || !found->FileWorkRunning();
        },
        -1);
  }
  const bool ok = error->isEmpty();
  if (ok && progress) progress(count, count, nullptr);
  if (ok) controller.SetFileSize(records);
  for (int address : held)
    if (TKVRDevice* device = controller.FindDevice(address)) device->ReleaseFile();
  if (controller.Prompts) controller.Prompts->SetBusyCursor(false);
  return ok;
}

}  // namespace scopera
