#pragma once
// The DevTools protocol client: a WebSocket to one page target, commands answered by id, and the
// events that arrive meanwhile parked until someone waits for them.

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "net/websocket_client.h"

namespace kestrune::commands::browser {

struct CdpConnection {
  std::unique_ptr<net::WebSocketClient> socket;
  std::deque<nlohmann::json> pending;  // events (and late replies) not yet claimed
};

inline constexpr std::chrono::milliseconds kCdpCommandTimeout{15'000};

// Opens the target's WebSocket ("CDP connect: ..." on failure), within 10 s.
std::expected<CdpConnection, std::string> cdp_connect(const std::string& url);

// Sends one command and waits at most 15 s for its reply: its "result" (null when absent).
std::expected<nlohmann::json, std::string> cdp_send(CdpConnection& connection, std::string_view method,
                                                    nlohmann::json params);

// The oldest parked event with that method, else the next one to arrive within `timeout`.
std::expected<nlohmann::json, std::string> cdp_wait_for_event(CdpConnection& connection, std::string_view method,
                                                              std::chrono::milliseconds timeout);

// The id the next command will carry (one counter for the whole process).
std::uint64_t next_cdp_id();

}  // namespace kestrune::commands::browser
