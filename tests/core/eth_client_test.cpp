// The gateway client against a local TCP server that plays the gateway.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

#include "link/eth_client.h"
#include "link/srv_cmd.h"
#include "platform/message_pump.h"
#include "sim_bus.h"
#include "support/link_rig.h"

namespace scopera {
namespace {

// Accepts one client at a time and records what it got, with arrival times.
class GatewayServer : public QObject {
 public:
  // Port 0 lets the system pick a free port, which Port() then reports, so runs do not collide on
  // a fixed number. The sockets are served by the event loop of the test's own thread: nothing is
  // accepted, recorded or answered until messages are pumped.
  GatewayServer() {
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
      // A later connection replaces the socket and deletes the one before it.
      client.reset(server.nextPendingConnection());
      ++Connections;
      QObject::connect(client.get(), &QTcpSocket::readyRead, this, [this] {
        const QByteArray bytes = client->readAll();
        Received += bytes;
        // One entry for each readyRead, not for each packet; packets read together count as one.
        Arrivals.push_back(clock.elapsed());
        if (Answer) Answer(bytes);
      });
    });
    clock.start();
  }
  uint16_t Port() const { return server.serverPort(); }
  void Send(const QByteArray& bytes) {
    if (client) client->write(bytes);
  }
  void Drop() {
    if (client) client->disconnectFromHost();
  }

  // Has to stay declared before client: the accepted socket is a child of the server, so client
  // must be destroyed first or the socket would be deleted twice.
  QTcpServer server;
  std::unique_ptr<QTcpSocket> client;
  QByteArray Received;
  std::vector<qint64> Arrivals;
  int Connections = 0;
  QElapsedTimer clock;
  std::function<void(const QByteArray&)> Answer;
};

// Runs a TEthClient over the loopback interface against GatewayServer. The client's callbacks fill
// log, states and frames, and the tests read these after pumping messages until a condition holds
// or a time limit passes.
class EthClient : public ::testing::Test {
 protected:
  void SetUp() override {
    eth.OnLog = [this](int code, const QString& text) { log.emplace_back(code, text); };
    eth.OnActive = [this](uint8_t state) { states.push_back(state); };
    eth.OnFrame = [this](const QByteArray& text) { frames.append(text); };
  }

  bool Logged(const QString& text, int code = 0) const {
    for (const auto& line : log)
      if (line.first == code && line.second == text) return true;
    return false;
  }

  // Setting host and port makes the client active without a call to Connect. The wait after that
  // is for the server side, whose accept needs the event loop. A failed ASSERT leaves just this
  // helper, and the calling test goes on.
  void ConnectToServer() {
    eth.SetHost("127.0.0.1");
    eth.SetPort(server.Port());
    ASSERT_TRUE(eth.Active());
    ASSERT_TRUE(PumpUntil([&] { return server.client != nullptr; }, 2000));
  }

  GatewayServer server;
  TEthClient eth;
  std::vector<std::pair<int, QString>> log;
  std::vector<uint8_t> states;
  QList<QByteArray> frames;
};

