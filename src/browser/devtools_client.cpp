/*
 * Exchanges DevTools commands and events over one WebSocket, with the calling thread doing the
 * reading: no message is handled unless a call here is waiting. A wait pulls messages through
 * next_message, lets absorb answer paused requests and dialogs, and parks other events in the
 * connection's pending queue for a later cdp_wait_for_event. The connection's state has no lock,
 * so calls on one connection must not overlap; only the id counter is shared between connections,
 * and it is atomic.
 */
#include "browser/devtools_client.h"

#include <atomic>

namespace kestrune::browser {
namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

std::atomic<std::uint64_t> id_counter{1};

std::chrono::milliseconds left_until(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

// Absent, ill-typed and empty texts all come back as "", so callers test for emptiness instead of
// catching JSON type errors.
std::string text_at(const json& object, const char* key) {
  if (!object.is_object()) return {};
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Sends a command whose reply nobody waits for (it is dropped when it arrives).
void send_unanswered(CdpConnection& connection, std::string_view method, json params) {
  // The id still comes from the shared counter, so this command's reply can't be mistaken for the
  // one a cdp_send is waiting for; having no "method", it is dropped by the read loops.
  json command = {{"id", id_counter.fetch_add(1)}, {"method", method}, {"params", std::move(params)}};
  (void)connection.socket->send_text(command.dump(), kCdpCommandTimeout);
}

void answer_paused_request(CdpConnection& connection, const json& params) {
  const std::string request_id = text_at(params, "requestId");
  if (request_id.empty()) return;
  // The contains test must come first: reading a missing key of a const JSON object with [] is
  // undefined. Without a "request" the guard is asked about an empty address.
  const std::string url = params.contains("request") ? text_at(params["request"], "url") : std::string();
  if (connection.guard) {
    if (auto allowed = connection.guard(url); !allowed) {
      // The refusal is noted before the browser is told, so it is on record by the time the failed
      // load shows up in a command's reply.
      connection.refused.push_back(allowed.error() + " — " + url);
      send_unanswered(connection, "Fetch.failRequest", {{"requestId", request_id}, {"errorReason", "BlockedByClient"}});
      return;
    }
  }
  send_unanswered(connection, "Fetch.continueRequest", {{"requestId", request_id}});
}

// Events after which no more is expected from the page; absorb still checks whose target they
// name.
bool ends_target(const std::string& method) {
  return method == "Inspector.detached" || method == "Inspector.targetCrashed" ||
         method == "Target.detachedFromTarget" || method == "Target.targetDestroyed" ||
         method == "Target.targetCrashed";
}

// Handles what the connection itself answers or notes; true when the event is used up.
bool absorb(CdpConnection& connection, const json& event) {
  const std::string method = text_at(event, "method");
  const json params = event.contains("params") ? event["params"] : json();
  if (method == "Fetch.requestPaused") {
    answer_paused_request(connection, params);
    return true;
  }
  if (method == "Page.javascriptDialogOpening" && connection.dismiss_dialogs) {
    send_unanswered(connection, "Page.handleJavaScriptDialog", {{"accept", false}});
    return true;
  }
  if (ends_target(method)) {
    const std::string target = text_at(params, "targetId");
    // An event that names no target counts as ours, as does any such event while the connection
    // has no target_id. It falls through to the false below, so callers must look at target_gone
    // after absorb.
    if (connection.target_id.empty() || target.empty() || target == connection.target_id) connection.target_gone = true;
  }
  return false;
}

std::string gone_text() { return "CDP target closed"; }

// The next message that is a JSON object, or the wait's failure text.
std::expected<json, std::string> next_message(CdpConnection& connection, Clock::time_point deadline,
                                              const std::string& deadline_text, const std::string& timeout_text) {
  while (true) {
    // Recomputed on each round, so skipped messages use up the same allowance and a chatty page
    // can't prolong the wait.
    auto left = left_until(deadline);
    if (left.count() == 0) return std::unexpected(deadline_text);
    auto message = connection.socket->receive(left);
    if (!message) {
      switch (message.error().kind) {
        case net::WsErrorKind::Timeout: return std::unexpected(timeout_text);
        case net::WsErrorKind::Closed: return std::unexpected(std::string("CDP WebSocket closed"));
        default: return std::unexpected("CDP WS error: " + message.error().message);
      }
    }
    if (!message->text) continue;
    // With exceptions turned off, malformed text yields a discarded value, which is skipped like a
    // binary message.
    auto parsed = json::parse(message->data, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) continue;
    return parsed;
  }
}

}  // namespace

// Only peeks at the counter without reserving the number: a command sent in between, on any
// connection, takes it.
std::uint64_t next_cdp_id() { return id_counter.load(); }

std::expected<CdpConnection, std::string> cdp_connect(const std::string& url) {
  auto socket = net::WebSocketClient::connect(url, std::chrono::seconds(10));
  if (!socket) return std::unexpected("CDP connect: " + socket.error().message);
  CdpConnection connection;
  connection.socket = std::move(*socket);
  return connection;
}

std::expected<json, std::string> cdp_send(CdpConnection& connection, std::string_view method, json params) {
  if (connection.target_gone) return std::unexpected(gone_text());
  const std::uint64_t id = id_counter.fetch_add(1);
  json command = {{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (auto sent = connection.socket->send_text(command.dump(), kCdpCommandTimeout); !sent) {
    return std::unexpected("CDP send " + std::string(method) + ": " + sent.error().message);
  }
  // The reply's time starts once the command is sent, so a send that took 5 s can still be
  // followed by a 15 s wait, 20 s in all.
  const auto deadline = Clock::now() + kCdpCommandTimeout;
  const std::string name(method);
  while (true) {
    auto parsed = next_message(connection, deadline, "CDP timeout waiting for response to " + name, "CDP timeout for " + name);
    if (!parsed) return std::unexpected(parsed.error());
    auto reply_id = parsed->find("id");
    // The type is checked before the value is read, since get would throw on a text id. Replies
    // bearing another id, such as that of a command that timed out earlier, are passed over.
    if (reply_id != parsed->end() && reply_id->is_number_unsigned() && reply_id->get<std::uint64_t>() == id) {
      if (parsed->contains("error")) {
        return std::unexpected("CDP error from " + name + ": " + (*parsed)["error"].dump());
      }
      return parsed->contains("result") ? (*parsed)["result"] : json();
    }
    // Paused requests have to be answered inside this loop: the reply to Page.navigate may itself
    // depend on the document request being let through.
    if (!parsed->contains("method") || absorb(connection, *parsed)) continue;
    if (connection.target_gone) return std::unexpected(gone_text());
    connection.pending.push_back(std::move(*parsed));
  }
}

std::expected<json, std::string> cdp_wait_for_event(CdpConnection& connection, std::string_view method,
                                                    std::chrono::milliseconds timeout) {
  // Parked events are searched before target_gone is tested, so an event that arrived before the
  // page went away can still be claimed. Taking the first match keeps arrival order among events
  // of one method.
  for (auto it = connection.pending.begin(); it != connection.pending.end(); ++it) {
    if (it->is_object() && it->contains("method") && (*it)["method"].is_string() && (*it)["method"] == method) {
      json event = std::move(*it);
      connection.pending.erase(it);
      return event;
    }
  }
  if (connection.target_gone) return std::unexpected(gone_text());
  const auto deadline = Clock::now() + timeout;
  const std::string name(method);
  while (true) {
    auto parsed = next_message(connection, deadline, "Timeout waiting for CDP event: " + name, "Timeout for " + name);
    if (!parsed) return std::unexpected(parsed.error());
    if (!parsed->contains("method")) continue;  // a reply nobody waits for any more
    // Compared before absorb and the parking below, so the awaited event goes straight to the
    // caller.
    if (text_at(*parsed, "method") == name) return std::move(*parsed);
    if (absorb(connection, *parsed)) continue;
    if (connection.target_gone) return std::unexpected(gone_text());
    connection.pending.push_back(std::move(*parsed));
  }
}

void cdp_close_page(CdpConnection& connection, const std::function<void()>& close, std::chrono::milliseconds wait) {
  // The close request goes out first and the loop then reads until the browser ends the page.
  // Events read here are absorbed but not parked, and the failure texts are empty because nobody
  // sees them.
  if (close) close();
  if (!connection.socket) return;
  const auto deadline = Clock::now() + wait;
  while (!connection.target_gone) {
    auto parsed = next_message(connection, deadline, "", "");
    if (!parsed) return;  // the socket ended, or the wait ran out
    if (parsed->contains("method")) (void)absorb(connection, *parsed);
  }
}

std::expected<void, std::string> cdp_guard_documents(CdpConnection& connection, AddressGuard guard) {
  // Stored before Fetch.enable is sent, because requests may already be paused while cdp_send
  // waits for that command's reply; with no guard set they would be let through.
  connection.guard = std::move(guard);
  json patterns = json::array({{{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Request"}}});
  auto enabled = cdp_send(connection, "Fetch.enable", {{"patterns", std::move(patterns)}});
  if (!enabled) return std::unexpected(enabled.error());
  return {};
}

}  // namespace kestrune::browser
