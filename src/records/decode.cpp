// The one decoder: value types, records (object and array forms) and enums (by name, internally
// and adjacently tagged), over any Source.

#include <algorithm>
#include <cmath>
#include <memory>

#include "records/codec.h"
#include "records/error_text.h"
#include "records/source.h"
#include "records/tree_sources.h"

namespace kestrune::records::detail {

namespace {

// A list reserves room up front for at most this many bytes of elements.
constexpr std::size_t kReserveBytes = std::size_t{1} << 20;

bool fail(Source& s, std::string message) {
  s.fail(std::move(message));
  return false;
}

}  // namespace

// ---- value types ----

bool read_null(Source& s, bool& was_null) { return s.take_null(was_null); }

bool read_bool(Source& s, bool& out) {
  Value v;
  if (!s.next(v)) return false;
  if (v.kind != Kind::boolean) return fail(s, invalid_type(v, "a boolean"));
  out = v.boolean;
  return true;
}

bool read_unsigned(Source& s, std::uint64_t max, std::string_view name, std::uint64_t& out) {
  Value v;
  if (!s.next(v)) return false;
  if (v.kind == Kind::unsigned_integer && v.u <= max) {
    out = v.u;
    return true;
  }
  if (v.kind == Kind::unsigned_integer || v.kind == Kind::signed_integer)
    return fail(s, invalid_value(found_text(v), name));
  return fail(s, invalid_type(v, name));
}

bool read_signed(Source& s, std::int64_t min, std::int64_t max, std::string_view name, std::int64_t& out) {
  Value v;
  if (!s.next(v)) return false;
  if (v.kind == Kind::unsigned_integer) {
    if (v.u > static_cast<std::uint64_t>(max)) return fail(s, invalid_value(found_text(v), name));
    out = static_cast<std::int64_t>(v.u);
    return true;
  }
  if (v.kind == Kind::signed_integer) {
    if (v.i < min) return fail(s, invalid_value(found_text(v), name));
    out = v.i;
    return true;
  }
  return fail(s, invalid_type(v, name));
}

bool read_float(Source& s, std::string_view name, double& out) {
  Value v;
  if (!s.next(v)) return false;
  switch (v.kind) {
    case Kind::unsigned_integer: out = static_cast<double>(v.u); break;
    case Kind::signed_integer: out = static_cast<double>(v.i); break;
    case Kind::floating: out = v.f; break;
    default: return fail(s, invalid_type(v, name));
  }
  // A value that rounds past the 32-bit range becomes an infinity rather than an undefined
  // conversion (0x1.ffffffp127 is halfway between the largest float and 2^128).
  if (name == "f32" && std::abs(out) >= 0x1.ffffffp127) out = out < 0 ? -HUGE_VAL : HUGE_VAL;
  return true;
}

bool read_string(Source& s, std::string& out) {
  Value v;
  if (!s.next(v)) return false;
  if (v.kind != Kind::string) return fail(s, invalid_type(v, "a string"));
  out.assign(v.text);
  return true;
}

bool read_path(Source& s, std::filesystem::path& out) {
  std::string text;
  if (!read_string(s, text)) return false;
  out = std::move(text);
  return true;
}

bool read_json(Source& s, nlohmann::json& out) { return s.read_json(out); }

bool read_list(Source& s, void* list, const ListOps& ops) {
  Value v;
  if (!s.next(v)) return false;
  if (v.kind != Kind::array) return fail(s, invalid_type(v, "a sequence"));
  std::size_t size = 0;
  if (!s.enter_array(size)) return false;
  if (size != kUnknownSize) ops.reserve(list, std::min(size, kReserveBytes / std::max<std::size_t>(ops.element_size, 1)));
  for (bool more = true;;) {
    if (!s.more_elements(more) || (more && !ops.append(s, list))) {
      s.abandon_array();
      return false;
    }
    if (!more) return s.leave_array();
  }
}

bool read_fixed_list(Source& s, void* array, std::size_t count, bool (*element)(Source&, void*, std::size_t)) {
  const std::string expected = "an array of length " + std::to_string(count);
  Value v;
  if (!s.next(v)) return false;
  if (v.kind != Kind::array) return fail(s, invalid_type(v, expected));
  std::size_t size = 0;
  if (!s.enter_array(size)) return false;
  for (std::size_t i = 0; i < count; ++i) {
    bool more = false;
    if (s.more_elements(more) && !more) s.fail_unplaced(invalid_length(i, expected));
    if (!more || !element(s, array, i)) {
      s.abandon_array();
      return false;
    }
  }
  if (!s.end_record_array(count)) {
    s.abandon_array();
    return false;
  }
  return true;
}

bool read_map(Source& s, void* map, bool (*insert)(Source&, void* map, std::string&& key)) {
  Value v;
  if (!s.next(v)) return false;
  if (v.kind != Kind::object) return fail(s, invalid_type(v, "a map"));
  std::size_t size = 0;
  if (!s.enter_object(size)) return false;
  for (bool more = true;;) {
    std::string_view key;
    if (!s.next_key(key, more) || (more && !insert(s, map, std::string(key)))) {
      s.abandon_object();
      return false;
    }
    if (!more) return s.leave_object();
  }
}

// ---- records ----

namespace {

// Which fields have been filled; records rarely have more than 64.
class Seen {
 public:
  explicit Seen(std::size_t n) {
    if (n > sizeof small_) {
      big_ = std::make_unique<bool[]>(n);
      flags_ = big_.get();
    }
  }
  bool& operator[](std::size_t i) { return flags_[i]; }

