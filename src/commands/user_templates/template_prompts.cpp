/*
 * Wraps a prompt in the prefix and suffix of a stored template. Both lookups share one search that
 * reads the store from disk again on each call, so an edit to the store shows in the next prompt.
 * The search hands the first match to the composer, which can also be called with texts that come
 * from no store.
 */
#include "commands/user_templates/template_prompts.h"

#include "commands/user_templates/template_store.h"

namespace kestrune::commands::user_templates {
namespace {

bool ends_in_space(const std::string& text) { return !text.empty() && (text.back() == ' ' || text.back() == '\n'); }

// `member` is a pointer to the string field to compare, so one loop serves both the name and the
// id lookup; the match is exact, case included.
template <class Member>
std::optional<std::string> apply_matching(const shell::AppHandle& app, Member member, std::string_view key,
                                          std::string_view prompt) {
  auto folder = dir(app);
  if (!folder) return std::nullopt;
  // `unreadable` is not looked at here: a damaged store arrives as an empty one, and the loop then
  // finds nothing.
  const auto loaded = load(store_path(*folder));
  for (const auto& t : loaded.store.templates)
    if (t.*member == key) return compose_template_prompt(t.prefix, t.suffix, prompt);
  return std::nullopt;
}

}  // namespace

std::string compose_template_prompt(std::string_view prefix, std::string_view suffix, std::string_view prompt) {
  std::string text;
  // The 3 covers the most that is added between the parts: one space and ". ".
  text.reserve(prefix.size() + prompt.size() + suffix.size() + 3);
  if (!prefix.empty()) {
    text.append(prefix);
    if (!ends_in_space(text)) text.push_back(' ');
  }
  text.append(prompt);
  if (!suffix.empty()) {
    // The whole text is tested, not just the prompt: prefix "a", an empty prompt and suffix "b"
    // give "a b", because the space after the prefix already separates them.
    if (!ends_in_space(text)) text.append(". ");
    text.append(suffix);
  }
  return text;
}

std::optional<std::string> apply_user_template_by_name(const shell::AppHandle& app, std::string_view key,
                                                       std::string_view prompt) {
  return apply_matching(app, &UserTemplate::name, key, prompt);
}

std::optional<std::string> apply_user_template(const shell::AppHandle& app, std::string_view key,
                                               std::string_view prompt) {
  return apply_matching(app, &UserTemplate::id, key, prompt);
}

}  // namespace kestrune::commands::user_templates
