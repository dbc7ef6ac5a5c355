// The stored-row form: a record as an object of row names and values, and back.

#include "records/rows.h"

#include <algorithm>

#include "records/error_text.h"
#include "records/records.h"
#include "records/tree_sources.h"
#include "records/writer.h"

namespace kestrune::records::detail {

namespace {

using nlohmann::json;

void encode_field(const FieldDecl& field, const void* member, json& slot) {
  // The column gets one JSON string holding the encoded value: a list of 1 and 2 is stored as the
  // text "[1,2]", not as an array.
  if (field.row_form == RowForm::json_text) {
    Writer text(false);
    field.ops->encode(text, member);
    slot = text.take();
    return;
  }
  Writer tree(slot);
  field.ops->encode(tree, member);
  // Checked after encoding, so only a boolean result is changed: true becomes 1 and false 0.
  if (field.row_form == RowForm::integer && slot.is_boolean()) slot = std::int64_t{slot.get<bool>() ? 1 : 0};
}

// A failed decode may leave the member half filled, so the same field is copied over from
// `defaults`. A type without assign keeps whatever the decode left there.
void restore(const FieldDecl& field, void* member, const void* defaults) {
  if (field.ops->assign) field.ops->assign(member, field.at(defaults));
}

// The field's value from its column; the reader's error when it does not read.
std::optional<std::string> decode_field(const json& value, const FieldDecl& field, void* member,
                                        const void* defaults, bool lenient) {
  const json* source_value = &value;
  // Declared at function level because source_value may point to it until decoding ends.
  json converted;
  if (field.row_form == RowForm::integer && value.is_number_integer()) {
    // Zero becomes false, and other integers, such as 2 or -1, become true. Unsigned values are
    // tested in their own type, so those above the int64 range are not narrowed first.
    converted = value.is_number_unsigned() ? value.get<std::uint64_t>() != 0 : value.get<std::int64_t>() != 0;
    source_value = &converted;
  } else if (field.row_form == RowForm::json_text && value.is_string()) {
    // Unreadable text is not reported even in a strict read: the field falls back to its default
    // and the row goes on. A column that is not a string takes the ordinary path below.
    if (decode_text(value.get_ref<const std::string&>(), *field.ops, member)) restore(field, member, defaults);
    return std::nullopt;
  }
  JsonSource source(*source_value);
  source.wraps_integers = lenient;
  if (field.ops->decode(source, member)) return std::nullopt;
  return std::move(source.error.message);
}

std::string unknown_column(std::string_view name, const RecordDecl& decl) {
  std::string head = "unknown field `" + std::string(name) + "`, ";
  if (decl.columns.empty()) return head + "there are no fields";
  // Lists `columns` rather than `row_names`, so fields that are not stored are named too, in line
  // with the check in decode_row that accepts them.
  return head + "expected " + names_text({decl.columns.begin(), decl.columns.end()});
}

}  // namespace

json encode_row(const RecordDecl& decl, const void* record) {
  json row = json::object();
  for (std::size_t i = 0; i < decl.fields.size(); ++i) {
    const FieldDecl& field = decl.fields[i];
    if (!field.stored) continue;
    const void* member = field.at(record);
    if (field.ops->is_absent && field.ops->is_absent(member)) continue;  // the store's NONE, never null
    // Indexing creates the key with a null value, so both skips must come before it; otherwise an
    // absent optional would leave a null in the row.
    encode_field(field, member, row[decl.columns[i]]);
  }
  return row;
}

// A strict read stops at the first fault and may leave `record` partly filled. A lenient one
// returns no error on any path.
std::optional<RowError> decode_row(const json& row, const RecordDecl& decl, void* record, const void* defaults,
                                   bool lenient) {
  if (!row.is_object()) {
    if (lenient) return std::nullopt;
    // The source is used only to classify the value, so that the message can name what was found
    // instead of an object.
    JsonSource source(row);
    Value found;
    source.next(found);
    return RowError{{}, invalid_type(found, decl.expectation)};
  }
  if (decl.rejects_unknown_keys && !lenient) {
    for (const auto& [name, value] : row.items()) {
      if (std::find(decl.columns.begin(), decl.columns.end(), name) == decl.columns.end())
        return RowError{name, unknown_column(name, decl)};
    }
  }
  for (std::size_t i = 0; i < decl.fields.size(); ++i) {
    const FieldDecl& field = decl.fields[i];
    const std::string& column = decl.columns[i];
    void* member = field.at(record);
    const auto found = row.find(column);
    if (found == row.end()) {
      // A field that rows do not hold is never missing.
      if (field.presence == Presence::required && field.stored && !lenient)
        return RowError{column, missing_field(column)};
      // set_default exists only for an explicit default; without it, the member keeps the value it
      // was constructed with.
      if (field.presence != Presence::required && field.set_default) field.set_default(member);
      continue;
    }
    // A column holding null counts as present and is decoded, so whether null is accepted depends
    // on the field's type.
    if (auto fault = decode_field(*found, field, member, defaults, lenient)) {
      if (!lenient) return RowError{column, std::move(*fault)};
      restore(field, member, defaults);
    }
  }
  return std::nullopt;
}

}  // namespace kestrune::records::detail
