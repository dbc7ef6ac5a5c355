/*
 * Turns a call's JSON payload into typed arguments and sends results back as JSON text. Each typed
 * reader goes through one lookup that treats null as missing, then checks the JSON type and
 * returns a value or an error text that includes the command's name. The caller has to pass that
 * text to the error answer, since the readers do not answer a call themselves.
 */
#include "shell/plugins/plugin_support.h"

namespace kestrune::shell::plugins {

// The result points into the call's payload or at a shared empty object, so it must not be used
// once the call is moved or gone.
const nlohmann::json& arguments(const Call& call) {
  static const nlohmann::json empty = nlohmann::json::object();
  const auto* json = std::get_if<nlohmann::json>(&call.payload);
  return json && json->is_object() ? *json : empty;
}

void answer_value(Call& call, const nlohmann::json& value) {
  // Bad UTF-8 is replaced in the output; with the default handling dump would throw.
  call.answer(Reply::success(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

void answer_error(Call& call, std::string_view text) { call.answer(Reply::failure(text)); }

bool is_unsigned(const nlohmann::json& value) {
  // The JSON parser types 5 as unsigned, but an int put in from C++ is signed; both pass, while -1
  // and 5.0 do not.
  return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

const nlohmann::json* Arguments::value(std::string_view key) const {
  auto found = values_.find(key);
  if (found == values_.end() || found->is_null()) return nullptr;
  return &*found;
}

std::string Arguments::missing(std::string_view key) const {
  return "invalid args for command " + command_ + ": missing required key " + std::string(key);
}

std::string Arguments::wrong_type(std::string_view key, std::string_view expected) const {
  return "invalid args for command " + command_ + ": " + std::string(key) + " must be " +
         std::string(expected);
}

std::expected<std::string, std::string> Arguments::text(std::string_view key) const {
  const auto* found = value(key);
  if (!found) return std::unexpected(missing(key));
  if (!found->is_string()) return std::unexpected(wrong_type(key, "a string"));
  return found->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> Arguments::optional_text(
    std::string_view key) const {
  const auto* found = value(key);
  if (!found) return std::optional<std::string>{};
  if (!found->is_string()) return std::unexpected(wrong_type(key, "a string"));
  return std::optional<std::string>(found->get<std::string>());
}

std::expected<std::optional<bool>, std::string> Arguments::optional_flag(std::string_view key) const {
  const auto* found = value(key);
  if (!found) return std::optional<bool>{};
  if (!found->is_boolean()) return std::unexpected(wrong_type(key, "a boolean"));
  return std::optional<bool>(found->get<bool>());
}

std::expected<std::uint64_t, std::string> Arguments::unsigned_number(std::string_view key) const {
  const auto* found = value(key);
  if (!found) return std::unexpected(missing(key));
  if (!is_unsigned(*found)) return std::unexpected(wrong_type(key, "an unsigned integer"));
  return found->get<std::uint64_t>();
}

std::expected<std::optional<std::int64_t>, std::string> Arguments::optional_integer(
    std::string_view key) const {
  const auto* found = value(key);
  if (!found) return std::optional<std::int64_t>{};
  // True for signed and unsigned whole numbers alike; 1.5 and even 1.0 are refused, as they parse
  // as floating point.
  if (!found->is_number_integer()) return std::unexpected(wrong_type(key, "an integer"));
  return std::optional<std::int64_t>(found->get<std::int64_t>());
}

}  // namespace kestrune::shell::plugins
