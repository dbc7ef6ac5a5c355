// The one encoder: value types, records and enums, through the Writer.

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "records/codec.h"
#include "records/writer.h"

namespace kestrune::records::detail {

void write_null(Writer& w) { w.null(); }
void write_bool(Writer& w, bool value) { w.boolean(value); }
void write_unsigned(Writer& w, std::uint64_t value) { w.unsigned_integer(value); }
void write_signed(Writer& w, std::int64_t value) { w.signed_integer(value); }
void write_f64(Writer& w, double value) { w.f64(value); }
void write_f32(Writer& w, float value) { w.f32(value); }
void write_string(Writer& w, std::string_view text) { w.string(text); }
void write_path(Writer& w, const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  if (base::is_valid_utf8(bytes)) {
    w.string(bytes);
    return;
  }
  w.fail("path contains invalid UTF-8 characters");
  w.string(base::to_utf8_lossy(bytes));
}

void begin_list(Writer& w, std::size_t) { w.begin_array(); }
void next_element(Writer& w) { w.element(); }
void end_list(Writer& w) { w.end_array(); }
void begin_map(Writer& w, std::size_t) { w.begin_object(); }
void map_key(Writer& w, std::string_view key) { w.key(key); }
void end_map(Writer& w) { w.end_object(); }

// Free-form values: objects keep their keys in ascending byte order, as nlohmann::json holds them.
void write_json(Writer& w, const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    case Type::discarded: w.null(); break;
    case Type::boolean: w.boolean(value.get<bool>()); break;
    case Type::number_unsigned: w.unsigned_integer(value.get<std::uint64_t>()); break;
    case Type::number_integer: w.signed_integer(value.get<std::int64_t>()); break;
    case Type::number_float: w.f64(value.get<double>()); break;
    case Type::string: w.string(value.get_ref<const std::string&>()); break;
    case Type::array:
      w.begin_array();
      for (const auto& element : value) {
        w.element();
        write_json(w, element);
      }
      w.end_array();
      break;
    case Type::object:
      w.begin_object();
      for (const auto& [key, member] : value.get_ref<const nlohmann::json::object_t&>()) {
        w.key(key);
        write_json(w, member);
      }
      w.end_object();
      break;
    case Type::binary:
      w.begin_array();
      for (auto byte : value.get_binary()) {
        w.element();
        w.unsigned_integer(byte);
      }
      w.end_array();
      break;
  }
}

namespace {

void write_fields(Writer& w, const RecordDecl& decl, const void* record) {
  for (const auto& field : decl.fields) {
    const void* member = field.at(record);
    if (field.omit_when_absent && field.ops->is_absent(member)) continue;
    if (field.quoted_key.empty()) w.key(field.key);
    else w.quoted_key(field.quoted_key, field.key);
    field.ops->encode(w, member);
  }
}

void write_payload(Writer& w, const VariantDecl& variant, const void* payload) {
  if (variant.data == VariantDecl::Data::fields) write_record(w, variant.fields, payload);
  else variant.value->encode(w, payload);
}

}  // namespace

void write_record(Writer& w, const RecordDecl& decl, const void* record) {
  w.begin_object();
  write_fields(w, decl, record);
  w.end_object();
}

void write_enum(Writer& w, const EnumDecl& decl, const void* value) {
  const VariantDecl& variant = decl.variants.at(decl.current(value, decl));
  const void* payload = decl.payload ? decl.payload(value) : nullptr;
  const bool unit = variant.data == VariantDecl::Data::unit;
  switch (decl.tagging) {
    case Tagging::named:
      if (unit) {
        w.string(variant.json_name);
      } else {
        w.begin_object();
        w.key(variant.json_name);
        write_payload(w, variant, payload);
        w.end_object();
      }
      break;
    case Tagging::internal:
      w.begin_object();
      w.key(decl.tag_key);
      w.string(variant.json_name);
      if (variant.data == VariantDecl::Data::fields) write_fields(w, variant.fields, payload);
      else if (variant.record) write_fields(w, *variant.record(), payload);
      w.end_object();
      break;
    case Tagging::adjacent:
      w.begin_object();
      w.key(decl.tag_key);
      w.string(variant.json_name);
      if (!unit) {
        w.key(decl.content_key);
        write_payload(w, variant, payload);
      }
      w.end_object();
      break;
    case Tagging::untagged:
      if (unit) w.null();
      else write_payload(w, variant, payload);
      break;
  }
}

}  // namespace kestrune::records::detail
