// Accepting connections.
#include "listener.h"

#include <fcntl.h>

#include <boost/asio/post.hpp>

#include "connection_tracker.h"
#include "error_page.h"
#include "webserver/ma_host.h"
#include "webserver/mpr_log.h"

namespace webserver {
namespace asio = boost::asio;
using boost::system::error_code;

namespace {

// Asio opens its sockets without close-on-exec; a program that a module starts
// must not inherit the listener or a client's connection.
void CloseOnExec(int fd) { ::fcntl(fd, F_SETFD, FD_CLOEXEC); }

}  // namespace

// Clients can queue in the backlog from here on, before start() accepts them. The address is
// reused so that a restart can bind while old connections linger, and the endpoint is read back
// after binding, so port 0 yields the port actually assigned.
Listener::Listener(IoThreadPool& pool, const asio::ip::tcp::endpoint& endpoint)
    : pool_(pool),
      strand_(asio::make_strand(pool.mainContext())),
      acceptor_(strand_),
      retry_(strand_) {
  acceptor_.open(endpoint.protocol());
  CloseOnExec(acceptor_.native_handle());
  acceptor_.set_option(asio::socket_base::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen(asio::socket_base::max_listen_connections);
  const auto bound = acceptor_.local_endpoint();
  address_ = bound.address().to_string();
  port_ = bound.port();
}

void Listener::start(ServerContext& context) {
  context_ = &context;
  asio::post(strand_, [this] { accept(); });
}

// Returns before the acceptor is closed; the Listener must live until the posted step and the
// cancelled handlers have run.
void Listener::stop() {
  asio::post(strand_, [this] {
    error_code ec;
    acceptor_.close(ec);
    retry_.cancel();
  });
}

// Keeps one accept pending at a time; its handler runs on the strand, while the new socket belongs
// to the pool's next io_context.
void Listener::accept() {
  acceptor_.async_accept(
      pool_.connectionContext().get_executor(),
      [this](const error_code& ec, asio::ip::tcp::socket socket) {
        // An accept that succeeded just before stop() closed the acceptor arrives without an
        // error, hence the second test.
        if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
        if (ec) {
          // Out of descriptors or memory: wait a little instead of spinning.
          mprLog(1, "hjwebserver: accept failed: %s\n", ec.message().c_str());
          retry_.expires_after(std::chrono::milliseconds(100));
          retry_.async_wait([this](const error_code& waited) {
            if (!waited) accept();
          });
          return;
        }
        CloseOnExec(socket.native_handle());
        if (context_->stopping) {
          error_code ignored;
          socket.close(ignored);
        } else if (context_->tracker.count() >=
                   static_cast<size_t>(context_->host.getLimits()->maxConnections)) {
          // One non-blocking send, so a slow client cannot hold up the accept loop.
          const std::string answer = ErrorResponse(503);
          ::send(socket.native_handle(), answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
          error_code ignored;
          socket.close(ignored);
        } else {
          // No pointer is kept here: once start() returns, the Connection lives by the references
          // it holds to itself.
          std::make_shared<Connection>(*context_, std::move(socket))->start();
        }
        accept();
      });
}

}  // namespace webserver
