#pragma once
// Token counts of texts and files under one tokenizer or all of them, and the loaded tokenizers.
// Each takes the registry it counts with: the commands pass the process-wide one.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/tokenizer/token_count_records.h"
#include "commands/tokenizer/tokenizer_registry.h"

namespace kestrune::commands::tokenizer {

// An absent model counts with "gpt4o".
std::expected<TokenCount, std::string> count_tokens(const TokenizerRegistry& registry, std::string_view text,
                                                    const std::optional<std::string>& model);
// Reads only a regular file: a FIFO or device could block the call for ever.
std::expected<TokenCount, std::string> count_tokens_file(const TokenizerRegistry& registry, const std::string& path,
                                                         const std::optional<std::string>& model);
std::expected<TokenBatchCount, std::string> count_tokens_batch(const TokenizerRegistry& registry,
                                                               const std::vector<std::string>& texts,
                                                               const std::optional<std::string>& model);
std::expected<AllModelsTokenCount, std::string> count_tokens_all_models(const TokenizerRegistry& registry,
                                                                        std::string_view text);
std::vector<TokenizerInfo> list_tokenizers(const TokenizerRegistry& registry);

// The text whole when at most 100 bytes, else its longest prefix of at most 100 bytes ending on a
// character boundary followed by "...".
std::string text_preview(std::string_view text);

}  // namespace kestrune::commands::tokenizer
