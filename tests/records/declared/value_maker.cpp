/*
 * Walks a type's declaration from the outside in and builds one JSON value that fits it.
 * make_value puts the form and the round into a Maker and calls value() at depth 0; value()
 * switches on the kind of type, hands most scalars to the free functions above the class, and
 * recurses through containers, records and enums with a growing depth. Those functions choose by
 * round plus depth, modulo three, so nested values can differ from outer ones in the same round.
 * Nothing is random or kept between calls, so the same type, form and round repeat the same value.
 */
#include "records/declared/value_maker.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string_view>

namespace kestrune::records::testing {
namespace {

using nlohmann::ordered_json;
using Kind = TypeShape::Kind;

// Past this depth lists and maps are empty and optionals null, so records that hold themselves
// through a list or an optional end.
constexpr std::size_t kDeepest = 6;

// Rounds 0, 1 and 2 give the type's maximum, its minimum and an ordinary number, then repeat: for
// `u8` that is 255, 0, 7.
ordered_json integer(std::string_view number, std::size_t round) {
  auto pick = [&](auto low, auto high, auto plain) -> ordered_json {
    const std::size_t which = round % 3;
    return which == 0 ? ordered_json(high) : which == 1 ? ordered_json(low) : ordered_json(plain);
  };
  if (number == "u8") return pick(std::uint8_t{0}, std::numeric_limits<std::uint8_t>::max(), 7u);
  // The ordinary numbers of the wider unsigned types do not fit the next narrower one: 300 needs
  // more than 8 bits, 70000 more than 16 and 5000000000 more than 32.
  if (number == "u16") return pick(std::uint16_t{0}, std::numeric_limits<std::uint16_t>::max(), 300u);
  if (number == "u32") return pick(std::uint32_t{0}, std::numeric_limits<std::uint32_t>::max(), 70000u);
  if (number == "i8") return pick(std::numeric_limits<std::int8_t>::min(), std::numeric_limits<std::int8_t>::max(), -1);
  if (number == "i16")
    return pick(std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max(), -2);
  if (number == "i32")
    return pick(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), -3);
  if (number == "i64")
    return pick(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), -4);
  return pick(std::uint64_t{0}, std::numeric_limits<std::uint64_t>::max(), std::uint64_t{5000000000});  // u64, usize
}

ordered_json floating(std::string_view number, std::size_t round) {
  switch (round % 3) {
    case 0: return 0.5;
    // -1.5e300 is far outside the range of a 32-bit float, so `f32` gets -3.25, which it holds
    // exactly.
    case 1: return number == "f32" ? -3.25 : -1.5e300;
    default: return 3;  // an integer, which a float field takes too
  }
}

ordered_json text(std::size_t round) {
  switch (round % 3) {
    case 0: return "plain text";
    case 1: return "quote \" backslash \\ line\nfeed tab\t \x01 \x7f \u00e9 \U0001F600";
    default: return "";
  }
}

ordered_json path(std::size_t round) {
  switch (round % 3) {
    case 0: return "/tmp/a folder/\u00e9.txt";
    case 1: return "relative/x";
    default: return "";
  }
}

ordered_json any_json(std::size_t round) {
  switch (round % 3) {
    // Parsed as ordered_json so that `z` stays ahead of `a`; plain nlohmann::json would sort the
    // keys.
    case 0: return ordered_json::parse(R"({"z":[1,-2,0.5,"s",null,true,{"k":[]}],"a":{}})");
    case 1: return nullptr;
    default: return "text";
  }
}

class Maker {
 public:
  Maker(RecordForm form, std::size_t round) : form_(form), round_(round) {}

  ordered_json value(const TypeOps* ops, std::size_t depth) const {
    const TypeShape shape = ops->shape();
    switch (shape.kind) {
      case Kind::unknown: return nullptr;
      case Kind::boolean: return round_ % 2 == 0;
      case Kind::integer: return integer(shape.number, round_ + depth);
      case Kind::floating: return floating(shape.number, round_ + depth);
      case Kind::string: return text(round_ + depth);
      case Kind::path: return path(round_ + depth);
      case Kind::json: return any_json(round_ + depth);
      case Kind::optional:
        if (depth >= kDeepest || round_ % 3 == 1) return nullptr;
        return value(shape.element, depth + 1);
      case Kind::list: {
        ordered_json list = ordered_json::array();
        std::size_t count = shape.length;
        // A fixed length is kept whatever the round and depth. Other lists are empty in every
        // third round; otherwise they have two elements at depth 0 or 1, one down to depth 5 and
        // none from depth 6, which ends recursion through lists.
        if (count == 0 && round_ % 3 != 2) count = depth <= 1 ? 2 : depth < kDeepest ? 1 : 0;
        // Adding `i` to the depth makes neighbours differ: a list of `u8` at depth 0 in round 0
        // has elements at depths 1 and 2, giving [0,7].
        for (std::size_t i = 0; i < count; ++i) list.push_back(value(shape.element, depth + 1 + i));
        return list;
      }
      case Kind::map: {
        // One key: the order of an unordered map's keys is its own.
        ordered_json map = ordered_json::object();
        if (depth < kDeepest && round_ % 3 != 2) map["key \u00e9"] = value(shape.element, depth + 1);
        return map;
      }
      case Kind::record: return record(*shape.record(), depth);
      case Kind::enumeration: return enumeration(*shape.enumeration(), depth);
    }
    return nullptr;
  }

