#pragma once
// One JSON reader and one JSON writer for every record the system exchanges.
//
// A record is declared once, next to its struct, by a `describe` function in the struct's own
// namespace. The reader and the writer follow from that declaration:
//
//   struct ChatUsage {
//     std::uint64_t input_tokens = 0;
//     std::uint64_t output_tokens = 0;
//     std::optional<std::uint64_t> cached_tokens;
//     std::string model = "default";
//     std::optional<std::string> note;
//   };
//   inline auto describe(records::For<ChatUsage> r) {
//     return r.record("ChatUsage",                               // "struct ChatUsage" in errors
//         r.required("input_tokens", &ChatUsage::input_tokens),   // must be given
//         r.required("output_tokens", &ChatUsage::output_tokens),
//         r.optional("cached_tokens", &ChatUsage::cached_tokens), // absent or null gives none
//         r.defaulted("model", &ChatUsage::model),                // absent keeps "default"
//         r.omitted("note", &ChatUsage::note));                   // none by default, key left out when none
//   }
//   // Also: r.defaulted(key, &T::m, value) for an explicit default; r.optional_omitted(key, &T::m)
//   // for an optional field left out when none whose array element must still be there;
//   // .alias("other_key") after a field;
//   // r.record(...).reject_unknown_keys() for a record that refuses undeclared keys;
//   // r.record(...).counts_surplus_elements() for a record whose too long array form fails with its
//   // length from JSON text as from a parsed value (the text reader otherwise says "trailing characters");
//   // r.required_from(&T::nested, "key") for a field of a nested record's own declaration.
//   // The same declaration gives the record's stored-row form: see records/rows.h.
//
//   enum class TaskDifficulty { easy, medium, hard };
//   inline auto describe(records::For<TaskDifficulty> e) {
//     return e.named("TaskDifficulty", {{TaskDifficulty::easy, "easy"},
//                                       {TaskDifficulty::medium, "medium"},
//                                       {TaskDifficulty::hard, "hard"}});
//   }
//
//   struct Retry {};
//   struct FallbackModel { std::string model; };
//   struct FailureStrategy : std::variant<Retry, FallbackModel> { using variant::variant; };
//   inline auto describe(records::For<FailureStrategy> e) {
//     return e.internally_tagged("FailureStrategy", "type",
//         e.unit<Retry>("retry"),
//         e.fields<FallbackModel>("FallbackModel", "fallback_model",   // "struct variant FailureStrategy::FallbackModel"
//             e.required("model", &FallbackModel::model)));
//   }
//   // e.value<Payload>("name") makes a variant whose data is a record with its own declaration;
//   // e.named(...), e.adjacently_tagged(name, "type", "data", ...) and e.untagged(name, ...) take
//   // the same variants.
//
//   auto usage = records::from_text<ChatUsage>(R"({"input_tokens":1,"output_tokens":2})");
//   std::string text = records::to_text(*usage);  // {"input_tokens":1,...,"cached_tokens":null,"model":"default"}
//
// Value types: bool, every integer width (records::usize for sizes named "usize" in errors),
// float, double, std::string, std::filesystem::path, std::optional, std::vector, std::array,
// std::map and std::unordered_map keyed by text, nlohmann::json (any JSON value), and declared
// records and enums.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "records/declare.h"

namespace kestrune::records {

namespace detail {
// The type-erased entry points (records/api.cpp). Decoding fills `out`, a freshly constructed
// value, and returns the error text on failure.
std::optional<std::string> decode_value(const nlohmann::json& value, const TypeOps& ops, void* out);
std::optional<std::string> decode_text(std::string_view text, const TypeOps& ops, void* out);
std::string encode(const TypeOps& ops, const void* value, bool pretty);
std::expected<std::string, std::string> encode_checked(const TypeOps& ops, const void* value, bool pretty);
}  // namespace detail

// Decodes a parsed JSON value (command arguments arrive this way). Errors carry no position.
template <class T>
std::expected<T, std::string> from_json(const nlohmann::json& value) {
  T out{};
  if (auto error = detail::decode_value(value, *ops_of<T>(), &out)) return std::unexpected(std::move(*error));
  return out;
}

// Decodes JSON text; errors end in " at line L column C".
template <class T>
std::expected<T, std::string> from_text(std::string_view text) {
  T out{};
  if (auto error = detail::decode_text(text, *ops_of<T>(), &out)) return std::unexpected(std::move(*error));
  return out;
}

// Compact JSON text: no whitespace between tokens. A std::filesystem::path that is not valid
// UTF-8 is written with U+FFFD in place of its bad bytes; use try_to_text where that must fail.
template <class T>
std::string to_text(const T& value) {
  return detail::encode(*ops_of<T>(), &value, false);
}

// Pretty JSON text: two spaces per level, one member or element per line.
template <class T>
std::string to_pretty_text(const T& value) {
  return detail::encode(*ops_of<T>(), &value, true);
}

// The same, failing with "path contains invalid UTF-8 characters" for a path that is not UTF-8.
template <class T>
std::expected<std::string, std::string> try_to_text(const T& value) {
  return detail::encode_checked(*ops_of<T>(), &value, false);
}
template <class T>
std::expected<std::string, std::string> try_to_pretty_text(const T& value) {
  return detail::encode_checked(*ops_of<T>(), &value, true);
}

}  // namespace kestrune::records
