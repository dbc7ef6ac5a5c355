#pragma once
// The model a chat message names when the user chose "Default": the model catalogue's default
// text model of the provider. Anthropic and xAI keep the chat's own defaults, Vertex AI has none
// (its proxy serves several families and needs a named model).

#include <optional>
#include <string>

#include "commands/chat/chat_request.h"
#include "commands/chat/text_provider.h"

namespace kestrune::commands::chat {

std::optional<std::string> catalogue_default_chat_model(TextProvider provider);

// An empty model counts as none; none becomes the catalogue default where there is one.
void fill_default_chat_model(ChatRequest& request, TextProvider provider);

}  // namespace kestrune::commands::chat
