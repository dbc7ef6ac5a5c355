#pragma once
// The type-erased description of records and enums that the one decoder and the one encoder walk.
// Each value type contributes a small table of function pointers (TypeOps); a record contributes
// its fields (key, presence, where the member lives, the member's TypeOps). Only these thin
// tables are templates; the reading and writing logic lives in the .cpp files.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kestrune::records {

namespace detail {
class Source;
class Writer;
}  // namespace detail

struct TypeOps;
struct RecordDecl;
struct EnumDecl;

// What a value type looks like on the wire, for tools that describe it (the page's command types
// are generated from it). Containers name their element's TypeOps; map keys are always text.
struct TypeShape {
  enum class Kind : std::uint8_t {
    unknown,  // a hand-written Codec that describes nothing
    boolean,
    integer,
    floating,
    string,
    path,
    optional,
    list,
    map,
    json,  // any JSON value
    record,
    enumeration,
  };
  Kind kind = Kind::unknown;
  std::string_view number;           // integer and floating: "u8" ... "i64", "usize", "f32", "f64"
  std::size_t length = 0;            // list: the fixed length of a std::array, 0 for any length
  const TypeOps* element = nullptr;  // optional, list, map
  const RecordDecl* (*record)() = nullptr;
  const EnumDecl* (*enumeration)() = nullptr;

  static TypeShape plain(Kind kind) {
    TypeShape shape;
    shape.kind = kind;
    return shape;
  }
  static TypeShape numeric(Kind kind, std::string_view number) {
    TypeShape shape = plain(kind);
    shape.number = number;
    return shape;
  }
  static TypeShape of_elements(Kind kind, const TypeOps* element, std::size_t length = 0) {
    TypeShape shape = plain(kind);
    shape.element = element;
    shape.length = length;
    return shape;
  }
  static TypeShape of_record(const RecordDecl* (*record)()) {
    TypeShape shape = plain(Kind::record);
    shape.record = record;
    return shape;
  }
  static TypeShape of_enum(const EnumDecl* (*enumeration)()) {
    TypeShape shape = plain(Kind::enumeration);
    shape.enumeration = enumeration;
    return shape;
  }
};

// How one C++ value type is read and written.
struct TypeOps {
  bool (*decode)(detail::Source&, void* out);          // `out` is a freshly constructed value
  void (*encode)(detail::Writer&, const void* value);
  bool (*is_absent)(const void* value);                  // set only for std::optional
  void (*reset)(void* value);                            // set only for std::optional
  void (*assign)(void* to, const void* from);            // copies a value; null where the type cannot
  TypeShape (*shape)() = nullptr;                        // null for a Codec that describes nothing
  // A default value on the heap and its release, for tools that walk declarations and need a
  // value of a type they know only by these ops; null where the type has no default.
  void* (*make)() = nullptr;
  void (*drop)(void* value) = nullptr;
};

// What an absent key (or a missing array element) does to a field.
enum class Presence : std::uint8_t {
  required,   // key must be given; array element must be there
  optional,   // std::optional member: absent key gives none; array element must be there (may be null)
  defaulted,  // absent key or missing array element gives the default (none for std::optional)
};

// How a field's value sits in a stored row (records/rows.h).
enum class RowForm : std::uint8_t {
  value,      // as in the JSON form
  integer,    // a boolean kept as 0 or 1, for stores without booleans; any other integer reads as true
  json_text,  // the value's JSON text; a text that does not read back gives the field's default
};

struct FieldDecl {
  std::string_view key;
  std::string quoted_key;  // `key` as JSON text, quotes included (set by finish_record_decl)
  std::vector<std::string_view> aliases;  // further keys that fill the same field
  Presence presence = Presence::required;
  bool omit_when_absent = false;  // writer leaves the key out when the optional value is none
  const TypeOps* ops = nullptr;
  void* (*member)(void* record, const unsigned char* where) = nullptr;
  unsigned char where[16] = {};            // the member pointer, kept as bytes for `member`
  // For a field flattened from a nested struct: finds that struct in the record (`member` then
  // finds the field in it).
  void* (*outer)(void* record, const unsigned char* where) = nullptr;
  unsigned char outer_where[16] = {};
  std::function<void(void* member)> set_default;  // only for an explicit default value

  // The stored-row form: the field's name there (empty: the record's naming rule), whether rows
  // hold it at all, and how its value is kept.
  std::string_view row_name;
  bool stored = true;
  RowForm row_form = RowForm::value;

