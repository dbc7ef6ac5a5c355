#pragma once
// One request of the provider tool loop: up to five sends, retrying transport failures, 429 and
// 5xx with growing waits, and every failure turned into a text.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/http_client.h"

namespace kestrune::commands::agent::agent_loop {

inline constexpr std::uint32_t kMaxSends = 5;

// The wait after the failed send `attempt` (0-based): 5 s doubling, capped at 60 s, plus up to
// 1,998 ms of jitter from the wall clock's sub-second part.
std::chrono::milliseconds retry_wait(std::uint32_t attempt, std::chrono::system_clock::time_point now);

// The pause between sends; tests put in one that records and returns at once.
using SendPause = std::function<void(std::chrono::milliseconds)>;
void set_send_pause(SendPause pause);

// The parsed answer, or "API error {}: {}", "API failed after 5 retries: {}", "Response parse
// failed: {}".
std::expected<nlohmann::json, std::string> agent_loop_send(const net::HttpClient& client, const std::string& url,
                                                           const std::vector<std::pair<std::string, std::string>>& headers,
                                                           const nlohmann::json& body);
// The same with the body already written.
std::expected<nlohmann::json, std::string> agent_loop_send(const net::HttpClient& client, const std::string& url,
                                                           const std::vector<std::pair<std::string, std::string>>& headers,
                                                           const std::string& payload);

// `value` as the sends write it: compact, invalid UTF-8 replaced.
std::string dumped(const nlohmann::json& value);

}  // namespace kestrune::commands::agent::agent_loop
