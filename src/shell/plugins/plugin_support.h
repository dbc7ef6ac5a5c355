#pragma once
// What every plugin needs from a call: its arguments by key, and one answer.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/call.h"

namespace kestrune::shell::plugins {

// A call's arguments: its JSON object payload, or an empty object (raw bodies, other values).
const nlohmann::json& arguments(const Call& call);

// Whole numbers of zero or more, however the JSON reader typed them.
bool is_unsigned(const nlohmann::json& value);

void answer_value(Call& call, const nlohmann::json& value);
void answer_error(Call& call, std::string_view text);

// Typed reads of one argument. Missing optional arguments (or null) yield nothing; a present
// argument of the wrong type is an error naming the command and the key.
class Arguments {
 public:
  Arguments(std::string_view command, const nlohmann::json& values)
      : command_(command), values_(values) {}

  std::expected<std::string, std::string> text(std::string_view key) const;
  std::expected<std::optional<std::string>, std::string> optional_text(std::string_view key) const;
  std::expected<std::optional<bool>, std::string> optional_flag(std::string_view key) const;
  std::expected<std::uint64_t, std::string> unsigned_number(std::string_view key) const;
  std::expected<std::optional<std::int64_t>, std::string> optional_integer(std::string_view key) const;
  // The raw value; nothing when missing.
  const nlohmann::json* value(std::string_view key) const;

  std::string missing(std::string_view key) const;
  std::string wrong_type(std::string_view key, std::string_view expected) const;

 private:
  std::string command_;
  const nlohmann::json& values_;
};

}  // namespace kestrune::shell::plugins