 private:
  bool small_[64] = {};
  std::unique_ptr<bool[]> big_;
  bool* flags_ = small_;
};

std::size_t find_field(const RecordDecl& decl, std::string_view key) {
  for (std::size_t i = 0; i < decl.fields.size(); ++i) {
    const auto& f = decl.fields[i];
    if (f.key == key) return i;
    for (auto alias : f.aliases)
      if (alias == key) return i;
  }
  return kUnknownSize;
}

void apply_default(const FieldDecl& f, void* record) {
  if (f.set_default) f.set_default(f.at(record));
}

bool read_record_object(Source& s, const RecordDecl& decl, void* record) {
  std::size_t size = 0;
  if (!s.enter_object(size)) return false;
  Seen seen(decl.fields.size());
  auto abandon = [&] {
    s.abandon_object();
    return false;
  };
  for (bool more = true;;) {
    std::string_view key;
    if (!s.next_key(key, more)) return abandon();
    if (!more) break;
    std::size_t index = find_field(decl, key);
    if (index == kUnknownSize) {
      if (decl.rejects_unknown_keys) {
        s.fail(unknown_field(key, decl));
        return abandon();
      }
      if (!s.skip_value()) return abandon();
      continue;
    }
    const FieldDecl& field = decl.fields[index];
    if (seen[index]) {
      s.fail_unplaced(duplicate_field(field.key));
      return abandon();
    }
    seen[index] = true;
    if (!field.ops->decode(s, field.at(record))) return abandon();
  }
  for (std::size_t i = 0; i < decl.fields.size(); ++i) {
    if (seen[i]) continue;
    const FieldDecl& field = decl.fields[i];
    switch (field.presence) {
      case Presence::required:
        s.fail_unplaced(missing_field(field.key));
        return abandon();
      case Presence::optional:
        if (field.ops->reset) field.ops->reset(field.at(record));
        break;
      case Presence::defaulted:
        apply_default(field, record);
        break;
    }
  }
  return s.leave_object();
}

bool read_record_array(Source& s, const RecordDecl& decl, void* record) {
  std::size_t size = 0;
  if (!s.enter_array(size)) return false;
  for (std::size_t i = 0; i < decl.fields.size(); ++i) {
    const FieldDecl& field = decl.fields[i];
    bool more = false;
    if (!s.more_elements(more)) {
      s.abandon_array();
      return false;
    }
    if (!more) {
      if (field.presence == Presence::defaulted) {
        apply_default(field, record);
        continue;
      }
      s.fail_unplaced(invalid_length(i, decl.array_expectation));
      s.abandon_array();
      return false;
    }
    if (!field.ops->decode(s, field.at(record))) {
      s.abandon_array();
      return false;
    }
  }
  if (!s.end_record_array(decl.fields.size())) {
    s.abandon_array();
    return false;
  }
  return true;
}

}  // namespace

bool read_record(Source& s, const RecordDecl& decl, void* record) {
  Value v;
  if (!s.next(v)) return false;
  if (v.kind == Kind::object) return read_record_object(s, decl, record);
  if (v.kind == Kind::array) return read_record_array(s, decl, record);
  return fail(s, invalid_type(v, decl.expectation));
}

// ---- enums ----

namespace {

const VariantDecl* find_variant(const EnumDecl& decl, std::string_view name) {
  for (const auto& v : decl.variants)
    if (v.json_name == name) return &v;
  return nullptr;
}

// Makes `variant` the enum's value; gives where its data goes (none for an enum class).
void* select(const EnumDecl& decl, const VariantDecl& variant, void* out) {
  if (decl.store_number) {
    decl.store_number(out, variant.number);
    return nullptr;
  }
  return variant.emplace(out);
}

// A variant's data, read from wherever the source stands.
bool read_data(Source& s, const EnumDecl& decl, const VariantDecl& variant, void* out) {
  void* payload = select(decl, variant, out);
  switch (variant.data) {
    case VariantDecl::Data::unit: {
      Value v;
      if (!s.next(v)) return false;
      if (v.kind != Kind::null) return fail(s, invalid_type(v, "unit"));
      return true;
    }
    case VariantDecl::Data::fields: return read_record(s, variant.fields, payload);
    case VariantDecl::Data::value: return variant.value->decode(s, payload);
  }
  return false;
}

// A variant named by a string, or by the one key of an object holding its data. With
// `names_only` (the tag of an adjacently tagged enum) every variant counts as one without data
// and only `chosen` is set.
bool read_by_name(Source& s, const EnumDecl& decl, void* out, bool names_only, const VariantDecl*& chosen) {
  Value v;
  if (!s.next(v)) return false;
  if (v.kind == Kind::string) {
    chosen = find_variant(decl, v.text);
    if (!chosen) return fail(s, unknown_variant(v.text, decl));
    if (names_only) return true;
    if (chosen->data == VariantDecl::Data::unit) {
      select(decl, *chosen, out);
      return true;
    }
    return fail(s, chosen->data == VariantDecl::Data::value ? "invalid type: unit variant, expected newtype variant"
                                                             : "invalid type: unit variant, expected struct variant");
  }
  if (v.kind != Kind::object) {
    if (s.is_text()) {
      s.fail_at_value_start("expected value");
      return false;
    }
    return fail(s, invalid_type(v, "string or map"));
  }
  std::size_t size = 0;
  if (!s.enter_object(size)) return false;
  auto abandon = [&] {
    s.abandon_object();
    return false;
  };
  if (size != kUnknownSize && size != 1) {
    s.fail(invalid_value("map", "map with a single key"));
    return abandon();
  }
  std::string_view key;
  bool more = false;
  if (!s.next_key(key, more)) return abandon();
  if (!more) {
    s.fail_at_next("expected value");
    return abandon();
  }
  chosen = find_variant(decl, key);
  if (!chosen) {
    s.fail(unknown_variant(key, decl));
    return abandon();
  }
  if (names_only) {
    Value content;
    if (!s.next(content)) return abandon();
    if (content.kind != Kind::null) {
      s.fail(invalid_type(content, "unit"));
      return abandon();
    }
  } else if (!read_data(s, decl, *chosen, out)) {
    return abandon();
  }
  if (!s.leave_single_entry_object()) return abandon();
  return true;
}

bool read_tag(Source& s, const EnumDecl& decl, const VariantDecl*& chosen) {
  Value v;
  if (!s.next(v)) return false;
  if (v.kind != Kind::string) return fail(s, invalid_type(v, "variant identifier"));
  chosen = find_variant(decl, v.text);
  if (!chosen) return fail(s, unknown_variant(v.text, decl));
  return true;
}

// The data of an internally tagged variant, from the buffer of the enum's other keys or elements.
bool read_buffered_data(Source& outer, const EnumDecl& decl, const VariantDecl& variant, const Content& rest,
                        void* out) {
  ContentSource s(rest);
  void* payload = select(decl, variant, out);
  bool ok = true;
  switch (variant.data) {
    case VariantDecl::Data::unit:
      if (rest.kind == Kind::array) {
        std::size_t size = 0;
        ok = s.enter_array(size) && s.end_record_array(0);
      }
      break;
    case VariantDecl::Data::fields: ok = read_record(s, variant.fields, payload); break;
    case VariantDecl::Data::value: ok = variant.value->decode(s, payload); break;
  }
  if (!ok) outer.fail_unplaced(std::move(s.error.message));
  return ok;
}

bool read_internally_tagged(Source& s, const EnumDecl& decl, void* out) {
  Value v;
  if (!s.next(v)) return false;
  const VariantDecl* chosen = nullptr;
  Content rest;
  std::size_t size = 0;
  if (v.kind == Kind::object) {
    if (!s.enter_object(size)) return false;
    rest.kind = Kind::object;
    auto abandon = [&] {
      s.abandon_object();
      return false;
    };
    for (bool more = true;;) {
      std::string_view key;
      if (!s.next_key(key, more)) return abandon();
      if (!more) break;
      if (key == decl.tag_key) {
        if (chosen) {
          s.fail_unplaced(duplicate_field(decl.tag_key));
          return abandon();
        }
        if (!read_tag(s, decl, chosen)) return abandon();
      } else {
        auto& entry = rest.entries.emplace_back(std::string(key), Content{});
        if (!s.buffer(entry.second)) return abandon();
      }
    }
    if (!chosen) {
      s.fail_unplaced(missing_field(decl.tag_key));
      return abandon();
    }
    if (!s.leave_object()) return false;
  } else if (v.kind == Kind::array) {
    if (!s.enter_array(size)) return false;
    rest.kind = Kind::array;
    auto abandon = [&] {
      s.abandon_array();
      return false;
    };
    bool more = false;
    if (!s.more_elements(more)) return abandon();
    if (!more) {
      s.fail_unplaced(missing_field(decl.tag_key));
      return abandon();
    }
    if (!read_tag(s, decl, chosen)) return abandon();
    for (;;) {
      if (!s.more_elements(more)) return abandon();
      if (!more) break;
      if (!s.buffer(rest.items.emplace_back())) return abandon();
    }
    if (!s.leave_array()) return false;
  } else {
    return fail(s, invalid_type(v, decl.expectation));
  }
  return read_buffered_data(s, decl, *chosen, rest, out);
}

bool read_adjacently_tagged(Source& s, const EnumDecl& decl, void* out) {
  Value v;
  if (!s.next(v)) return false;
  const VariantDecl* chosen = nullptr;
  std::size_t size = 0;
  if (v.kind == Kind::array) {
    if (!s.enter_array(size)) return false;
    auto abandon = [&] {
      s.abandon_array();
      return false;
    };
    for (std::size_t i = 0; i < 2; ++i) {
      bool more = false;
      if (!s.more_elements(more)) return abandon();
      if (!more) {
        s.fail_unplaced(invalid_length(i, decl.expectation));
        return abandon();
      }
      if (i == 0 ? !read_tag(s, decl, chosen) : !read_data(s, decl, *chosen, out)) return abandon();
    }
    if (!s.end_record_array(2)) return abandon();
    return true;
  }
  if (v.kind != Kind::object) return fail(s, invalid_type(v, decl.expectation));
  if (!s.enter_object(size)) return false;
  auto abandon = [&] {
    s.abandon_object();
    return false;
  };
  bool have_data = false;
  std::unique_ptr<Content> kept;  // the data, when it comes before the tag
  for (bool more = true;;) {
    std::string_view key;
    if (!s.next_key(key, more)) return abandon();
    if (!more) break;
    if (key == decl.tag_key) {
      if (chosen) {
        s.fail_unplaced(duplicate_field(decl.tag_key));
        return abandon();
      }
      if (!read_by_name(s, decl, out, true, chosen)) return abandon();
      if (kept) {
        ContentSource buffered(*kept);
        if (!read_data(buffered, decl, *chosen, out)) {
          s.fail_unplaced(std::move(buffered.error.message));
          return abandon();
        }
        kept.reset();
      }
    } else if (key == decl.content_key) {
      if (have_data) {
        s.fail_unplaced(duplicate_field(decl.content_key));
        return abandon();
      }
      have_data = true;
      if (chosen) {
        if (!read_data(s, decl, *chosen, out)) return abandon();
      } else {
        kept = std::make_unique<Content>();
        if (!s.buffer(*kept)) return abandon();
      }
    } else if (!s.skip_value()) {
      return abandon();
    }
  }
  // A variant without data may leave its data out, as the writer does.
  if (!chosen || (!have_data && chosen->data != VariantDecl::Data::unit)) {
    s.fail_unplaced(missing_field(chosen ? decl.content_key : decl.tag_key));
    return abandon();
  }
  if (!have_data) select(decl, *chosen, out);
  return s.leave_object();
}

}  // namespace

bool read_enum(Source& s, const EnumDecl& decl, void* value) {
  switch (decl.tagging) {
    case Tagging::named: {
      const VariantDecl* chosen = nullptr;
      return read_by_name(s, decl, value, false, chosen);
    }
    case Tagging::internal: return read_internally_tagged(s, decl, value);
    case Tagging::adjacent: return read_adjacently_tagged(s, decl, value);
  }
  return false;
}

}  // namespace kestrune::records::detail
