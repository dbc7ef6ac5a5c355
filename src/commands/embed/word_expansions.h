#pragma once
// Words related to one word, asked of a chat model as a JSON array: the maker's service in
// managed mode, else xAI with the user's key, then OpenAI.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "state/app_state.h"

namespace kestrune::commands::embed {

std::string word_expansion_prompt(std::string_view word, std::uint8_t count);

// The text from its first "[" through its last "]" decoded as a list of strings.
std::expected<std::vector<std::string>, std::string> word_list_parse_error(std::string_view text);

// One OpenAI-compatible chat completion (30 s limit), its content read as a word list.
std::expected<std::vector<std::string>, std::string> request_word_list(const std::string& url, const std::string& key,
                                                                       const std::string& model,
                                                                       const std::string& prompt);

std::expected<std::vector<std::string>, std::string> generate_word_expansions(std::string_view word,
                                                                              std::uint8_t count,
                                                                              const state::AppState& state);

}  // namespace kestrune::commands::embed
