// Managed mode: every provider's chat goes to the maker's chat service, which may ask for the
// media tools the request switched on.
#include <algorithm>

#include "commands/chat/chat_branches.h"
#include "commands/chat/chat_recording.h"
#include "commands/chat/chat_tool_catalogue.h"
#include "commands/chat/chat_tool_events.h"
#include "state/accessors.h"
#include "trellion/sdk/chat.h"

namespace kestrune::commands::chat {
namespace {

using nlohmann::json;
namespace sdk = ::trellion::sdk;

constexpr std::string_view kDefaultManagedModel = "grok-4-1-fast-non-reasoning";
constexpr std::string_view kDefaultSystemText =
    "You are a helpful AI assistant. When the user asks for images, visuals, art, illustrations, or diagrams, use "
    "the generate_image tool. When the user asks for video clips or animations, use the generate_video tool.";
constexpr std::string_view kManagedToolNames[] = {"generate_image",     "generate_video", "edit_image",
                                                  "generate_tts_audio", "list_gallery_items", "assemble_video",
                                                  "batch_images"};

bool is_managed_tool(const std::string& name) { return std::ranges::find(kManagedToolNames, name) != std::end(kManagedToolNames); }

std::optional<std::string> system_text(const ChatRequest& request) {
  if (request.system_prompt) return request.system_prompt;
  const bool media = std::ranges::any_of(request.tools, [](const std::string& name) {
    return name == "generate_image" || name == "generate_video";
  });
  return media ? std::optional<std::string>(kDefaultSystemText) : std::nullopt;
}

std::vector<sdk::ServiceChatTool> tool_definitions(const std::vector<std::string>& names) {
  std::vector<sdk::ServiceChatTool> tools;
  for (const auto& name : names) {
    if (!is_managed_tool(name)) continue;
    if (auto definition = media_tool_definition(name)) {
      tools.push_back({definition->value("name", ""), definition->value("description", ""),
                       definition->value("parameters", json())});
    }
  }
  return tools;
}

std::vector<sdk::ServiceChatMessage> starting_conversation(const ChatRequest& request) {
  std::vector<sdk::ServiceChatMessage> messages;
  if (auto system = system_text(request); system && !system->empty()) {
    messages.push_back(sdk::ServiceChatMessage::system(*system));
  }
  for (const auto& message : request.history) messages.push_back({message.role, message.content, {}, {}, {}});
  std::string content = request.prompt;
  for (const auto& image : request.images) {
    content += "\n[image:data:image/" + image.format + ";base64," + image.base64_data + "]";
  }
  messages.push_back(sdk::ServiceChatMessage::user(std::move(content)));
  return messages;
}

std::string input_text(const sdk::ContentBlock& block) {
  if (!block.input) return "{}";
  try {
    return json(*block.input).dump();
  } catch (const json::exception&) {
    return "";
  }
}

std::optional<std::vector<std::string>> citation_texts(const sdk::ListOrNull<sdk::Citation>& citations) {
  if (citations.empty()) return std::nullopt;
  std::vector<std::string> texts;
  for (const auto& citation : citations) {
    texts.push_back(citation.title.empty() ? citation.url : "[" + citation.title + "](" + citation.url + ")");
  }
  return texts;
}

}  // namespace

ChatReply chat_managed(const ChatRequest& request, state::AppState& state, shell::AppHandle& app,
                       const providers::RunControl& control) {
  const auto client = state::active_trellion_client(state);
  if (!client) return std::unexpected(std::string("Trellion AI error: no managed client"));
  const std::string model = request.model.value_or(std::string(kDefaultManagedModel));
  const auto tools = tool_definitions(request.tools);
  std::vector<sdk::ServiceChatMessage> messages = starting_conversation(request);
  ChatToolCall tool_base = tool_call_for(request, state);

  std::uint32_t input_tokens = 0;
  std::uint32_t output_tokens = 0;
  double media_cost = 0;
  // Requests already answered are paid for even when a later one fails.
  auto fail = [&](std::string text) -> ChatReply {
    if (input_tokens > 0 || output_tokens > 0) record_chat_usage(request.provider, model, input_tokens, output_tokens);
    return std::unexpected(std::move(text));
  };
  for (int sent = 0; sent < 5; ++sent) {
    // A Stop ends the request in flight too, as on the direct roads, not only between requests.
    if (control.stopped()) return fail("Generation cancelled");
    sdk::ServiceChatRequest body;
    body.model = model;
    body.messages = messages;
    if (!tools.empty()) body.tools = tools;
    body.temperature = static_cast<double>(request.temperature);
    body.max_tokens = static_cast<std::int32_t>(std::min<std::uint32_t>(request.max_tokens, INT32_MAX));
    body.provider_options = sdk::JsonObject{{"search", true}};
    auto replied = sdk::chat(*client, body, control.stop);
    if (!replied && control.stopped()) return fail("Generation cancelled");
    if (!replied) return fail("Trellion AI error: " + replied.error().text());
    const sdk::ChatResponse& response = replied->reply;
    if (response.usage) {
      input_tokens += static_cast<std::uint32_t>(std::max(response.usage->input_tokens, 0));
      output_tokens += static_cast<std::uint32_t>(std::max(response.usage->output_tokens, 0));
    }
    const auto calls = sdk::collect_tool_use_blocks(response);
    if (calls.empty()) {
      const std::int64_t ticks = replied->meta.cost_ticks;
      const double total = record_chat_usage(request.provider, model, input_tokens, output_tokens, ticks);
      log_chat_activity("trellion", model, request.prompt, input_tokens, output_tokens, total, app);
      GenerateTextResponse reply;
      reply.content = sdk::chat_response_text(response);
      reply.input_tokens = input_tokens;
      reply.output_tokens = output_tokens;
      reply.model_used = response.model;
      reply.citations = citation_texts(response.citations);
      reply.media_cost = media_cost;
      return reply;
    }
    std::vector<sdk::ContentBlock> blocks;
    for (const auto* block : calls) blocks.push_back(*block);
    messages.push_back({"assistant", std::string(), std::move(blocks), {}, {}});
    for (const auto* block : calls) {
      ChatToolCall call = tool_base;
      call.sandbox_path = state.sandbox_path ? state.sandbox_path->get() : std::nullopt;
      call.name = block->name.value_or("");
      call.arguments = input_text(*block);
      auto outcome = execute_chat_tool(call, state, app);
      media_cost += outcome.media_cost;
      messages.push_back(sdk::ServiceChatMessage::tool_result(block->id.value_or(""), std::move(outcome.text)));
    }
  }
  return fail("Chat tool loop reached maximum iterations");
}

}  // namespace kestrune::commands::chat
