#pragma once
// The outside addresses these commands post to: settings with the public defaults, so a
// deployment (or a test) can aim them elsewhere. Scheme and host, no trailing slash.

#include <string>

namespace kestrune::commands::embed {

struct EmbedEndpoints {
  std::string gemini = "https://generativelanguage.googleapis.com";
  std::string openai = "https://api.openai.com";
  std::string xai = "https://api.x.ai";
  std::string maker_ai_service = "https://api.trellion.ai";  // "/openai" is appended for its proxy
};

EmbedEndpoints embed_endpoints();
void set_embed_endpoints(EmbedEndpoints endpoints);

}  // namespace kestrune::commands::embed
