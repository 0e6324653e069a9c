#pragma once

#include "link/eth_client.h"
#include "link/srv_cmd.h"

namespace scopera {

// One command of the gateway's own protocol sent and its answer decoded into the same record;
// false when the command could not be sent or no whole answer came. The gateway client does it
// over TCP; tests may stand in for it.
class TSrvExchange {
 public:
  virtual ~TSrvExchange() = default;
  virtual bool SendSrvCmd(TSrvCmd& command) = 0;
};

class TEthExchange : public TSrvExchange {
 public:
  explicit TEthExchange(TEthClient& client) : client_(client) {}
  bool SendSrvCmd(TSrvCmd& command) override { return client_.SendSrvCmd(command); }

 private:
  TEthClient& client_;
};

}  // namespace scopera
