#pragma once
// The DevTools protocol client: a WebSocket to one page target, commands answered by id, and the
// events that arrive meanwhile parked until someone waits for them.

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/websocket_client.h"

namespace kestrune::browser {

// Whether the page may load a document (a page, a frame or a redirect hop) from `url`: the
// refusal text when not.
using AddressGuard = std::function<std::expected<void, std::string>(const std::string& url)>;

struct CdpConnection {
  std::unique_ptr<net::WebSocketClient> socket;
  std::deque<nlohmann::json> pending;  // events not yet claimed
  AddressGuard guard;                  // empty: requests paused by the browser all go on
  std::vector<std::string> refused;    // "reason — address" of each document load the guard stopped
  std::string target_id;               // when set, detach events of other targets are not ours
  bool target_gone = false;            // the page was closed, crashed or detached: nothing more comes
  // When set, a JavaScript dialog the page opens (alert, confirm, prompt) is dismissed at once, so
  // the page goes on loading and running instead of waiting for a click nobody makes.
  bool dismiss_dialogs = false;
};

inline constexpr std::chrono::milliseconds kCdpCommandTimeout{15'000};

// Opens the target's WebSocket ("CDP connect: ..." on failure), within 10 s.
std::expected<CdpConnection, std::string> cdp_connect(const std::string& url);

// Sends one command and waits at most 15 s for its reply: its "result" (null when absent).
// Every wait answers the document requests the browser pauses (see cdp_guard_documents) and
// ends at once when the target goes away.
std::expected<nlohmann::json, std::string> cdp_send(CdpConnection& connection, std::string_view method,
                                                    nlohmann::json params);

// The oldest parked event with that method, else the next one to arrive within `timeout`.
std::expected<nlohmann::json, std::string> cdp_wait_for_event(CdpConnection& connection, std::string_view method,
                                                              std::chrono::milliseconds timeout);

// Pauses every document request of the page (the main frame, subframes and each redirect hop)
// so `guard` sees it before it is sent: refused ones fail as blocked, the others go on.
std::expected<void, std::string> cdp_guard_documents(CdpConnection& connection, AddressGuard guard);

// Closes the page with `close` while the connection still holds the document guard: until the
// browser ends the connection (the page is gone) or `wait` runs out, the page's document requests
// keep meeting the guard, and nothing else read is kept. Released earlier, the connection would
// let a navigation the page starts meanwhile (a script's late `location=`) go out unguarded.
void cdp_close_page(CdpConnection& connection, const std::function<void()>& close, std::chrono::milliseconds wait);

// How long a page close waits for the browser to end the page's connection.
inline constexpr std::chrono::milliseconds kCdpCloseWait{3'000};

// The id the next command will carry (one counter for the whole process).
std::uint64_t next_cdp_id();

}  // namespace kestrune::browser
