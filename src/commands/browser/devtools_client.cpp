#include "commands/browser/devtools_client.h"

#include <atomic>

namespace kestrune::commands::browser {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<std::uint64_t> id_counter{1};

std::chrono::milliseconds left_until(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

}  // namespace

std::uint64_t next_cdp_id() { return id_counter.load(); }

std::expected<CdpConnection, std::string> cdp_connect(const std::string& url) {
  auto socket = net::WebSocketClient::connect(url, std::chrono::seconds(10));
  if (!socket) return std::unexpected("CDP connect: " + socket.error().message);
  return CdpConnection{std::move(*socket), {}};
}

std::expected<nlohmann::json, std::string> cdp_send(CdpConnection& connection, std::string_view method,
                                                    nlohmann::json params) {
  const std::uint64_t id = id_counter.fetch_add(1);
  nlohmann::json command = {{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (auto sent = connection.socket->send_text(command.dump(), kCdpCommandTimeout); !sent) {
    return std::unexpected("CDP send " + std::string(method) + ": " + sent.error().message);
  }
  const auto deadline = Clock::now() + kCdpCommandTimeout;
  while (true) {
    auto left = left_until(deadline);
    if (left.count() == 0) return std::unexpected("CDP timeout waiting for response to " + std::string(method));
    auto message = connection.socket->receive(left);
    if (!message) {
      switch (message.error().kind) {
        case net::WsErrorKind::Timeout: return std::unexpected("CDP timeout for " + std::string(method));
        case net::WsErrorKind::Closed: return std::unexpected("CDP WebSocket closed");
        default: return std::unexpected("CDP WS error: " + message.error().message);
      }
    }
    if (!message->text) continue;
    auto parsed = nlohmann::json::parse(message->data, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) continue;
    auto reply_id = parsed.find("id");
    if (reply_id != parsed.end() && reply_id->is_number_unsigned() && reply_id->get<std::uint64_t>() == id) {
      if (parsed.contains("error")) {
        return std::unexpected("CDP error from " + std::string(method) + ": " + parsed["error"].dump());
      }
      return parsed.contains("result") ? parsed["result"] : nlohmann::json();
    }
    if (parsed.contains("method")) connection.pending.push_back(std::move(parsed));
  }
}

std::expected<nlohmann::json, std::string> cdp_wait_for_event(CdpConnection& connection, std::string_view method,
                                                              std::chrono::milliseconds timeout) {
  for (auto it = connection.pending.begin(); it != connection.pending.end(); ++it) {
    if (it->is_object() && it->contains("method") && (*it)["method"].is_string() && (*it)["method"] == method) {
      nlohmann::json event = std::move(*it);
      connection.pending.erase(it);
      return event;
    }
  }
  const auto deadline = Clock::now() + timeout;
  while (true) {
    auto left = left_until(deadline);
    if (left.count() == 0) return std::unexpected("Timeout waiting for CDP event: " + std::string(method));
    auto message = connection.socket->receive(left);
    if (!message) {
      switch (message.error().kind) {
        case net::WsErrorKind::Timeout: return std::unexpected("Timeout for " + std::string(method));
        case net::WsErrorKind::Closed: return std::unexpected("CDP WebSocket closed");
        default: return std::unexpected("CDP WS error: " + message.error().message);
      }
    }
    if (!message->text) continue;
    auto parsed = nlohmann::json::parse(message->data, nullptr, false);
    if (parsed.is_discarded()) continue;
    if (parsed.is_object() && parsed.contains("method") && parsed["method"].is_string() && parsed["method"] == method) {
      return parsed;
    }
    connection.pending.push_back(std::move(parsed));
  }
}

}  // namespace kestrune::commands::browser
