#pragma once
// A page target played by the scripted WebSocket server: the page operations reach it through
// cdp_connect as they would a browser's page, and every open and close is counted.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser/devtools_client.h"
#include "commands/browser/page_operations.h"
#include "fakes/websocket_fake.h"

namespace kestrune::testing {

struct ScriptedTarget {
  fakes::FakeWebSocketServer server;
  std::string open_error;  // when set, the target cannot be made
  std::atomic<int> opened{0};
  std::mutex mutex;
  std::vector<std::string> closed;

  commands::browser::PageTargets targets() {
    return [this]() -> std::expected<commands::browser::OpenedTarget, std::string> {
      ++opened;
      if (!open_error.empty()) return std::unexpected(open_error);
      return commands::browser::OpenedTarget{{"T1", server.url("/devtools/page/T1")}, [this] {
                                               std::lock_guard lock(mutex);
                                               closed.push_back("T1");
                                             }};
    };
  }
  // Short waits, so a load event that never comes costs little.
  commands::browser::PageOptions options() {
    commands::browser::PageOptions options;
    options.load_wait = std::chrono::milliseconds(50);
    options.settle = std::chrono::milliseconds(1);
    options.close_wait = std::chrono::milliseconds(50);
    options.targets = targets();
    return options;
  }
  std::vector<std::string> closes() {
    std::lock_guard lock(mutex);
    return closed;
  }
  // The methods the operation sent, in order.
  std::vector<std::string> methods() {
    std::vector<std::string> out;
    auto record = server.wait_finished(0);
    if (!record) return out;
    for (const auto& message : record->messages) out.push_back(nlohmann::json::parse(message.data)["method"]);
    return out;
  }
};

inline std::string reply(std::uint64_t id, nlohmann::json result = nlohmann::json::object()) {
  return nlohmann::json{{"id", id}, {"result", std::move(result)}}.dump();
}
inline std::string load_event() { return R"({"method":"Page.loadEventFired","params":{"timestamp":1}})"; }

// Answers the next `count` commands, whose ids start at `first`, each with an empty result.
inline fakes::WsScript& answer(fakes::WsScript& script, std::uint64_t first, int count) {
  for (int i = 0; i < count; ++i) script.expect().text(reply(first + i));
  return script;
}

// A real PNG's base64 (1 × 1).
inline constexpr const char* kPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC";

}  // namespace kestrune::testing