TEST_F(EthClient, TimeOutAndPullDelayHaveLowerBounds) {
  // The floor is 1500 for the time-out and 100 for the pull delay; a smaller value is raised to
  // it, so 50 gives 1500 and 100.
  struct Case {
    int set, timeOut, pullDelay;
  } cases[] = {{1000, 1500, 1000}, {1500, 1500, 1500}, {50, 1500, 100}, {100, 1500, 100},
               {101, 1500, 101},   {2500, 2500, 2500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    eth.SetTimeOut(c.set);
    eth.SetPullDelay(c.set);
    EXPECT_EQ(eth.TimeOut(), c.timeOut);
    EXPECT_EQ(eth.PullDelay(), c.pullDelay);
  }
}

TEST_F(EthClient, MissingAddressIsReported) {
  EXPECT_FALSE(eth.Connect());
  EXPECT_EQ(states, std::vector<uint8_t>{2});
  EXPECT_TRUE(Logged("No Address and/or Port specified.", -1));
}

TEST_F(EthClient, SameHostDoesNothingAnotherHostReconnects) {
  ConnectToServer();
  ASSERT_EQ(server.Connections, 1);
  EXPECT_TRUE(Logged("Socket connected"));
  EXPECT_TRUE(Logged("Active = True"));
  eth.SetHost("127.0.0.1");
  PumpFor(100);
  EXPECT_EQ(server.Connections, 1) << "the same host changes nothing";
  // This names the same machine, but the text differs, and that counts as another host.
  eth.SetHost("localhost");
  ASSERT_TRUE(PumpUntil([&] { return server.Connections == 2; }, 3000));
  EXPECT_TRUE(eth.Active()) << "a different host reconnects at once";
  EXPECT_EQ(eth.Host(), "localhost");
}

TEST_F(EthClient, PacketsUpToNineHundredCharacters) {
  ConnectToServer();
  EXPECT_TRUE(eth.Send(QByteArray(900, 'A')));
  EXPECT_FALSE(eth.Send(QByteArray(901, 'B')));
  EXPECT_TRUE(Logged("Packet to large : 901 (Maximum 900)", -1));
  ASSERT_TRUE(PumpUntil([&] { return server.Received.size() >= 900; }, 2000));
  // Gives bytes of the refused packet time to show up before the exact comparison.
  PumpFor(50);
  EXPECT_EQ(server.Received, QByteArray(900, 'A'));
  EXPECT_TRUE(Logged("TXs (900 b)"));
}

TEST_F(EthClient, SendsAreAtLeastThePullDelayApart) {
  eth.SetPullDelay(150);
  ConnectToServer();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(eth.Send(":0541BA\r\n"));
  ASSERT_TRUE(PumpUntil([&] { return server.Arrivals.size() >= 3; }, 3000));
  // The limit is 10 ms below the delay of 150, because arrivals are timed on the receiving side
  // and a gap can come out slightly shorter.
  EXPECT_GE(server.Arrivals[1] - server.Arrivals[0], 140);
  EXPECT_GE(server.Arrivals[2] - server.Arrivals[1], 140);
}

TEST_F(EthClient, LinesAreJoinedAndRoutedByTheirFirstCharacter) {
  ConnectToServer();
  server.Send(":0541");
  PumpFor(100);
  EXPECT_TRUE(frames.isEmpty()) << "nothing before the line end";
  server.Send("00BA\r\n");
  ASSERT_TRUE(PumpUntil([&] { return !frames.isEmpty(); }, 2000));
  EXPECT_EQ(frames[0], ":054100BA\r\n");
  // The log counts each received piece, here the five bytes of ":0541", before the line is
  // complete.
  EXPECT_TRUE(Logged("RX (5 b)"));

  // The colon further in does not rescue the line: its first character decides.
  server.Send("xyz:0541\r\n");
  PumpFor(100);
  EXPECT_EQ(frames.size(), 1) << "a line beginning otherwise is dropped";
  server.Send(":0541BA\r\n");
  ASSERT_TRUE(PumpUntil([&] { return frames.size() == 2; }, 2000));
  EXPECT_EQ(frames[1], ":0541BA\r\n") << "and does not spoil the next one";
}

TEST_F(EthClient, CommandAnswerIsWholeByItsLengthWhateverItHolds) {  // #6
  ConnectToServer();
  server.Answer = [&](const QByteArray& request) {
    TSrvCmd asked;
    if (!asked.Decode(request)) return;
    TSrvCmd answer;
    answer.Code = asked.Code;
    answer.Param = asked.Param;
    // The address bytes 13 and 10 are also CR and LF, so a receiver that looked for a line end
    // would cut the answer here and lose 1 and 2.
    answer.SetData(QByteArray("\x0D\x0A\x01\x02", 4));  // an IP address 13.10.1.2
    const QByteArray bytes = answer.Encode();
    server.Send(bytes.left(5));  // and in two pieces
    QTimer::singleShot(30, [this, bytes] { server.Send(bytes.mid(5)); });
  };
  TSrvCmd command;
  command.Code = scRead;
  command.Param = 0x08;
  command.SetByte(0, 4);
  // Events must keep running during this wait, or the server in the same thread could not reply.
  // On success the answer replaces the request in command.
  ASSERT_TRUE(eth.SendSrvCmd(command));
  EXPECT_EQ(command.Code, scRead);
  EXPECT_EQ(command.AsDotted(), "13.10.1.2");
  EXPECT_TRUE(frames.isEmpty());
}

TEST_F(EthClient, UnansweredCommandTimesOut) {
  ConnectToServer();
  TSrvCmd command;
  command.Code = scUpdateDate;
  QElapsedTimer waited;
  waited.start();
  EXPECT_FALSE(eth.SendSrvCmd(command));
  // The server has no Answer function and stays silent. 1400 leaves 100 ms of slack below 1500,
  // the lowest time-out the client accepts.
  EXPECT_GE(waited.elapsed(), 1400);
}

TEST_F(EthClient, NoiseWithoutLineEndIsBoundedAndAWellFormedLineStillComes) {  // #6
  ConnectToServer();
  for (int i = 0; i < 50; ++i) server.Send(QByteArray(2000, 'z'));
  ASSERT_TRUE(PumpUntil([&] {
    for (const auto& line : log)
      if (line.first == -1 && line.second.startsWith("Receive buffer overflow: ")) return true;
    return false;
  }, 3000));
  PumpFor(100);
  EXPECT_LE(eth.GetAnswer().size(), TEthClient::kMaxBuffer);
  // This copy may be lost: noise still in the buffer joins with it into one line that begins with
  // z and is dropped. Its line end finishes that line, so the second copy gets through.
  server.Send(":0541BA\r\n");
  PumpFor(100);
  server.Send(":0541BA\r\n");
  ASSERT_TRUE(PumpUntil([&] { return !frames.isEmpty(); }, 2000));
  EXPECT_TRUE(frames.last().startsWith(":0541BA\r\n"));
}

TEST_F(EthClient, IdleConnectionSaysNopEverySecond) {
  int keepAlive = 0;
  eth.OnKeepAlive = [&] { ++keepAlive; };
  ConnectToServer();
  // Long enough for two one-second ticks, with 300 ms to spare.
  PumpFor(2300);
  EXPECT_GE(keepAlive, 2);
  EXPECT_TRUE(Logged("NOP"));
  EXPECT_TRUE(server.Received.isEmpty()) << "nothing is sent for it";
}

TEST_F(EthClient, PeerGoneAndRefusedConnections) {
  ConnectToServer();
  server.Drop();
  ASSERT_TRUE(PumpUntil([&] { return !eth.Active(); }, 3000));
  EXPECT_EQ(states.back(), 0);
  EXPECT_TRUE(Logged("Socket disconnected"));

  // Read before the close, as a QTcpServer that is not listening reports port 0.
  const uint16_t port = server.Port();
  server.server.close();
  eth.SetPort(port);  // unchanged: nothing happens
  // Clears earlier lines, so a refusal found below comes from this Connect.
  log.clear();
  EXPECT_FALSE(eth.Connect());
  bool refused = false;
  for (const auto& line : log)
    refused = refused || (line.first == TEthClient::kNotConnected &&
                          line.second == "Internet service error [10057] - No connection with 127.0.0.1");
  EXPECT_TRUE(refused);
  EXPECT_FALSE(eth.Active());
}

TEST_F(EthClient, DisconnectLogsTheClosedConnection) {
  EXPECT_FALSE(eth.Disconnect()) << "not active";
  ConnectToServer();
  EXPECT_TRUE(eth.Disconnect());
  EXPECT_FALSE(eth.Active());
  EXPECT_TRUE(Logged(QString("Connection with 127.0.0.1:%1 had been closed").arg(server.Port())));
}

// The controller polls over the client when its port kind is the gateway.
TEST(EthClientLink, ControllerPollsThroughTheGateway) {
  GatewayServer server;
  kvrsim::TSimBus bus;
  bus.Add(5, 23, 23);
  // The simulated bus sits behind the server. When it has no answer nothing is sent back, and the
  // controller meets silence.
  server.Answer = [&](const QByteArray& frame) {
    const QByteArray answer = bus.Serve(frame);
    if (!answer.isEmpty()) server.Send(answer);
  };
  testing::TempHome home;
  TIniFile cfg(home.Path("Library/Main.cfg"));
  cfg.WriteInteger("Communication", "PortKind", 2);
  cfg.WriteString("Communication", "ethHost", "127.0.0.1");
  cfg.WriteInteger("Communication", "ethPort", server.Port());
  cfg.WriteInteger("Communication", "ethPullDelay", 100);
  // The serial port works on the same bus, so completed passes alone would not prove that the
  // gateway was used; the drop at the end does, since it stops the link.
  TController controller(cfg, std::make_unique<kvrsim::TSimSerialPort>(bus),
                         std::make_unique<TEthClient>());
  int passes = 0;
  controller.OnDeviceUpdate = [&](TKVRDevice*, TChangeFlags flags) {
    if (flags & dcPassDone) ++passes;
  };
  controller.LoadConfig();
  controller.AddDevice(5);
  controller.Connect();
  ASSERT_TRUE(controller.Active);
  ASSERT_TRUE(PumpUntil([&] { return passes >= 2; }, 10000));
  EXPECT_EQ(controller.FindDevice(5)->Model, 23);
  server.Drop();
  ASSERT_TRUE(PumpUntil([&] { return !controller.Active; }, 3000))
      << "a dropped gateway stops the link";
}

}  // namespace
}  // namespace scopera
