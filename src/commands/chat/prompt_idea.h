#pragma once
// A prompt for the media prompt box: the user's prompt improved, a subject for the chosen style
// template, or a free idea, asked of one xAI model with the user's own key.

#include <expected>
#include <optional>
#include <string>

#include "records/records.h"
#include "state/app_state.h"

namespace kestrune::commands::chat {

struct PromptIdeaArgs {
  std::string media_type;
  std::optional<std::string> template_name;
  std::optional<std::string> template_prefix;
  std::optional<std::string> template_suffix;
  std::optional<std::string> prompt_text;
};
inline auto describe(records::For<PromptIdeaArgs> r) {
  using P = PromptIdeaArgs;
  return r.record("PromptIdeaArgs", r.required("mediaType", &P::media_type),
                  r.optional("templateName", &P::template_name), r.optional("templatePrefix", &P::template_prefix),
                  r.optional("templateSuffix", &P::template_suffix), r.optional("promptText", &P::prompt_text));
}

enum class PromptIdeaMode { Enhance, TemplateSubject, Idea };

struct PromptIdeaQuery {
  PromptIdeaMode mode;
  std::string system_prompt;
  std::string user_message;
  double temperature;
  int max_tokens;
  std::string fallback;  // answered when the reply carries no text
};

// The mode, the two messages and the sampling of a request; no network.
PromptIdeaQuery prompt_idea_query(const PromptIdeaArgs& args);

// Whitespace trimmed, then every double quote at either end removed.
std::string clean_prompt_idea(std::string_view text);

std::expected<std::string, std::string> generate_prompt_idea(const PromptIdeaArgs& args, const state::AppState& state);

}  // namespace kestrune::commands::chat
