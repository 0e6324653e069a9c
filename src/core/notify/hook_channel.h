#pragma once

#include "notify/notify_channel.h"

namespace scopera {

// A web hook, by libcurl: an HTTP(S) POST to the recipient's URL of the message as JSON
// (HookJson), or in plain-text mode the lines as the body with the title in the "Title" header,
// as ntfy takes them. A bearer token goes in "Authorization" when one is set; the message's id
// in "X-Scopera-Id", so a receiver can drop a repeat. Any 2xx answer is success; redirects are
// not followed (a POST is not repeated elsewhere).
class THookChannel : public TNotifyChannel {
 public:
  explicit THookChannel(QString caFile);
  TSendResult Send(const TNotifyRecipient& to, const TOutgoing& message,
                   const std::atomic<bool>& stop) override;

 private:
  QString caFile_;
};

}  // namespace scopera