  // A further key that fills this field (given both, the second is a duplicate).
  FieldDecl& alias(std::string_view other) {
    aliases.push_back(other);
    return *this;
  }
  // The field's name in a stored row when it differs from the key.
  FieldDecl& row(std::string_view name) {
    row_name = name;
    return *this;
  }
  // Never written to a row nor listed among its names; a row that carries the name anyway (a
  // value computed by the query) still fills the field.
  FieldDecl& not_stored() {
    stored = false;
    return *this;
  }
  // See RowForm.
  FieldDecl& stored_as_integer() {
    row_form = RowForm::integer;
    return *this;
  }
  FieldDecl& stored_as_json_text() {
    row_form = RowForm::json_text;
    return *this;
  }

  void* at(void* record) const { return member(outer ? outer(record, outer_where) : record, where); }
  const void* at(const void* record) const { return at(const_cast<void*>(record)); }
};

struct RecordDecl {
  std::string name;               // the declared type name, used in error texts
  std::string expectation;        // "struct Name" or "struct variant Enum::Variant"
  std::string array_expectation;  // the same with " with N elements"
  std::vector<FieldDecl> fields;
  bool rejects_unknown_keys = false;
  bool counts_surplus = false;
  bool snake_case_rows = false;
  // No key or alias names two fields, so a key found at the field where the reader expects it
  // needs no search (set by finish_record_decl).
  bool distinct_keys = false;
  std::vector<std::string> columns;    // each field's name in a stored row, parallel to `fields`
  std::vector<std::string> row_names;  // the names a stored row holds: the stored fields' columns
  // The record's type name in the page's generated types, where `name` is shared with another
  // record (names need not be unique in errors, but the page's types must be).
  std::string page_type;

  // An undeclared key (or row column) fails with "unknown field" instead of being skipped.
  RecordDecl& reject_unknown_keys() {
    rejects_unknown_keys = true;
    return *this;
  }
  // An array form longer than the record fails with its length ("invalid length 5, expected fewer
  // elements in array") from JSON text and a buffered value too, not only from a parsed value:
  // the text reader walks past the surplus elements to count them.
  RecordDecl& counts_surplus_elements() {
    counts_surplus = true;
    return *this;
  }
  // Rows name each field by its key in snake_case ("inputTokens" is "input_tokens"), unless the
  // field names its own.
  RecordDecl& stored_in_snake_case();
  RecordDecl& named_on_page(std::string_view type) {
    page_type = type;
    return *this;
  }
  const std::string& page_name() const { return page_type.empty() ? name : page_type; }
};

// untagged: the variant's data alone; the reader takes the first variant the value reads as.
enum class Tagging : std::uint8_t { named, internal, adjacent, untagged };

struct VariantDecl {
  enum class Data : std::uint8_t { unit, fields, value };
  std::string json_name;
  std::string type_name;  // the declared variant name ("FallbackModel"), for error texts
  Data data = Data::unit;
  RecordDecl fields;               // Data::fields: the payload's own fields, with variant texts
  const TypeOps* value = nullptr;  // Data::value: the payload is one value of its own type
  std::int64_t number = 0;         // enum class: the enumerator's value
  std::size_t alternative = 0;     // std::variant: the alternative's index
  void* (*emplace)(void* enum_value) = nullptr;  // std::variant: makes this alternative current
  // Data::value whose payload is a declared record: its fields, written next to an internal tag.
  const RecordDecl* (*record)() = nullptr;
};

struct EnumDecl {
  std::string name;
  Tagging tagging = Tagging::named;
  std::string tag_key = "type";
  std::string content_key = "data";
  std::vector<VariantDecl> variants;
  std::string expectation;  // "internally tagged enum X" / "adjacently tagged enum X"
  // The current variant (its position in `variants`) and its payload.
  std::size_t (*current)(const void* enum_value, const EnumDecl&) = nullptr;
  const void* (*payload)(const void* enum_value) = nullptr;  // null for enum class
  // enum class only: stores a variant's number.
  void (*store_number)(void* enum_value, std::int64_t) = nullptr;
};

// Finishes the texts of a record decl from its name and field count, and its row names.
void finish_record_decl(RecordDecl& decl, std::string_view prefix, std::string_view name);
// A copy of the field of `decl` whose key is `key`; throws std::logic_error when there is none.
FieldDecl field_by_key(const RecordDecl& decl, std::string_view key);
void finish_enum_decl(EnumDecl& decl);

}  // namespace kestrune::records
