#include "commands/chat/default_chat_model.h"

#include "commands/models/model_commands.h"

namespace kestrune::commands::chat {

std::optional<std::string> catalogue_default_chat_model(TextProvider provider) {
  std::string_view catalogue_provider;
  switch (provider) {
    case TextProvider::Gemini: catalogue_provider = "Google"; break;
    case TextProvider::OpenAi: catalogue_provider = "OpenAI"; break;
    case TextProvider::DeepSeek: catalogue_provider = "DeepSeek"; break;
    case TextProvider::Claude:
    case TextProvider::Xai:
    case TextProvider::Vertex: return std::nullopt;
  }
  auto found = models::get_default_model(catalogue_provider, "text");
  return found ? *found : std::nullopt;
}

void fill_default_chat_model(ChatRequest& request, TextProvider provider) {
  if (request.model && request.model->empty()) request.model.reset();
  if (!request.model) request.model = catalogue_default_chat_model(provider);
}

}  // namespace kestrune::commands::chat
