#pragma once
// The one error of the model-provider code. Wherever it leaves the provider layer it becomes its
// display text: the kind's prefix, then the message unchanged.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::providers {

// Tokens and cost of the turns a failed run had finished before it failed.
struct SpentUsage {
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
  double cost_usd = 0;
};

struct ProviderError {
  enum class Kind { Network, RateLimit, Parse, Auth, Cancelled, Other };

  Kind kind = Kind::Other;
  std::string message;
  // Set by the agent loops when earlier turns had already been paid for.
  std::optional<SpentUsage> spent;

  static ProviderError network(std::string message) { return {Kind::Network, std::move(message), {}}; }
  static ProviderError parse(std::string message) { return {Kind::Parse, std::move(message), {}}; }
  static ProviderError auth(std::string message) { return {Kind::Auth, std::move(message), {}}; }
  static ProviderError cancelled(std::string message) { return {Kind::Cancelled, std::move(message), {}}; }
  // A missing key of a loop or a single completion, named as its environment variable
  // ("ANTHROPIC_API_KEY not configured"); the chat branches word theirs themselves.
  static ProviderError missing_key(std::string_view variable) {
    return auth(std::string(variable) + " not configured");
  }

  std::string display() const;
};

}  // namespace kestrune::providers
