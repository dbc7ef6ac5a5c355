/*
 * Keeps the fixed table of tokenizer ids and aliases, and loads one definition file for each id. A
 * name is first resolved to an id through the table and then looked up among the tokenizers that
 * loaded, so a known name can still be unavailable. The process-wide registry is built once and
 * handed out as const; a file added after that load is not picked up.
 */
#include "commands/tokenizer/tokenizer_registry.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/logger.h"
#include "platform/paths.h"

namespace kestrune::commands::tokenizer {
namespace {

auto logger() { return base::logger_for("kestrune_lib::commands::tokenizer"); }

std::expected<std::string, std::string> read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(std::string(std::strerror(errno)));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::unexpected(std::string("read error"));
  return text.str();
}

}  // namespace

const std::vector<TokenizerRow>& tokenizer_table() {
  static const std::vector<TokenizerRow> rows = {
      {"gpt4o", {"gpt4o", "gpt-4o", "gpt4", "gpt-4", "openai", "chatgpt"}},
      {"claude", {"claude", "anthropic"}},
      {"deepseek", {"deepseek", "deepseek-v3"}},
      {"grok2", {"grok2", "grok-2", "grok", "xai"}},
      {"gemini", {"gemini", "gemma", "google"}},
  };
  return rows;
}

// "GPT-4O" is lowered to "gpt-4o", which finds the row "gpt4o". The returned view points at a
// string literal, not at `name`, so it outlives the argument.
std::string_view resolve_tokenizer_alias(std::string_view name) {
  std::string lowered(name);
  // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
  // for non-ASCII bytes.
  for (auto& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& row : tokenizer_table()) {
    for (auto alias : row.aliases) {
      if (alias == lowered) return row.id;
    }
  }
  return "gpt4o";
}

std::filesystem::path tokenizer_folder() {
  return std::filesystem::path(platform::home_dir()) / ".kestrune" / "models" / "tokenizers";
}

TokenizerRegistry TokenizerRegistry::load(const std::filesystem::path& folder) {
  TokenizerRegistry registry;
  for (const auto& row : tokenizer_table()) {
    const auto path = folder / row.id / "tokenizer.json";
    auto text = read_text(path);
    // Gives a read failure the same type as a parse failure, so the one check below handles both.
    // A failed row is skipped and the others still load.
    auto loaded = text ? kestrune::tokenizer::Tokenizer::from_json_text(*text)
                       : std::expected<kestrune::tokenizer::Tokenizer, std::string>(std::unexpected(text.error()));
    if (!loaded) {
      logger()->warn("Failed to load {} tokenizer from {}: {}", row.id, path.string(), loaded.error());
      continue;
    }
    // Logged before the next line moves the tokenizer out of `loaded`.
    logger()->info("Loaded {} tokenizer (vocab={})", row.id, loaded->vocab_size());
    registry.loaded_.emplace(std::string(row.id), std::move(*loaded));
  }
  if (registry.loaded_.empty()) logger()->error("No tokenizers loaded! Token counting will fail.");
  return registry;
}

// The pointer refers into the map and is valid only while this registry lives. The error quotes
// the name as asked for, and lists the loaded ids in sorted order.
std::expected<const kestrune::tokenizer::Tokenizer*, std::string> TokenizerRegistry::get(std::string_view name) const {
  if (auto found = loaded_.find(resolve_tokenizer_alias(name)); found != loaded_.end()) return &found->second;
  std::string available = "[";
  for (const auto& [id, tokenizer] : loaded_) {
    if (available.size() > 1) available += ", ";
    available += "\"" + id + "\"";
  }
  available += "]";
  return std::unexpected("Tokenizer '" + std::string(name) + "' not available. Available: " + available);
}

const TokenizerRegistry& process_tokenizers() {
  static const TokenizerRegistry registry = TokenizerRegistry::load(tokenizer_folder());
  return registry;
}

}  // namespace kestrune::commands::tokenizer
