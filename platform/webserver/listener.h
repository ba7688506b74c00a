// Accepts connections on one address and hands each to a new Connection; beyond the
// connection limit a client gets 503 and is closed. Its accept loop runs on its own
// strand of the main io_context; each connection goes to the pool's next one.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <string>

#include "connection.h"
#include "io_thread_pool.h"

namespace webserver {

class Listener {
 public:
  // Binds and listens at once; throws boost::system::system_error when it cannot.
  Listener(IoThreadPool& pool, const boost::asio::ip::tcp::endpoint& endpoint);

  uint16_t port() const { return port_; }
  const std::string& address() const { return address_; }
  void start(ServerContext& context);  // begins accepting
  void stop();                         // closes the acceptor; connections already accepted go on

 private:
  void accept();

  IoThreadPool& pool_;
  ServerContext* context_ = nullptr;
  boost::asio::strand<boost::asio::io_context::executor_type> strand_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer retry_;
  std::string address_;
  uint16_t port_ = 0;
};

}  // namespace webserver
