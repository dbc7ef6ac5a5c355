#pragma once
// AgentMessage, the one message of paired devices: {"type": tag, "data": record}, written as
// compact text with "type" first, or as a JSON value whose members are in name order. Optional
// fields are left out when empty, but a record's array form needs every element (null for an
// empty one); the readers' texts are the records layer's.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "records/records.h"

namespace tx_brivel_core {

namespace records = kestrune::records;

struct AgentTask {
  std::string task_id;
  std::string prompt;
  std::optional<std::string> model;
  std::optional<std::string> sandbox_path;
  std::optional<nlohmann::json> params;
  friend bool operator==(const AgentTask&, const AgentTask&) = default;
};
inline auto describe(records::For<AgentTask> r) {
  using R = AgentTask;
  return r.record("AgentTask", r.required("task_id", &R::task_id), r.required("prompt", &R::prompt),
                  r.optional_omitted("model", &R::model), r.optional_omitted("sandbox_path", &R::sandbox_path),
                  r.optional_omitted("params", &R::params));
}

struct AgentEvent {
  std::string task_id;
  std::uint64_t seq = 0;
  std::string event_type;
  nlohmann::json payload;  // null is a value
  friend bool operator==(const AgentEvent&, const AgentEvent&) = default;
};
inline auto describe(records::For<AgentEvent> r) {
  using R = AgentEvent;
  return r.record("AgentEvent", r.required("task_id", &R::task_id), r.required("seq", &R::seq),
                  r.required("event_type", &R::event_type), r.required("payload", &R::payload));
}

struct AgentResult {
  std::string task_id;
  bool success = false;
  std::optional<std::string> response;
  std::optional<std::string> error;
  friend bool operator==(const AgentResult&, const AgentResult&) = default;
};
inline auto describe(records::For<AgentResult> r) {
  using R = AgentResult;
  return r.record("AgentResult", r.required("task_id", &R::task_id), r.required("success", &R::success),
                  r.optional_omitted("response", &R::response), r.optional_omitted("error", &R::error));
}

struct PermissionRequest {
  std::string request_id;
  std::string task_id;
  std::string tool_name;
  std::string description;
  std::optional<std::string> preview;
  bool high_risk = false;
  friend bool operator==(const PermissionRequest&, const PermissionRequest&) = default;
};
inline auto describe(records::For<PermissionRequest> r) {
  using R = PermissionRequest;
  return r.record("PermissionRequest", r.required("request_id", &R::request_id), r.required("task_id", &R::task_id),
                  r.required("tool_name", &R::tool_name), r.required("description", &R::description),
                  r.optional_omitted("preview", &R::preview), r.required("high_risk", &R::high_risk));
}

struct PermissionResponse {
  std::string request_id;
  bool approved = false;
  bool remember = false;
  friend bool operator==(const PermissionResponse&, const PermissionResponse&) = default;
};
inline auto describe(records::For<PermissionResponse> r) {
  using R = PermissionResponse;
  return r.record("PermissionResponse", r.required("request_id", &R::request_id),
                  r.required("approved", &R::approved), r.defaulted("remember", &R::remember));
}

struct StatusQuery {
  std::optional<std::string> request_id;
  friend bool operator==(const StatusQuery&, const StatusQuery&) = default;
};
inline auto describe(records::For<StatusQuery> r) {
  return r.record("StatusQuery", r.optional_omitted("request_id", &StatusQuery::request_id));
}

struct StatusReport {
  std::optional<std::string> request_id;
  std::string device_name;
  std::uint32_t active_sessions = 0;
  std::uint64_t uptime_secs = 0;
  std::optional<nlohmann::json> extra;
  friend bool operator==(const StatusReport&, const StatusReport&) = default;
};
inline auto describe(records::For<StatusReport> r) {
  using R = StatusReport;
  return r.record("StatusReport", r.optional_omitted("request_id", &R::request_id), r.required("device_name", &R::device_name),
                  r.required("active_sessions", &R::active_sessions), r.required("uptime_secs", &R::uptime_secs),
                  r.optional_omitted("extra", &R::extra));
}

struct VoiceChunk {
  std::string stream_id;
  std::uint32_t seq = 0;
  std::string data;
  std::uint32_t sample_rate = 0;
  std::uint8_t channels = 0;
  bool final_chunk = false;
  friend bool operator==(const VoiceChunk&, const VoiceChunk&) = default;
};
inline auto describe(records::For<VoiceChunk> r) {
  using R = VoiceChunk;
  return r.record("VoiceChunk", r.required("stream_id", &R::stream_id), r.required("seq", &R::seq),
                  r.required("data", &R::data), r.required("sample_rate", &R::sample_rate),
                  r.required("channels", &R::channels), r.required("final_chunk", &R::final_chunk));
}

// One tool run asked of the other side; `arguments` is JSON text inside a string.
struct ToolProxyRequest {
  std::string request_id;
  std::string tool_name;
  std::string arguments;
  std::string sandbox_path;
  friend bool operator==(const ToolProxyRequest&, const ToolProxyRequest&) = default;
};
inline auto describe(records::For<ToolProxyRequest> r) {
  using R = ToolProxyRequest;
  return r.record("ToolProxyRequest", r.required("request_id", &R::request_id), r.required("tool_name", &R::tool_name),
                  r.required("arguments", &R::arguments), r.required("sandbox_path", &R::sandbox_path));
}

struct ToolProxyResponse {
  std::string request_id;
  bool success = false;
  std::string result;
  friend bool operator==(const ToolProxyResponse&, const ToolProxyResponse&) = default;
};
inline auto describe(records::For<ToolProxyResponse> r) {
  using R = ToolProxyResponse;
  return r.record("ToolProxyResponse", r.required("request_id", &R::request_id), r.required("success", &R::success),
                  r.required("result", &R::result));
}

using AgentMessageVariant = std::variant<AgentTask, AgentEvent, AgentResult, PermissionRequest, PermissionResponse,
                                         StatusQuery, StatusReport, VoiceChunk, ToolProxyRequest, ToolProxyResponse>;
struct AgentMessage : AgentMessageVariant {
  using AgentMessageVariant::AgentMessageVariant;
  AgentMessage() = default;
  friend bool operator==(const AgentMessage& a, const AgentMessage& b) {
    return static_cast<const AgentMessageVariant&>(a) == static_cast<const AgentMessageVariant&>(b);
  }

  // Compact text, "type" first.
  static std::string to_json(const AgentMessage& message);
  // A JSON value; its objects keep their members in name order ("data" before "type").
  static std::expected<nlohmann::json, std::string> to_value(const AgentMessage& message);
  // The reader's error texts; the text reader's end in " at line L column C".
  static std::expected<AgentMessage, std::string> from_json(std::string_view text);
  static std::expected<AgentMessage, std::string> from_value(const nlohmann::json& value);
};
inline auto describe(records::For<AgentMessage> e) {
  return e.adjacently_tagged("AgentMessage", "type", "data", e.value<AgentTask>("Task"), e.value<AgentEvent>("Event"),
                             e.value<AgentResult>("Result"), e.value<PermissionRequest>("PermissionRequest"),
                             e.value<PermissionResponse>("PermissionResponse"), e.value<StatusQuery>("StatusQuery"),
                             e.value<StatusReport>("StatusReport"), e.value<VoiceChunk>("VoiceChunk"),
                             e.value<ToolProxyRequest>("ToolProxyRequest"),
                             e.value<ToolProxyResponse>("ToolProxyResponse"));
}

// The tag of a message's kind ("Task", "Event", ...).
std::string_view message_tag(const AgentMessage& message);

}  // namespace tx_brivel_core
