#pragma once
// What the single (tool-less) completions of the providers take and give.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "providers/provider_error.h"

namespace kestrune::providers {

// One earlier message of a conversation.
struct HistoryMessage {
  std::string role;
  std::string content;
};

// An image attached to the new message: base64 data and its format word ("png", "jpeg").
struct ImageInput {
  std::string base64_data;
  std::string format;
};

struct CompletionResult {
  std::string text;
  std::vector<std::string> file_ids;
  std::vector<std::string> citations;
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
  std::uint64_t cache_read_tokens = 0;
  std::uint64_t cache_creation_tokens = 0;
  double cost = 0;
};

using CompletionOutcome = std::expected<CompletionResult, ProviderError>;

}  // namespace kestrune::providers
