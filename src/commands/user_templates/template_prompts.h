#pragma once
// Putting a user template around a generation prompt. The image and video commands look a key
// up by name first, then by id, and use the prompt unchanged when neither finds a template.

#include <optional>
#include <string>
#include <string_view>

#include "shell/app_handle.h"

namespace kestrune::commands::user_templates {

// The prefix (and one space unless it ends in a space or line feed), the prompt, then, when
// there is a suffix, ". " unless the text so far ends in a space or line feed, and the suffix.
std::string compose_template_prompt(std::string_view prefix, std::string_view suffix, std::string_view prompt);

// The prompt composed with the first template, in store order, whose name is `key`; nothing
// when none is, or when the store cannot be found or read.
std::optional<std::string> apply_user_template_by_name(const shell::AppHandle& app, std::string_view key,
                                                       std::string_view prompt);

// The same, matching the template's id.
std::optional<std::string> apply_user_template(const shell::AppHandle& app, std::string_view key,
                                               std::string_view prompt);

}  // namespace kestrune::commands::user_templates
