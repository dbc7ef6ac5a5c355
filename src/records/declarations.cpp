#include <set>
#include <stdexcept>
#include <string>

#include "records/schema.h"
#include "records/writer.h"

namespace kestrune::records {

namespace {

std::string snake_case(std::string_view key) {
  std::string out;
  out.reserve(key.size() + 4);
  for (char c : key) {
    if (c >= 'A' && c <= 'Z') {
      if (!out.empty()) out.push_back('_');
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void finish_row_names(RecordDecl& decl) {
  decl.columns.clear();
  decl.row_names.clear();
  for (const auto& field : decl.fields) {
    std::string column = !field.row_name.empty() ? std::string(field.row_name)
                         : decl.snake_case_rows  ? snake_case(field.key)
                                                 : std::string(field.key);
    if (field.stored) decl.row_names.push_back(column);
    decl.columns.push_back(std::move(column));
  }
}

bool distinct_keys(const RecordDecl& decl) {
  std::set<std::string_view> keys;
  for (const auto& field : decl.fields) {
    if (!keys.insert(field.key).second) return false;
    for (auto alias : field.aliases)
      if (!keys.insert(alias).second) return false;
  }
  return true;
}

}  // namespace

void finish_record_decl(RecordDecl& decl, std::string_view prefix, std::string_view name) {
  decl.name = name;
  decl.expectation = std::string(prefix) + std::string(name);
  const std::size_t n = decl.fields.size();
  decl.array_expectation = decl.expectation + " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
  decl.distinct_keys = distinct_keys(decl);
  // Written before every value of the field, so quoted once here.
  for (auto& field : decl.fields) {
    field.quoted_key.clear();
    detail::append_quoted(field.quoted_key, field.key);
  }
  finish_row_names(decl);
}

RecordDecl& RecordDecl::stored_in_snake_case() {
  snake_case_rows = true;
  finish_row_names(*this);
  return *this;
}

FieldDecl field_by_key(const RecordDecl& decl, std::string_view key) {
  for (const auto& field : decl.fields) {
    if (field.key != key) continue;
    if (field.outer) throw std::logic_error("field `" + std::string(key) + "` of " + decl.name + " is already nested");
    return field;
  }
  throw std::logic_error("no field `" + std::string(key) + "` in " + decl.name);
}

void finish_enum_decl(EnumDecl& decl) {
  switch (decl.tagging) {
    case Tagging::named: break;
    case Tagging::internal: decl.expectation = "internally tagged enum " + decl.name; break;
    case Tagging::adjacent: decl.expectation = "adjacently tagged enum " + decl.name; break;
    case Tagging::untagged: decl.expectation = "untagged enum " + decl.name; break;
  }
  for (auto& variant : decl.variants)
    if (variant.data == VariantDecl::Data::fields)
      finish_record_decl(variant.fields, "struct variant ", decl.name + "::" + variant.type_name);
}

}  // namespace kestrune::records
