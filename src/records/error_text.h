#pragma once
// The wording of decoding errors.

#include <string>
#include <string_view>

#include "records/schema.h"
#include "records/source.h"

namespace kestrune::records::detail {

// "null", "boolean `true`", "integer `5`", "floating point `1.0`", "string \"x\"", "sequence", "map".
std::string found_text(const Value& v);
std::string invalid_type(const Value& found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t count, std::string_view expected);
// "invalid length {length}, expected fewer elements in array".
std::string fewer_elements(std::size_t length);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string names_text(const std::vector<std::string_view>& names);
std::string unknown_variant(std::string_view name, const EnumDecl& decl);
std::string unknown_field(std::string_view key, const RecordDecl& decl);

}  // namespace kestrune::records::detail
