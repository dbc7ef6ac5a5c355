#pragma once
// One computer-use session: a Gemini computer-use model drives a page of the shared headless
// browser turn by turn, seeing a screenshot after every action; actions the model marks as
// needing confirmation are put to the user first.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "providers/google/cu_actions.h"
#include "providers/run_control.h"
#include "records/records.h"
#include "shell/event.h"
#include "state/question_owner.h"

namespace kestrune::providers::google::computer_use {

struct ComputerUseOutcome {
  std::string message;
  std::vector<std::string> actions;
  std::uint64_t iterations = 0;
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
};

// Sends one event to every window: its name and its JSON payload text.
using EventSink = std::function<void(std::string_view event, std::string payload_json)>;

// Makes a fresh one-shot responder the permission channel's pending request (closing one still
// pending) and gives the user's "approved" answer; a closed responder breaks the future.
// Makes a fresh responder the pending question `request_id` of the permission channel.
using RegisterPending = std::function<std::future<bool>(const std::string& request_id)>;

struct CuStatusPayload {
  std::string session_id;
  std::string status;
  std::uint64_t iteration = 0;
  std::uint64_t max_iterations = 0;
  std::optional<std::string> message;
};
// "message" is always written, null when there is none; a text without the key is the agent
// tool's form below, so reading one back keeps the form it was written in.
inline auto describe(records::For<CuStatusPayload> r) {
  using P = CuStatusPayload;
  return r.record("CuStatusPayload", r.required("sessionId", &P::session_id), r.required("status", &P::status),
                  r.required("iteration", &P::iteration), r.required("maxIterations", &P::max_iterations),
                  r.required("message", &P::message));
}

struct BrowserStepPayload {
  std::string session_id;
  std::string base64_data;
  std::string url;
  std::string title;
  std::uint64_t iteration = 0;
  std::optional<std::string> action_taken;
};
inline auto describe(records::For<BrowserStepPayload> r) {
  using P = BrowserStepPayload;
  return r.record("BrowserStepPayload", r.required("sessionId", &P::session_id),
                  r.required("base64Data", &P::base64_data), r.required("url", &P::url), r.required("title", &P::title),
                  r.required("iteration", &P::iteration), r.optional("actionTaken", &P::action_taken));
}

struct PermissionRequestPayload {
  std::string description;
  std::optional<std::string> diff;
  bool high_risk = true;
  std::optional<state::QuestionOwner> owner;  // whose run asks; left out when none was given
  std::string preview;
  std::string request_id;
  std::string tool_name;
};
inline auto describe(records::For<PermissionRequestPayload> r) {
  using P = PermissionRequestPayload;
  return r.record("PermissionRequestPayload", r.required("description", &P::description), r.optional("diff", &P::diff),
                  r.required("high_risk", &P::high_risk), r.omitted("owner", &P::owner), r.required("preview", &P::preview),
                  r.required("request_id", &P::request_id), r.required("tool_name", &P::tool_name));
}

// The agent's computer_use tool says how its run stands with the same keys, "message" left out
// when it has none.
struct CuToolStatus {
  std::string session_id;
  std::string status;
  std::uint64_t iteration = 0;
  std::uint64_t max_iterations = 0;
  std::optional<std::string> message;
};
inline auto describe(records::For<CuToolStatus> r) {
  using P = CuToolStatus;
  return r.record("CuToolStatus", r.required("sessionId", &P::session_id), r.required("status", &P::status),
                  r.required("iteration", &P::iteration), r.required("maxIterations", &P::max_iterations),
                  r.omitted("message", &P::message));
}
// "cu-status" from either road.
struct CuStatus : std::variant<CuStatusPayload, CuToolStatus> {
  using variant::variant;
};
inline auto describe(records::For<CuStatus> e) {
  return e.untagged("CuStatus", e.value<CuStatusPayload>("session"), e.value<CuToolStatus>("tool"));
}

inline constexpr std::string_view kCuStatusEvent = "cu-status";
inline constexpr std::string_view kCuScreenshotEvent = "cu-screenshot";
inline constexpr std::string_view kPermissionRequestEvent = "agent-permission-request";
inline constexpr shell::PageEvent<CuStatus> kCuStatus{kCuStatusEvent};
inline constexpr shell::PageEvent<BrowserStepPayload> kCuScreenshot{kCuScreenshotEvent};

// The loop's slice of the event table ("agent-permission-request" is the approvals' own).
inline constexpr shell::EventEntry kEvents[] = {shell::declared(kCuStatus), shell::declared(kCuScreenshot)};

struct RunInputs {
  EventSink emit;
  std::string session_id;
  std::string start_url;
  std::string task;
  std::string model;
  std::string api_key;
  std::uint64_t max_iterations = 50;
  std::shared_ptr<std::atomic<bool>> cancelled;
  RegisterPending register_pending;  // empty: no permission channel, every confirmation is denied
  std::optional<state::QuestionOwner> owner;  // whose run the confirmations are asked for
  // Where the model is reached, and what the browser page may open.
  std::string base_url;
  CuOpenOptions browser;
  std::chrono::milliseconds confirmation_timeout{300'000};
  RunControl control;  // retry waits and stop
};

// Ends with the outcome, or the failure text of set-up, capture, request or a confirmed action.
// The page target is closed on every end.
std::expected<ComputerUseOutcome, std::string> run(RunInputs inputs);

void emit_cu_screenshot(const EventSink& emit, const std::string& session_id,
                        const CuPageState& state, std::uint64_t iteration,
                        std::optional<std::string> action);
std::string cu_status_json(const CuStatusPayload& payload);

}  // namespace kestrune::providers::google::computer_use
