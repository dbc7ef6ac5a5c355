#include "shell/page_message.h"

#include "records/text_source.h"

namespace kestrune::shell {
namespace {

using records::detail::Kind;
using records::detail::TextSource;
using records::detail::Value;

nlohmann::json scalar(const Value& v) {
  switch (v.kind) {
    case Kind::boolean: return v.boolean;
    case Kind::unsigned_integer: return v.u;
    case Kind::signed_integer: return v.i;
    case Kind::floating: return v.f;
    case Kind::string: return std::string(v.text);
    default: return nullptr;
  }
}

// The payload, member by member when it is an object, so that a fault is known by its key.
bool read_payload(TextSource& source, PageMessage& message) {
  Value v;
  if (!source.next(v)) return false;
  if (v.kind == Kind::array) return source.read_json(message.payload);  // looked at, not taken
  if (v.kind != Kind::object) {
    message.payload = scalar(v);
    return true;
  }
  std::size_t size = 0;
  if (!source.enter_object(size)) return false;
  message.payload = nlohmann::json::object();
  for (bool more = true;;) {
    std::string_view key;
    if (!source.next_key(key, more)) return false;
    if (!more) return source.leave_object();
    std::string name(key);
    nlohmann::json& slot = message.payload[name];
    slot = nullptr;
    if (!source.read_json(slot)) {
      message.fault_key = std::move(name);
      return false;
    }
  }
}

bool read_members(TextSource& source, PageMessage& message) {
  Value v;
  if (!source.next(v)) return false;
  if (v.kind != Kind::object) return false;
  std::size_t size = 0;
  if (!source.enter_object(size)) return false;
  for (bool more = true;;) {
    std::string_view key;
    if (!source.next_key(key, more)) return false;
    if (!more) return source.leave_object() && source.finish();
    // As with any JSON object, a repeated key counts by its last value.
    if (key == "id" || key == "cmd") {
      const bool is_id = key == "id";
      nlohmann::json value;
      if (is_id) message.id.reset();
      else message.command.reset();
      if (!source.read_json(value)) return false;
      if (is_id && value.is_number_unsigned()) message.id = value.get<std::uint64_t>();
      if (!is_id && value.is_string()) message.command = std::move(value.get_ref<std::string&>());
    } else if (key == "payload") {
      if (!read_payload(source, message)) return false;
    } else if (!source.skip_value()) {
      return false;
    }
  }
}

}  // namespace

PageMessage read_page_message(std::string_view text) {
  PageMessage message;
  TextSource source(text);
  if (!read_members(source, message)) {
    message.fault = source.error.message.empty() ? "a message must be a JSON object" : source.error_text();
  }
  return message;
}

}  // namespace kestrune::shell
