#pragma once
// Runs an httplib server's accept loop on a loopback port and its own thread, from construction
// until destruction. stop() only takes effect once the loop runs, and the loop asks for its task
// queue as it starts: construction waits for that request instead of polling is_running().

#include <httplib.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

namespace kestrune::testing {

class ServerThread {
 public:
  // `port` 0 takes any free port; another binds exactly that one or throws.
  explicit ServerThread(httplib::Server& server, std::size_t threads = CPPHTTPLIB_THREAD_POOL_COUNT, int port = 0)
      : server_(server) {
    auto ready = std::make_shared<std::promise<void>>();
    auto running = ready->get_future();
    server_.new_task_queue = [ready, threads] {
      ready->set_value();
      return new httplib::ThreadPool(threads);
    };
    port_ = port == 0 ? server_.bind_to_any_port("127.0.0.1") : (server_.bind_to_port("127.0.0.1", port) ? port : -1);
    if (port_ <= 0) throw std::runtime_error("the test server could not bind a loopback port");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    running.wait();
  }
  ~ServerThread() {
    server_.stop();
    thread_.join();
  }
  ServerThread(const ServerThread&) = delete;
  ServerThread& operator=(const ServerThread&) = delete;

  int port() const { return port_; }

 private:
  httplib::Server& server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace kestrune::testing
