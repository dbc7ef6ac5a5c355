/*
 * Turns text into token, character and byte counts with the tokenizers of the registry passed in.
 * A file is read and checked first and then counted like any other text, while a batch looks its
 * tokenizer up once and adds up totals as it goes. Failures come back as message strings, and the
 * first one ends the call without a partial result. Nothing is kept between calls.
 */
#include "commands/tokenizer/token_counts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/utf8.h"
#include "platform/paths.h"

namespace kestrune::commands::tokenizer {
namespace {

constexpr std::size_t kPreviewBytes = 100;

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which gives one per code
// point: C3 A9 counts as 1.
std::uint64_t character_count(std::string_view text) {
  return static_cast<std::uint64_t>(
      std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The caller passes an id that is already resolved, so the answer names the tokenizer used and not
// the alias asked for.
std::expected<TokenCount, std::string> count_with(const kestrune::tokenizer::Tokenizer& tokenizer,
                                                  std::string_view text, std::string_view id) {
  auto ids = tokenizer.encode(text);
  if (!ids) return std::unexpected("Tokenization failed: " + ids.error());
  // Filled by position: tokens, chars, bytes, model. Reordering the members of TokenCount would
  // swap counts here without a compile error.
  return TokenCount{ids->size(), character_count(text), text.size(), std::string(id)};
}

std::expected<std::string, std::string> read_regular_file(const std::string& path) {
  const auto resolved = platform::expand_tilde(path);
  struct stat info {};
  // The type is checked before the file is opened, because opening a FIFO can already block. stat
  // follows symbolic links, so a link to a regular file is accepted.
  if (::stat(resolved.c_str(), &info) != 0) return std::unexpected(std::string(std::strerror(errno)));
  if (S_ISDIR(info.st_mode)) return std::unexpected(std::string(std::strerror(EISDIR)));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("not a regular file"));
  std::ifstream in(resolved, std::ios::binary);
  if (!in) return std::unexpected(std::string(std::strerror(errno)));
  std::ostringstream text;
  // For an empty file this sets the fail bit on `text`, not on `in`, so the result is an empty
  // string and not an error.
  text << in.rdbuf();
  if (in.bad()) return std::unexpected(std::string(std::strerror(errno)));
  auto content = std::move(text).str();
  // character_count is right only for valid UTF-8.
  if (!base::is_valid_utf8(content)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return content;
}

}  // namespace

std::string text_preview(std::string_view text) {
  if (text.size() <= kPreviewBytes) return std::string(text);
  // Steps back from byte 100 to the start of the character that spans it. With a four-byte
  // character at bytes 98 to 101 the cut moves to 98, and the preview is 98 bytes plus the dots.
  std::size_t cut = kPreviewBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "...";
}

std::expected<TokenCount, std::string> count_tokens(const TokenizerRegistry& registry, std::string_view text,
                                                    const std::optional<std::string>& model) {
  const std::string name = model.value_or("gpt4o");
  auto tokenizer = registry.get(name);
  if (!tokenizer) return std::unexpected(tokenizer.error());
  return count_with(**tokenizer, text, resolve_tokenizer_alias(name));
}

std::expected<TokenCount, std::string> count_tokens_file(const TokenizerRegistry& registry, const std::string& path,
                                                         const std::optional<std::string>& model) {
  auto content = read_regular_file(path);
  if (!content) return std::unexpected("Failed to read " + path + ": " + content.error());
  return count_tokens(registry, *content, model);
}

std::expected<TokenBatchCount, std::string> count_tokens_batch(const TokenizerRegistry& registry,
                                                               const std::vector<std::string>& texts,
                                                               const std::optional<std::string>& model) {
  const std::string name = model.value_or("gpt4o");
  auto tokenizer = registry.get(name);
  if (!tokenizer) return std::unexpected(tokenizer.error());
  // A view into the static tokenizer table, so it stays valid for the whole loop.
  const auto id = resolve_tokenizer_alias(name);
  TokenBatchCount batch;
  batch.total.model = std::string(id);
  for (const auto& text : texts) {
    auto count = count_with(**tokenizer, text, id);
    if (!count) return std::unexpected(count.error());
    batch.total.tokens += count->tokens;
    batch.total.chars += count->chars;
    batch.total.bytes += count->bytes;
    batch.items.push_back(std::move(*count));
  }
  return batch;
}

std::expected<AllModelsTokenCount, std::string> count_tokens_all_models(const TokenizerRegistry& registry,
                                                                        std::string_view text) {
  AllModelsTokenCount all{text_preview(text), {}, character_count(text), text.size()};
  // Visits only tokenizers that loaded; with none loaded the answer succeeds with empty counts.
  // One failed encoding discards the counts already made.
  for (const auto& [id, tokenizer] : registry.loaded()) {
    auto ids = tokenizer.encode(text);
    if (!ids) return std::unexpected("Tokenization failed for " + id + ": " + ids.error());
    all.counts.emplace(id, ids->size());
  }
  return all;
}

std::vector<TokenizerInfo> list_tokenizers(const TokenizerRegistry& registry) {
  std::vector<TokenizerInfo> infos;
  for (const auto& row : tokenizer_table()) {
    auto found = registry.loaded().find(row.id);
    // Rows whose definition file did not load are left out.
    if (found == registry.loaded().end()) continue;
    infos.push_back({std::string(row.id), std::vector<std::string>(row.aliases.begin(), row.aliases.end()),
                     found->second.vocab_size()});
  }
  std::ranges::sort(infos, {}, &TokenizerInfo::id);
  return infos;
}

}  // namespace kestrune::commands::tokenizer
