#pragma once
// The tokenizers token counts use: five fixed ids with their aliases, each loaded from
// "{home}/.kestrune/models/tokenizers/{id}/tokenizer.json" when first needed, once per process.

#include <array>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tokenizer/tokenizer.h"

namespace kestrune::commands::tokenizer {

struct TokenizerRow {
  std::string_view id;
  std::vector<std::string_view> aliases;  // the id first
};
const std::vector<TokenizerRow>& tokenizer_table();

// Lower-cased, matched against every alias; anything else, the empty name too, is "gpt4o".
std::string_view resolve_tokenizer_alias(std::string_view name);

// The folder the definition files are read from, below the home folder.
std::filesystem::path tokenizer_folder();

// The loaded tokenizers by id. Only rows whose file loaded are present.
class TokenizerRegistry {
 public:
  // Loads every row from `folder`, logging each outcome.
  static TokenizerRegistry load(const std::filesystem::path& folder);

  // The tokenizer for a model or family name, or "Tokenizer '{name}' not available. Available: [...]".
  std::expected<const kestrune::tokenizer::Tokenizer*, std::string> get(std::string_view name) const;
  const std::map<std::string, kestrune::tokenizer::Tokenizer, std::less<>>& loaded() const { return loaded_; }

 private:
  std::map<std::string, kestrune::tokenizer::Tokenizer, std::less<>> loaded_;
};

// The process-wide registry, loaded from `tokenizer_folder()` by its first caller; concurrent
// first callers wait for that one load.
const TokenizerRegistry& process_tokenizers();

}  // namespace kestrune::commands::tokenizer
