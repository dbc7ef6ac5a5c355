#pragma once
// One value of a type known only by its ops: made, decoded into and written through the
// records layer's type-erased entry points.

#include <optional>
#include <string>
#include <string_view>

#include "records/records.h"

namespace kestrune::records::testing {

class ErasedValue {
 public:
  explicit ErasedValue(const TypeOps& ops) : ops_(&ops), value_(ops.make()) {}
  ErasedValue(const ErasedValue&) = delete;
  ErasedValue& operator=(const ErasedValue&) = delete;
  ~ErasedValue() { ops_->drop(value_); }

  // The decoding error, or none when the value now holds what was read.
  std::optional<std::string> read_text(std::string_view text) { return detail::decode_text(text, *ops_, value_); }
  std::optional<std::string> read_json(const nlohmann::json& json) { return detail::decode_value(json, *ops_, value_); }
  std::string text() const { return detail::encode(*ops_, value_, false); }
  std::string pretty_text() const { return detail::encode(*ops_, value_, true); }

 private:
  const TypeOps* ops_;
  void* value_;
};

// Decodes `text` (or a parsed value) as a fresh value of the type: its compact text, or the
// decoding error.
inline std::expected<std::string, std::string> reread(const TypeOps& ops, std::string_view text) {
  ErasedValue value(ops);
  if (auto error = value.read_text(text)) return std::unexpected(std::move(*error));
  return value.text();
}
inline std::expected<std::string, std::string> reread_value(const TypeOps& ops, const nlohmann::json& json) {
  ErasedValue value(ops);
  if (auto error = value.read_json(json)) return std::unexpected(std::move(*error));
  return value.text();
}

}  // namespace kestrune::records::testing
