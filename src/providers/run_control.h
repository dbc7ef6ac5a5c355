#pragma once
// How a caller stops a provider run and how the run waits between attempts. A run is ordinary
// blocking code on a worker; its stop token reaches every request and every wait at once, and
// tests put in a wait that records the pause instead of sleeping.

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

namespace kestrune::net {
class HttpClient;
}

namespace kestrune::providers {

// Waits `duration` unless `stop` is requested first; false when stopped.
using WaitFn = std::function<bool(std::chrono::milliseconds duration, std::stop_token stop)>;

bool sleep_unless_stopped(std::chrono::milliseconds duration, std::stop_token stop);

struct RunControl {
  std::stop_token stop;
  WaitFn wait;  // empty: sleep_unless_stopped
  // A client several runs share, keeping their connections alive between them; empty: the run
  // makes its own.
  std::shared_ptr<const net::HttpClient> client;

  bool stopped() const { return stop.stop_requested(); }
  // False when the run was stopped before or during the pause.
  bool pause(std::chrono::milliseconds duration) const;
};

}  // namespace kestrune::providers
