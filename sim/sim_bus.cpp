/*
 * Plays the bus between a station and the simulated controllers. A request text is decoded,
 * checked and routed by address, and the controller's answer is encoded back into a frame.
 * Anything that would go unanswered on a real line comes back as an empty array.
 */
#include "sim_bus.h"

namespace kvrsim {

using namespace scopera;

TSimCounts DefaultCounts(int model) {
  switch (model) {
    case 11: case 12: case 13:  // small air-handling units
      return {4, 2, 6, 4, 2, 1, 2};
    case 21: case 22: case 23: case 24:
      return {6, 4, 8, 6, 2, 2, 3};
    case 32: case 34:
      return {8, 4, 10, 8, 2, 3, 4};
    case 240: case 250:  // the large ones use every place the layout has
      return {12, 12, 16, 10, 6, 12, 12};
    case 110: case 120: case 130:  // TQ
      return {5, 3, 8, 6, 2, 2, 2};
    default:
      return {4, 2, 4, 4, 1, 1, 1};
  }
}

TSimController& TSimBus::Add(uint8_t address, int model, int version) {
  return Add(address, model, version, DefaultCounts(model));
}

// The address enters the seed, so units on one bus differ yet repeat from run to run: seed 1 and
// address 5 give 7924. The returned reference survives later additions because the vector holds
// pointers.
TSimController& TSimBus::Add(uint8_t address, int model, int version, TSimCounts counts) {
  controllers_.push_back(std::make_unique<TSimController>(address, model, version, counts,
                                                          seed_ * 7919u + address));
  return *controllers_.back();
}

TSimController* TSimBus::Find(uint8_t address) {
  for (auto& c : controllers_)
    if (c->Address() == address) return c.get();
  return nullptr;
}

QByteArray TSimBus::Serve(const QByteArray& frame) {
  const int colon = frame.indexOf(':');
  const int end = frame.indexOf("\r\n", colon);
  if (colon < 0 || end < 0) return {};
  TKVRCommand request;
  const int length = end - colon - 1;
  // Every character between the colon and CR LF must decode.
  if (DecodePairs(frame.constData() + colon + 1, length, request) != length) return {};
  // Six characters are three byte pairs: address, command and checksum.
  if (length < 6 || !CheckLrc(request)) return {};
  TSimController* controller = Find(request.Addr);
  if (!controller) return {};
  std::optional<TKVRCommand> answer = controller->Answer(request);
  if (!answer) return {};
  ++served_;
  AppendLrc(*answer);
  return EncodeFrame(*answer);
}

}  // namespace kvrsim
