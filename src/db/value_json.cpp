/*
 * Turns SurrealDB values into plain JSON in two steps and plain JSON back into SurrealDB values in
 * one. On the way out, std::visit hands the stored alternative to a set of overloads that wrap it
 * in an object named after its kind, recursing through containers; a second recursive pass then
 * strips those wrappers by name. The wrapper names written by the first step are therefore the
 * vocabulary the second one matches, and the two have to change together. The way back works on
 * the JSON type alone and knows nothing of wrappers.
 */
#include "db/value_json.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "db/surreal/time_text.h"

namespace kestrune::db {
namespace {

using nlohmann::json;
namespace s = surreal;

// number_form("Int", 5) builds {"Number": {"Int": 5}}; the inner name is what sql_value_to_json
// looks up to tell integers, floats and decimals apart.
json number_form(const char* kind, json content) { return json{{"Number", json{{kind, std::move(content)}}}}; }

// JSON has no notation for infinity or NaN, so both become null here.
json float_content(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

// A geometry's coordinates and members, each geometry under its own kind's name.
json geometry_content(const s::Value& value) {
  // The tag doubles as an index, so it must lie between 88 and 94: 88 picks "Point", 90 "Polygon"
  // and 94 "Collection".
  if (const auto* geometry = value.get_if<s::Geometry>()) {
    static constexpr const char* kNames[] = {"Point",     "Line",         "Polygon",   "MultiPoint",
                                             "MultiLine", "MultiPolygon", "Collection"};
    return json{{kNames[geometry->tag - 88], geometry_content(*geometry->content)}};
  }
  // Coordinates are nested arrays with bare numbers at the bottom, without the "Number" wrapper. A
  // point holding 1.5 and 2 gives {"Point": [1.5, 2]}, while a collection's members come back
  // through the branch above and get their own names.
  if (const auto* items = value.get_if<s::Array>()) {
    json out = json::array();
    for (const s::Value& item : *items) out.push_back(geometry_content(item));
    return out;
  }
  if (const auto* number = value.get_if<std::int64_t>()) return *number;
  if (const auto* number = value.get_if<double>()) return float_content(*number);
  return tagged_form(value);
}

// Declared ahead because bound_form, range_form and key_form call each other in a circle: a range
// can be a key, and its bounds are keys.
json key_form(const s::Value& key);

// An included or excluded bound must have its value set, as it is dereferenced; an unbounded one
// is never looked at.
json bound_form(const s::Bound& bound) {
  switch (bound.kind) {
    case s::Bound::Kind::Included:
      return json{{"Included", key_form(*bound.value)}};
    case s::Bound::Kind::Excluded:
      return json{{"Excluded", key_form(*bound.value)}};
    default:
      return "Unbounded";
  }
}

json range_form(const s::Range& range) { return json{{"start", bound_form(range.begin)}, {"end", bound_form(range.end)}}; }

// Record keys carry their integer directly under "Number".
json key_form(const s::Value& key) {
  // A key of 5 becomes {"Number": 5}, not {"Number": {"Int": 5}}. This holds for the key itself
  // only: integers inside an array key go through tagged_form and get the inner "Int".
  if (const auto* number = key.get_if<std::int64_t>()) return json{{"Number", *number}};
  if (const auto* range = key.get_if<s::Range>()) return json{{"Range", range_form(*range)}};
  return tagged_form(key);
}

// The visitor behind tagged_form, with one overload for each kind of value. Containers call
// tagged_form again for their items, so every nested value carries its own wrapper.
struct Render {
  json operator()(const s::None&) const { return "None"; }
  json operator()(const s::Null&) const { return "Null"; }
  json operator()(bool value) const { return json{{"Bool", value}}; }
  json operator()(std::int64_t value) const { return number_form("Int", value); }
  json operator()(double value) const { return number_form("Float", float_content(value)); }
  json operator()(const s::Decimal& value) const { return number_form("Decimal", value.text); }
  json operator()(const std::string& value) const { return json{{"String", value}}; }
  json operator()(const s::Bytes& value) const {
    json bytes = json::array();
    for (std::uint8_t byte : value.data) bytes.push_back(byte);
    return json{{"Bytes", std::move(bytes)}};
  }
  json operator()(const s::Duration& value) const {
    return json{{"Duration", json{{"secs", value.secs}, {"nanos", value.nanos}}}};
  }
  json operator()(const s::Datetime& value) const { return json{{"Datetime", s::format_rfc3339(value)}}; }
  json operator()(const s::Uuid& value) const { return json{{"Uuid", value.text()}}; }
  json operator()(const s::Table& value) const { return json{{"Table", value.name}}; }
  json operator()(const s::RecordId& value) const {
    return json{{"RecordId", json{{"table", value.table}, {"key", key_form(*value.key)}}}};
  }
  json operator()(const s::Range& value) const { return json{{"Range", range_form(value)}}; }
  // Wrapped in a Value again because geometry_content finds the kind with get_if, which also lets
  // it recurse over members of any kind.
  json operator()(const s::Geometry& value) const { return json{{"Geometry", geometry_content(s::Value(value))}}; }
  json operator()(const s::FileRef& value) const {
    return json{{"File", json{{"bucket", value.bucket}, {"key", value.key}}}};
  }
  json operator()(const s::Tagged&) const { return nullptr; }
  json operator()(const s::Array& value) const {
    json items = json::array();
    for (const s::Value& item : value) items.push_back(tagged_form(item));
    return json{{"Array", std::move(items)}};
  }
  json operator()(const s::Object& value) const {
    json members = json::object();
    for (const auto& [name, item] : value) members[name] = tagged_form(item);
    return json{{"Object", std::move(members)}};
  }
  json operator()(const s::Set& value) const {
    json items = json::array();
    for (const s::Value& item : value.items) items.push_back(tagged_form(item));
    return json{{"Set", std::move(items)}};
  }
};

// The double a decimal's text reads as, the way a strict float parser reads it.
std::optional<double> read_double(const std::string& text) {
  // from_chars refuses a leading plus sign, so one is dropped first: "+1.5" reads as 1.5.
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || digits.starts_with('+')) return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text has to be a number; "12abc" stops at the "a" and gives nothing. The test also
  // holds for out-of-range numbers, since from_chars still moves the end past their digits.
  if (end != digits.data() + digits.size()) return std::nullopt;
  // from_chars leaves value unset here, so the result is built from the text: "1e-400" gives 0 and
  // "-1e400" minus infinity.
  if (error == std::errc::result_out_of_range) {
    // Too large reads as infinity, too small as zero, as a float parser rounds them.
    const bool tiny = digits.find_first_of("eE") != std::string_view::npos &&
                      digits.substr(digits.find_first_of("eE") + 1).starts_with('-');
    return tiny ? 0.0 : (digits.starts_with('-') ? -1.0 : 1.0) * std::numeric_limits<double>::infinity();
  }
  if (error != std::errc()) return std::nullopt;
  return value;
}

// dump() would put quotes around a text, so texts are taken as they are; a key of 5 becomes "5"
// and an array key its JSON, such as "[1,2]".
std::string text_of(const json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// Member names are copied without being compared to the wrapper names, so a row with a field
// called "Number" keeps it.
json convert_members(const json& object) {
  json out = json::object();
  for (const auto& [name, member] : object.items()) out[name] = sql_value_to_json(member);
  return out;
}

json convert_items(const json& list) {
  json out = json::array();
  for (const json& item : list) out.push_back(sql_value_to_json(item));
  return out;
}

}  // namespace

json tagged_form(const s::Value& value) { return std::visit(Render{}, value.v); }

// An object with exactly one member is taken for a wrapper. The input must therefore be in tagged
// form, and reduced only once: a plain {"a": 5} would come out as 5.
json sql_value_to_json(const json& value) {
  if (value.is_null() || value.is_boolean() || value.is_number()) return value;
  // Only the bare text is NONE. A string value that happens to read "None" arrives as {"String":
  // "None"} and is returned unchanged further down.
  if (value.is_string()) return value.get_ref<const std::string&>() == "None" ? json(nullptr) : value;
  if (value.is_array()) return convert_items(value);
  if (!value.is_object()) return nullptr;
  if (value.size() != 1) return convert_members(value);

  const auto only = value.begin();
  const std::string& name = only.key();
  const json& content = only.value();
  // The contents of these kinds are already plain, so they are returned without another pass; a
  // duration stays an object with "secs" and "nanos".
  if (name == "Bool" || name == "Uuid" || name == "Bytes" || name == "Datetime" || name == "Duration" ||
      name == "String") {
    return content;
  }
  if (name == "Array" && content.is_array()) return convert_items(content);
  if (name == "Object" && content.is_object()) return convert_members(content);
  if (name == "Number" && content.is_object() && !content.empty()) {
    for (const char* kind : {"Int", "Float", "Decimal"}) {
      auto found = content.find(kind);
      if (found == content.end()) continue;
      // Integers and floats pass unchanged. A decimal becomes the nearest double, so digits beyond
      // a double's precision are lost; text that does not read as a number is kept as text.
      if (std::string_view(kind) != "Decimal" || !found->is_string()) return *found;
      auto number = read_double(found->get<std::string>());
      if (!number) return *found;
      return std::isfinite(*number) ? json(*number) : json(nullptr);
    }
    return sql_value_to_json(content);
  }
  if (name == "RecordId" && content.is_object()) {
    auto table = content.find("table");
    auto key = content.find("key");
    // The table "person" with the key {"String": "ann"} gives "person:ann". A missing table shows
    // as "?", a missing key as nothing after the colon.
    return (table != content.end() && table->is_string() ? table->get<std::string>() : std::string("?")) + ":" +
           (key != content.end() ? text_of(sql_value_to_json(*key)) : std::string());
  }
  // Wrappers without a rule of their own simply fall away: a set becomes an array, {"Geometry":
  // {"Point": [1.5, 2]}} becomes [1.5, 2], and a key's {"Number": 5} becomes 5.
  return sql_value_to_json(content);
}

json surreal_value_to_json(const s::Value& value) { return sql_value_to_json(tagged_form(value)); }

s::Value json_to_surreal_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return s::Null{};
    case json::value_t::boolean:
      return value.get<bool>();
    case json::value_t::number_integer:
      return value.get<std::int64_t>();
    // The JSON parser stores non-negative integers as unsigned, so an ordinary 5 arrives here and
    // is narrowed. 9223372036854775807 is the last to fit; 9223372036854775808 becomes a decimal
    // with that text.
    case json::value_t::number_unsigned: {
      const auto number = value.get<std::uint64_t>();
      if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return static_cast<std::int64_t>(number);
      }
      return s::Decimal{std::to_string(number)};
    }
    case json::value_t::number_float:
      return value.get<double>();
    case json::value_t::string:
      return value.get<std::string>();
    case json::value_t::array: {
      s::Array items;
      items.reserve(value.size());
      for (const json& item : value) items.push_back(json_to_surreal_value(item));
      return items;
    }
    case json::value_t::object: {
      s::Object members;
      for (const auto& [name, member] : value.items()) members.emplace(name, json_to_surreal_value(member));
      return members;
    }
    default:
      return s::Null{};
  }
}

}  // namespace kestrune::db
