/*
 * Devices are handled one after another up to the first failure, so those before it stay cut while
 * the size limit keeps its old value.
 */
#include "reindex.h"

#include "devices/device.h"
#include "link/controller.h"
#include "platform/message_pump.h"
#include "platform/operator_prompts.h"

namespace scopera {

bool ReindexSampleFiles(TController& controller, int records, QString* error) {
  QString unused;
  // The sort's success is read from this text, so a string is needed even when the caller passes
  // none.
  if (!error) error = &unused;
  const bool wasActive = controller.Active;
  if (controller.Prompts) controller.Prompts->SetBusyCursor(true);
  // No append may run while files are rewritten.
  controller.Disconnect();
  PumpUntil([&] { return !controller.IsBusy(); }, -1);
  bool ok = true;
  for (int i = 0; i < controller.DeviceCount() && ok; ++i) {
    TKVRDevice* device = controller.Device(i);
    // With records = 1000, a file of 800 starting at 0 is left alone; starting at 5 it is sorted,
    // not cut.
    if (device->RecCount > records || device->FirstRecPos > 0) {
      device->SortSampleFile(true, error);
      ok = error->isEmpty();
    }
    if (ok && device->RecCount > records) ok = device->TruncateSampleFile(records, error);
  }
  if (ok) controller.SetFileSize(records);
  if (controller.Prompts) controller.Prompts->SetBusyCursor(false);
  if (ok && wasActive) controller.Connect();
  return ok;
}

}  // namespace scopera
