#include "reindex.h"

#include "devices/device.h"
#include "link/controller.h"
#include "platform/message_pump.h"
#include "platform/operator_prompts.h"

namespace scopera {

namespace {
// Refuses every connect while it lives; the link's own question is asked again afterwards.
class TConnectRefusal {
 public:
  explicit TConnectRefusal(TController& controller)
      : controller_(controller), previous_(controller.OnQuery) {
    controller_.OnQuery = [this](int kind, bool& allow) {
      if (kind == 1) {
        allow = false;
        return;
      }
      if (previous_) previous_(kind, allow);
    };
  }
  ~TConnectRefusal() { controller_.OnQuery = previous_; }
  TConnectRefusal(const TConnectRefusal&) = delete;
  TConnectRefusal& operator=(const TConnectRefusal&) = delete;

 private:
  TController& controller_;
  std::function<void(int, bool&)> previous_;
};
}  // namespace

bool ReindexSampleFiles(TController& controller, int records, QString* error,
                        const TReindexProgress& progress) {
  QString unused;
  if (!error) error = &unused;
  const bool wasActive = controller.Active;
  if (controller.Prompts) controller.Prompts->SetBusyCursor(true);
  bool ok = true;
  {
    const TConnectRefusal refusal(controller);
    // No append may run while files are rewritten.
    controller.Disconnect();
    PumpUntil([&] { return !controller.IsBusy(); }, -1);
    const int count = controller.DeviceCount();
    for (int i = 0; i < count && ok; ++i) {
      TKVRDevice* device = controller.Device(i);
      if (progress) progress(i, count, device);
      if (device->RecCount > records || device->FirstRecPos > 0) {
        device->SortSampleFile(true, error);
        ok = error->isEmpty();
      }
      if (ok && device->RecCount > records) ok = device->TruncateSampleFile(records, error);
    }
    if (ok && progress) progress(count, count, nullptr);
  }
  if (ok) controller.SetFileSize(records);
  if (controller.Prompts) controller.Prompts->SetBusyCursor(false);
  if (ok && wasActive) controller.Connect();
  return ok;
}

}  // namespace scopera
