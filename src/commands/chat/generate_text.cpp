#include "commands/chat/generate_text.h"

#include "commands/chat/chat_branches.h"
#include "commands/chat/chat_routing.h"
#include "commands/chat/chat_settings.h"
#include "commands/chat/knowledge_context.h"
#include "commands/chat/running_chats.h"
#include "commands/chat/single_completion_chat.h"
#include "commands/chat/text_provider.h"

namespace kestrune::commands::chat {
namespace {

// Managed mode answers every provider when its switch is on, its client exists and no skills are
// asked for (skills need the provider itself).
bool managed_route(const ChatRequest& request, const state::AppState& state) {
  if (!state.use_trellion || !state.use_trellion->get()) return false;
  const bool client = state.trellion_client && state.trellion_client->get() != nullptr;
  const bool skills = request.skills && !request.skills->empty();
  return client && !skills;
}

}  // namespace

std::expected<GenerateTextResponse, std::string> generate_text(ChatRequest request, state::AppState& state,
                                                               shell::AppHandle& app) {
  auto provider = parse_text_provider(request.provider);
  if (!provider) return std::unexpected(std::move(provider.error()));

  const ChatSettings settings = chat_settings();
  if (request.linked_rag_corpus_ids && !request.linked_rag_corpus_ids->empty() && !request.prompt.empty()) {
    if (auto key = state.tai_api_key ? state.tai_api_key->get() : std::nullopt) {
      if (auto prompt = system_prompt_with_contexts(request.system_prompt, *request.linked_rag_corpus_ids,
                                                    request.prompt, settings.trellion_base_url, *key)) {
        request.system_prompt = std::move(prompt);
      }
    }
  }

  RunningChat running;
  const providers::RunControl control{running.token(), {}};
  std::expected<GenerateTextResponse, std::string> reply;
  const ChatBranch branch = choose_chat_branch(*provider, request.tools, managed_route(request, state));
  switch (branch) {
    case ChatBranch::Managed: reply = chat_managed(request, state, app, control); break;
    case ChatBranch::Xai: reply = chat_xai(request, state, app, control); break;
    case ChatBranch::Anthropic: reply = chat_anthropic(request, state, app, control); break;
    case ChatBranch::Gemini: reply = chat_gemini(request, state, app, control); break;
    case ChatBranch::OpenAiCompat: reply = chat_openai_compat(request, *provider, state, app, control); break;
    case ChatBranch::SingleCompletion: reply = chat_single_completion(request, *provider, state, app, control); break;
  }
  // A stopped call answers the same whatever its branch made of the aborted request.
  if (running.stopped()) return std::unexpected(std::string(kGenerationCancelled));
  return reply;
}

void cancel_generation(state::AppState& state) {
  stop_running_chats();
  if (state.generation_cancelled) state.generation_cancelled->store(true);
}

}  // namespace kestrune::commands::chat
