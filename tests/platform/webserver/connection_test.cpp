// A connection on its own, over a real socket pair on 127.0.0.1.
#include "connection.h"

#include <gtest/gtest.h>

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "connection_tracker.h"
#include "host_settings.h"
#include "request_scheduler.h"
#include "webserver/ma_host.h"

namespace webserver {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

TEST(ConnectionTest, ConnectionAcceptedWhileTheServerStopsClosesAtOnce) {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  tcp::socket client(io);
  client.connect(acceptor.local_endpoint());
  ServerConfig config;
  config.timeouts.header = std::chrono::milliseconds(100);
  HostSettings settings;
  settings.limits = config.limits;
  MaHost host(settings);
  RequestScheduler scheduler(1, 0);
  ConnectionTracker tracker;
  std::atomic<bool> stopping{true};  // shutdown has already closed the idle connections
  ServerContext context{host, config, scheduler, tracker, stopping};
  std::make_shared<Connection>(context, acceptor.accept())->start();
  io.run();
  EXPECT_TRUE(tracker.waitUntilEmpty(std::chrono::milliseconds(0)));
  std::array<char, 256> received;
  boost::system::error_code ec;
  const size_t n = client.read_some(asio::buffer(received), ec);
  EXPECT_EQ(ec, asio::error::eof);  // closed without waiting for a head (and answering 408)
  EXPECT_EQ(std::string(received.data(), n), "");
}

}  // namespace
}  // namespace webserver
