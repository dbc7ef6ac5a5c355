#pragma once
// The link under a client: it sends encoded requests and reports answers, live-query messages
// and the loss of the link. Both kinds (the engine host's pipes, WebSocket) behave alike.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "db/surreal/error.h"
#include "db/surreal/value.h"

namespace kestrune::db::surreal {

struct TransportEvents {
  // The answer to request `id`: its result, or the engine's error.
  std::function<void(std::uint64_t id, std::expected<Value, Error> answer)> on_answer;
  std::function<void(Value message)> on_notification;
  // Every request in flight is lost. When `restarting`, a fresh link follows with
  // on_restarted, which starts with no session state; otherwise the link is gone for good.
  std::function<void(const std::string& reason, bool restarting)> on_lost;
  std::function<void()> on_restarted;
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Sends request `id` (the map {id, method, params}).
  virtual std::expected<void, Error> send(std::uint64_t id, Object request) = 0;
  // Ends the link; no event is delivered once it returns.
  virtual void close() = 0;
  // True when requests run in a session that must be attached after connecting.
  virtual bool uses_sessions() const { return false; }
};

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

}  // namespace kestrune::db::surreal
