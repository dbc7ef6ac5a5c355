/*
 * Builds the message strings that the record and enum readers hand to a source's fail calls. Each
 * function returns a new string and keeps no state, so callers may pass views that live only for
 * the call. Found values are worded by one function and lists of names by another, which keeps the
 * phrasing alike across the different errors.
 */
#include "records/error_text.h"

#include <cmath>

#include "records/number_format.h"
#include "records/writer.h"

namespace kestrune::records::detail {

// The number cases leave the opening backtick unclosed and break to the shared ending, so a signed
// -3 grows from "integer `" to "integer `-3" and then gains its closing backtick. The other cases
// return complete text directly.
std::string found_text(const Value& v) {
  std::string out;
  switch (v.kind) {
    case Kind::null: return "null";
    case Kind::boolean: return v.boolean ? "boolean `true`" : "boolean `false`";
    case Kind::unsigned_integer:
      out = "integer `";
      append_unsigned(out, v.u);
      break;
    case Kind::signed_integer:
      out = "integer `";
      append_signed(out, v.i);
      break;
    case Kind::floating:
      out = "floating point `";
      // Non-finite values are worded here because append_f64 would write them as "null".
      if (std::isnan(v.f)) out += "NaN";
      else if (std::isinf(v.f)) out += v.f < 0 ? "-inf" : "inf";
      else append_f64(out, v.f);
      break;
    case Kind::string:
      out = "string ";
      append_quoted(out, v.text);
      // Returns early because the string form carries its own quotes and takes no backtick.
      return out;
    case Kind::array: return "sequence";
    case Kind::object: return "map";
  }
  out.push_back('`');
  return out;
}

std::string invalid_type(const Value& found, std::string_view expected) {
  return "invalid type: " + found_text(found) + ", expected " + std::string(expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t count, std::string_view expected) {
  return "invalid length " + std::to_string(count) + ", expected " + std::string(expected);
}

std::string fewer_elements(std::size_t length) { return invalid_length(length, "fewer elements in array"); }

std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

std::string duplicate_field(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }

std::string names_text(const std::vector<std::string_view>& names) {
  // Two names are joined by "or" without the prefix, and an empty list gives an empty string,
  // which is why the callers below handle having no names first.
  std::string out = names.size() > 2 ? "one of " : "";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.append(names.size() == 2 ? " or " : ", ");
    out.push_back('`');
    out.append(names[i]);
    out.push_back('`');
  }
  return out;
}

std::string unknown_variant(std::string_view name, const EnumDecl& decl) {
  std::string head = "unknown variant `" + std::string(name) + "`, ";
  if (decl.variants.empty()) return head + "there are no variants";
  std::vector<std::string_view> names;
  for (const auto& v : decl.variants) names.push_back(v.json_name);
  return head + "expected " + names_text(names);
}

std::string unknown_field(std::string_view key, const RecordDecl& decl) {
  std::string head = "unknown field `" + std::string(key) + "`, ";
  if (decl.fields.empty()) return head + "there are no fields";
  std::vector<std::string_view> names;
  for (const auto& f : decl.fields) names.push_back(f.key);
  return head + "expected " + names_text(names);
}

}  // namespace kestrune::records::detail
