#pragma once
// The chat operation: one conversation to the service, the model's whole answer back.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trellion/sdk/call.h"
#include "trellion/sdk/wire_types.h"

namespace trellion::sdk {

// One block of a reply or of a request message. "text" blocks carry reply text, "tool_use"
// blocks one tool call (id, name, input); other kinds pass through unchanged.
struct ContentBlock {
  std::string type{};
  std::optional<std::string> text{};
  std::optional<std::string> id{};
  std::optional<std::string> name{};
  std::optional<JsonObject> input{};
  std::optional<std::string> thought_signature{};
  std::optional<std::string> data{};
  std::optional<std::string> file_name{};
  std::optional<std::string> mime_type{};
};
inline auto describe(records::For<ContentBlock> r) {
  return r.record("ContentBlock", r.required("type", &ContentBlock::type),
                  r.optional_omitted("text", &ContentBlock::text),
                  r.optional_omitted("id", &ContentBlock::id),
                  r.optional_omitted("name", &ContentBlock::name),
                  r.optional_omitted("input", &ContentBlock::input),
                  r.optional_omitted("thought_signature", &ContentBlock::thought_signature),
                  r.optional_omitted("data", &ContentBlock::data),
                  r.optional_omitted("file_name", &ContentBlock::file_name),
                  r.optional_omitted("mime_type", &ContentBlock::mime_type));
}

struct ServiceChatMessage {
  std::string role{};
  std::optional<std::string> content{};
  std::optional<std::vector<ContentBlock>> content_blocks{};
  std::optional<std::string> tool_call_id{};
  std::optional<bool> is_error{};

  static ServiceChatMessage system(std::string text) { return {"system", std::move(text), {}, {}, {}}; }
  static ServiceChatMessage user(std::string text) { return {"user", std::move(text), {}, {}, {}}; }
  static ServiceChatMessage tool_result(std::string call_id, std::string text) {
    return {"tool", std::move(text), {}, std::move(call_id), {}};
  }
};
inline auto describe(records::For<ServiceChatMessage> r) {
  return r.record("ServiceChatMessage", r.required("role", &ServiceChatMessage::role),
                  r.omitted("content", &ServiceChatMessage::content),
                  r.omitted("content_blocks", &ServiceChatMessage::content_blocks),
                  r.omitted("tool_call_id", &ServiceChatMessage::tool_call_id),
                  r.omitted("is_error", &ServiceChatMessage::is_error));
}

struct ServiceChatTool {
  std::string name{};
  std::string description{};
  std::optional<nlohmann::json> parameters{};  // the tool's parameter schema
};
inline auto describe(records::For<ServiceChatTool> r) {
  return r.record("ServiceChatTool", r.required("name", &ServiceChatTool::name),
                  r.required("description", &ServiceChatTool::description),
                  r.omitted("parameters", &ServiceChatTool::parameters));
}

struct ServiceChatRequest {
  std::string model{};
  std::vector<ServiceChatMessage> messages{};
  std::optional<std::vector<ServiceChatTool>> tools{};
  std::optional<bool> stream{};
  std::optional<double> temperature{};
  std::optional<std::int32_t> max_tokens{};
  std::optional<JsonObject> provider_options{};
};
inline auto describe(records::For<ServiceChatRequest> r) {
  return r.record("ServiceChatRequest", r.required("model", &ServiceChatRequest::model),
                  r.required("messages", &ServiceChatRequest::messages),
                  r.omitted("tools", &ServiceChatRequest::tools), r.omitted("stream", &ServiceChatRequest::stream),
                  r.omitted("temperature", &ServiceChatRequest::temperature),
                  r.omitted("max_tokens", &ServiceChatRequest::max_tokens),
                  r.omitted("provider_options", &ServiceChatRequest::provider_options));
}

struct ChatUsage {
  std::int32_t input_tokens = 0;
  std::int32_t output_tokens = 0;
  std::int64_t cost_ticks = 0;
};
inline auto describe(records::For<ChatUsage> r) {
  return r.record("ChatUsage", r.required("input_tokens", &ChatUsage::input_tokens),
                  r.required("output_tokens", &ChatUsage::output_tokens),
                  r.required("cost_ticks", &ChatUsage::cost_ticks));
}

struct Citation {
  std::string title{};
  std::string url{};
  std::string text{};
  std::int32_t index = 0;
};
inline auto describe(records::For<Citation> r) {
  return r.record("Citation", r.defaulted("title", &Citation::title), r.defaulted("url", &Citation::url),
                  r.defaulted("text", &Citation::text), r.defaulted("index", &Citation::index));
}

struct ChatResponse {
  std::string id{};
  std::string model{};
  ListOrNull<ContentBlock> content{};
  std::optional<ChatUsage> usage{};
  std::string stop_reason{};
  ListOrNull<Citation> citations{};
};
inline auto describe(records::For<ChatResponse> r) {
  return r.record("ChatResponse", r.required("id", &ChatResponse::id), r.required("model", &ChatResponse::model),
                  r.defaulted("content", &ChatResponse::content), r.optional("usage", &ChatResponse::usage),
                  r.defaulted("stop_reason", &ChatResponse::stop_reason),
                  r.defaulted("citations", &ChatResponse::citations));
}

// POST /tai/v1/chat with the retrying machinery; the request is sent as given (stream unset). A
// triggered `stop` ends the request in flight and its retries.
std::expected<Replied<ChatResponse>, Error> chat(const TrellionClient& client, const ServiceChatRequest& request,
                                                 std::stop_token stop = {});

// The text of every "text" block that carries text, in order.
std::vector<std::string_view> collect_text_blocks(const ChatResponse& response);
// Those texts joined with nothing between them.
std::string chat_response_text(const ChatResponse& response);
// Every "tool_use" block, in order.
std::vector<const ContentBlock*> collect_tool_use_blocks(const ChatResponse& response);

}  // namespace trellion::sdk