 private:
  bool array_form() const { return form_ == RecordForm::array || form_ == RecordForm::array_fewest; }

  ordered_json record(const RecordDecl& decl, std::size_t depth) const {
    ordered_json out = array_form() ? ordered_json::array() : ordered_json::object();
    auto given = decl.fields.end();
    // An array has no keys, so a field can be left out only if everything after it is left out
    // too. Walking back from the end stops at the last field that is not defaulted: required,
    // defaulted, required, defaulted gives three elements, while object_fewest keeps the two
    // required keys.
    if (form_ == RecordForm::array_fewest) {
      while (given != decl.fields.begin() && std::prev(given)->presence == Presence::defaulted) --given;
    }
    for (auto field = decl.fields.begin(); field != given; ++field) {
      if (form_ == RecordForm::object_fewest && field->presence != Presence::required) continue;
      ordered_json v = value(field->ops, depth + 1);
      if (array_form()) out.push_back(std::move(v));
      else out[std::string(field->key)] = std::move(v);
    }
    return out;
  }

  // The fields of a record written beside a tag: appended to `out`, an object or an array.
  void fields_beside(const RecordDecl& decl, std::size_t depth, ordered_json& out) const {
    // record() follows the same form as the caller's `out`, so both are arrays or both are
    // objects. The tag is already in `out`, which puts it first.
    ordered_json fields = record(decl, depth);
    if (out.is_array()) {
      for (auto& v : fields) out.push_back(std::move(v));
    } else {
      for (auto& [key, v] : fields.items()) out[key] = std::move(v);
    }
  }

  ordered_json enumeration(const EnumDecl& decl, std::size_t depth) const {
    // An enum without variants has no value to give, and the modulo below would divide by zero.
    if (decl.variants.empty()) return nullptr;
    const VariantDecl& variant = decl.variants[round_ % decl.variants.size()];
    using Data = VariantDecl::Data;
    auto payload = [&]() -> ordered_json {
      if (variant.data == Data::fields) return record(variant.fields, depth);
      if (variant.data == Data::value) return value(variant.value, depth + 1);
      return nullptr;
    };
    switch (decl.tagging) {
      case Tagging::named:
        if (variant.data == Data::unit) return variant.json_name;
        return ordered_json{{variant.json_name, payload()}};
      case Tagging::internal: {
        ordered_json out = array_form() ? ordered_json::array({variant.json_name})
                                                      : ordered_json{{decl.tag_key, variant.json_name}};
        if (variant.data == Data::fields) fields_beside(variant.fields, depth, out);
        else if (variant.data == Data::value && variant.record) fields_beside(*variant.record(), depth, out);
        return out;
      }
      case Tagging::adjacent:
        // The array form keeps a place for the content even when the variant has no data, giving
        // the name and null; the object form leaves the content key out.
        if (array_form()) return ordered_json::array({variant.json_name, payload()});
        if (variant.data == Data::unit) return ordered_json{{decl.tag_key, variant.json_name}};
        return ordered_json{{decl.tag_key, variant.json_name}, {decl.content_key, payload()}};
      case Tagging::untagged: return payload();
    }
    return nullptr;
  }

  RecordForm form_;
  std::size_t round_;
};

}  // namespace

nlohmann::ordered_json make_value(const TypeOps& ops, RecordForm form, std::size_t round) {
  return Maker(form, round).value(&ops, 0);
}

std::size_t rounds_for(const TypeOps& ops) {
  const TypeShape shape = ops.shape();
  // Three rounds cover the choices made modulo three, and an enum with more variants gets one
  // round for each. Enums nested inside a record do not raise the count: a record holding a
  // four-variant enum still gets three rounds, which take that enum's first three variants.
  std::size_t variants = shape.kind == Kind::enumeration ? shape.enumeration()->variants.size() : 0;
  return std::max<std::size_t>(3, variants);
}

}  // namespace kestrune::records::testing
