/*
 * Takes typed values out of a call's payload and turns the first problem into the call's answer.
 * Lookups by key go through member, which returns a pointer into the payload, or null both when
 * the key is absent and when it has faulted; failed_ tells the two apart. fill_record walks a
 * declaration with it, while channel builds on the string form of take.
 */
#include "shell/command_args.h"

#include <charconv>

namespace kestrune::shell {
namespace {

constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

// A text argument is moved out of the call's payload instead of copied: each key is taken once,
// and a long text (a file's content, a pasted document) is then held once.
bool take_text(nlohmann::json& value, const records::TypeOps* ops, void* out) {
  if (!value.is_string()) return false;
  auto& text = value.get_ref<std::string&>();
  // The operation tables are compared by address, so the cast of `out` is made only when the
  // field's type is exactly this one.
  if (ops == records::ops_of<std::string>()) {
    *static_cast<std::string*>(out) = std::move(text);
    return true;
  }
  if (ops == records::ops_of<std::optional<std::string>>()) {
    *static_cast<std::optional<std::string>*>(out) = std::move(text);
    return true;
  }
  // Nothing has been moved at this point, so fill_record can still decode the untouched value.
  return false;
}

}  // namespace

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view fault) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(fault);
}

nlohmann::json* Args::member(std::string_view key, bool optional) {
  if (failed_) return nullptr;
  const std::string& command = call_.command;
  if (std::holds_alternative<RawBody>(call_.payload)) {
    // A bytes payload has no keys, so it faults even when the key is optional.
    fail(invalid_args_text(key, "command " + command + " expected a value for key " +
                                    std::string(key) + " but the IPC call used a bytes payload"));
    return nullptr;
  }
  auto& payload = std::get<nlohmann::json>(call_.payload);
  // A payload that is an array, a number or null counts as having no members.
  if (payload.is_object()) {
    if (auto found = payload.find(key); found != payload.end()) return &*found;
  }
  if (!optional) {
    fail(invalid_args_text(key, "command " + command + " missing required key " +
                                    std::string(key)));
  }
  return nullptr;
}

bool Args::fill_record(const records::RecordDecl& decl, void* out) {
  for (const records::FieldDecl& field : decl.fields) {
    const bool required = field.presence == records::Presence::required;
    nlohmann::json* value = member(field.key, !required);
    // Null with failed_ still false means an absent optional key, not a fault.
    if (failed_) return false;
    // Null in a required field is not treated as absent: it goes on to the decoder, which judges
    // it.
    if (!value || (!required && value->is_null())) {
      // Without a set_default the field keeps what the record's construction gave it.
      if (field.set_default) field.set_default(field.at(out));
      continue;
    }
    if (take_text(*value, field.ops, field.at(out))) continue;
    if (auto fault = records::detail::decode_value(*value, *field.ops, field.at(out))) {
      fail(invalid_args_text(field.key, *fault));
      return false;
    }
  }
  return true;
}

std::optional<ChannelSender> Args::channel(std::string_view key) {
  auto text = take<std::string>(key);
  if (!text) return std::nullopt;
  std::string_view value = *text;
  std::uint32_t id = 0;
  if (value.starts_with(kChannelPrefix)) {
    std::string_view digits = value.substr(kChannelPrefix.size());
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    // The whole rest must be a number that fits 32 bits: "12" gives 12, while "12x" stops early
    // and "4294967296" is out of range, so both are refused.
    if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty()) {
      return ChannelSender(call_.app, id);
    }
  }
  fail("invalid channel value `" + *text + "`, expected a string in the `" +
       std::string(kChannelPrefix) + "ID` format");
  return std::nullopt;
}

std::string Args::invalid_args_text(std::string_view key, std::string_view fault) const {
  return shell::invalid_args_text(call_.command, key, fault);
}

std::string Args::missing_state_text(std::string_view key) const {
  return "state not managed for field `" + std::string(key) + "` on command `" + call_.command +
         "`. You must call `.manage()` before using this command";
}

// Does not look at failed_ itself: callers must have found it false, or the call would be answered
// twice.
void Args::fail(std::string text) {
  failed_ = true;
  call_.answer(Reply::failure(text));
}

}  // namespace kestrune::shell
