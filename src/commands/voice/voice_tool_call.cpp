// A voice session's function calls: running one in the sandbox and answering the model.

#include "base/logger.h"
#include "commands/agent/session/sandbox_runner.h"
#include "commands/voice/voice_events.h"
#include "commands/voice/voice_session.h"
#include "commands/voice/voice_text.h"
#include "runtime/cell.h"
#include "safe_exec/safe_exec.h"
#include "shell/app_handle.h"

namespace kestrune::commands::voice {
namespace {

auto logger() { return base::logger_for("kestrune_lib::commands::voice"); }

std::string run_command(std::string_view arguments, const VoiceToolContext& context) {
  const auto parsed = nlohmann::json::parse(arguments, nullptr, false);
  std::string command;
  std::vector<std::string> args;
  if (parsed.is_object()) {
    if (auto it = parsed.find("command"); it != parsed.end() && it->is_string()) command = it->get<std::string>();
    if (auto it = parsed.find("args"); it != parsed.end() && it->is_array())
      for (const auto& element : *it)
        if (element.is_string()) args.push_back(element.get<std::string>());
  }
  auto ran = safe_exec::safe_exec(command, args, context.sandbox, voice_endpoints().command_timeout);
  return ran ? *ran : "Command blocked: " + ran.error();
}

}  // namespace

VoiceEndpoints voice_endpoints() { return runtime::process_cell<VoiceEndpoints>().get(); }

void set_voice_endpoints(VoiceEndpoints endpoints) { runtime::process_cell<VoiceEndpoints>().set(std::move(endpoints)); }

std::string truncate_tool_output(std::string_view text) {
  constexpr std::size_t kLimit = 4000;
  if (text.size() <= kLimit) return std::string(text);
  const std::string_view head = head_on_boundary(text, kLimit);
  const auto line_break = head.rfind('\n');
  const std::size_t cut = line_break == std::string_view::npos ? head.size() : line_break;
  return std::string(text.substr(0, cut)) + "\n\n... [truncated \xe2\x80\x94 output was " + std::to_string(text.size()) +
         " bytes, showing first " + std::to_string(cut) + "]";
}

std::string function_output_message(std::string_view call_id, std::string_view output) {
  const nlohmann::ordered_json item{{"type", "function_call_output"}, {"call_id", call_id}, {"output", output}};
  return nlohmann::ordered_json{{"type", "conversation.item.create"}, {"item", item}}.dump(
      -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<void, std::string> voice_send_tool_result(VoiceSocketSlot& slot, std::string_view call_id,
                                                        std::string_view output) {
  logger()->info("[Voice] Sending tool result for call_id={} ({} bytes)", call_id, output.size());
  std::lock_guard lock(slot.mutex);
  if (!slot.socket) return std::unexpected(std::string("WebSocket closed"));
  const auto timeout = voice_endpoints().send_timeout;
  if (auto sent = slot.socket->send_text(function_output_message(call_id, output), timeout); !sent)
    return std::unexpected("Failed to send function result: " + sent.error().message);
  // The continuation's members in the order the service's examples give them, type first.
  const nlohmann::ordered_json more{{"type", "response.create"},
                                    {"response", nlohmann::ordered_json{{"modalities", {"text", "audio"}}}}};
  if (auto sent = slot.socket->send_text(more.dump(), timeout); !sent)
    return std::unexpected("Failed to request continuation: " + sent.error().message);
  logger()->info("[Voice] Tool result sent successfully for call_id={}", call_id);
  return {};
}

void voice_tool_call(std::string_view name, std::string_view call_id, std::string_view arguments,
                     const VoiceToolContext& context, shell::AppHandle& app, VoiceSessionLog* log) {
  logger()->info("[Voice] Executing tool '{}' (call_id: {}, sandbox: {})", name, call_id, context.sandbox);
  std::string raw;
  if (name == "execute_command") {
    raw = run_command(arguments, context);
  } else {
    agent::tools::ToolCallContext call;
    call.sandbox_path = context.sandbox;
    call.xai_api_key = context.api_key;
    call.tool_call_id = std::string(call_id);
    call.app = app.shared_from_this();
    call.openai_api_key = context.openai_api_key;
    call.gemini_api_key = context.gemini_api_key;
    call.xai_base_url = context.http_base;
    call.image_model = context.image_model;
    call.video_model = context.video_model;
    raw = agent::session::execute_tool_call(name, arguments, call);
  }
  logger()->info("[Voice] Tool '{}' returned {} bytes", name, raw.size());
  const std::string model_text = truncate_tool_output(raw);
  if (log) append_voice_transcript(*log, "system", "Tool " + std::string(name) + " result: " + shortened(model_text, 200, "..."));
  shell::emit(app, kToolResult,
              VoiceToolResult{std::string(call_id), std::string(name), shortened(model_text, 1000, "... [truncated]"),
                              "completed"});
  if (auto sent = voice_send_tool_result(*context.sender, call_id, model_text); !sent) {
    logger()->error("[Voice] FAILED to send tool result for '{}': {}", name, sent.error());
    shell::emit(app, kError, VoiceError{"Failed to send tool result: " + sent.error()});
  } else {
    logger()->info("[Voice] Tool result delivered to Grok for '{}'", name);
  }
}

}  // namespace kestrune::commands::voice
