// The one decoder: value types, records (object and array forms) and enums (by name, internally
// and adjacently tagged), over any Source.

#include <algorithm>
#include <cfloat>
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
  // A value beyond the 32-bit range becomes an infinity rather than an undefined conversion.
  if (name == "f32" && std::abs(out) > FLT_MAX && std::abs(out) != HUGE_VAL)
    out = out < 0 ? -HUGE_VAL : HUGE_VAL;
  return true;
}

bool read_string(Source& s, std::string& out) {
  Value v;
  if (!s.next(v)) return false;
  if (v.kind != Kind::string) return fail(s, invalid_type(v, "a string"));
  out.assign(v.text);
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

std::size_t find_field(const RecordSpec& spec, std::string_view key) {
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    const auto& f = spec.fields[i];
    if (f.key == key) return i;
    for (auto alias : f.aliases)
      if (alias == key) return i;
  }
  return kUnknownSize;
}

void apply_default(const FieldSpec& f, void* record) {
  if (f.set_default) f.set_default(f.at(record));
}

bool read_record_object(Source& s, const RecordSpec& spec, void* record) {
  std::size_t size = 0;
  if (!s.enter_object(size)) return false;
  Seen seen(spec.fields.size());
  auto abandon = [&] {
    s.abandon_object();
    return false;
  };
  for (bool more = true;;) {
    std::string_view key;
    if (!s.next_key(key, more)) return abandon();
    if (!more) break;
    std::size_t index = find_field(spec, key);
    if (index == kUnknownSize) {
      if (spec.rejects_unknown_keys) {
        s.fail(unknown_field(key, spec));
        return abandon();
      }
      if (!s.skip_value()) return abandon();
      continue;
    }
    const FieldSpec& field = spec.fields[index];
    if (seen[index]) {
      s.fail_unplaced(duplicate_field(field.key));
      return abandon();
    }
    seen[index] = true;
    if (!field.ops->decode(s, field.at(record))) return abandon();
  }
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    if (seen[i]) continue;
    const FieldSpec& field = spec.fields[i];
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

bool read_record_array(Source& s, const RecordSpec& spec, void* record) {
  std::size_t size = 0;
  if (!s.enter_array(size)) return false;
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    const FieldSpec& field = spec.fields[i];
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
      s.fail_unplaced(invalid_length(i, spec.array_expectation));
      s.abandon_array();
      return false;
    }
    if (!field.ops->decode(s, field.at(record))) {
      s.abandon_array();
      return false;
    }
  }
  if (!s.end_record_array(spec.fields.size())) {
    s.abandon_array();
    return false;
  }
  return true;
}

}  // namespace

bool read_record(Source& s, const RecordSpec& spec, void* record) {
  Value v;
  if (!s.next(v)) return false;
  if (v.kind == Kind::object) return read_record_object(s, spec, record);
  if (v.kind == Kind::array) return read_record_array(s, spec, record);
  return fail(s, invalid_type(v, spec.expectation));
}

// ---- enums ----

namespace {

const VariantSpec* find_variant(const EnumSpec& spec, std::string_view name) {
  for (const auto& v : spec.variants)
    if (v.json_name == name) return &v;
  return nullptr;
}

// Makes `variant` the enum's value; gives where its data goes (none for an enum class).
void* select(const EnumSpec& spec, const VariantSpec& variant, void* out) {
  if (spec.store_number) {
    spec.store_number(out, variant.number);
    return nullptr;
  }
  return variant.emplace(out);
}

// A variant's data, read from wherever the source stands.
bool read_data(Source& s, const EnumSpec& spec, const VariantSpec& variant, void* out) {
  void* payload = select(spec, variant, out);
  switch (variant.data) {
    case VariantSpec::Data::unit: {
      Value v;
      if (!s.next(v)) return false;
      if (v.kind != Kind::null) return fail(s, invalid_type(v, "unit"));
      return true;
    }
    case VariantSpec::Data::fields: return read_record(s, variant.fields, payload);
    case VariantSpec::Data::value: return variant.value->decode(s, payload);
  }
  return false;
}

// A variant named by a string, or by the one key of an object holding its data. With
// `names_only` (the tag of an adjacently tagged enum) every variant counts as one without data
// and only `chosen` is set.
bool read_by_name(Source& s, const EnumSpec& spec, void* out, bool names_only, const VariantSpec*& chosen) {
  Value v;
  if (!s.next(v)) return false;
  if (v.kind == Kind::string) {
    chosen = find_variant(spec, v.text);
    if (!chosen) return fail(s, unknown_variant(v.text, spec));
    if (names_only) return true;
    if (chosen->data == VariantSpec::Data::unit) {
      select(spec, *chosen, out);
      return true;
    }
    return fail(s, chosen->data == VariantSpec::Data::value ? "invalid type: unit variant, expected newtype variant"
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
  chosen = find_variant(spec, key);
  if (!chosen) {
    s.fail(unknown_variant(key, spec));
    return abandon();
  }
  if (names_only) {
    Value content;
    if (!s.next(content)) return abandon();
    if (content.kind != Kind::null) {
      s.fail(invalid_type(content, "unit"));
      return abandon();
    }
  } else if (!read_data(s, spec, *chosen, out)) {
    return abandon();
  }
  if (!s.leave_single_entry_object()) return abandon();
  return true;
}

bool read_tag(Source& s, const EnumSpec& spec, const VariantSpec*& chosen) {
  Value v;
  if (!s.next(v)) return false;
  if (v.kind != Kind::string) return fail(s, invalid_type(v, "variant identifier"));
  chosen = find_variant(spec, v.text);
  if (!chosen) return fail(s, unknown_variant(v.text, spec));
  return true;
}

// The data of an internally tagged variant, from the buffer of the enum's other keys or elements.
bool read_buffered_data(Source& outer, const EnumSpec& spec, const VariantSpec& variant, const Content& rest,
                        void* out) {
  ContentSource s(rest);
  void* payload = select(spec, variant, out);
  bool ok = true;
  switch (variant.data) {
    case VariantSpec::Data::unit:
      if (rest.kind == Kind::array) {
        std::size_t size = 0;
        ok = s.enter_array(size) && s.end_record_array(0);
      }
      break;
    case VariantSpec::Data::fields: ok = read_record(s, variant.fields, payload); break;
    case VariantSpec::Data::value: ok = variant.value->decode(s, payload); break;
  }
  if (!ok) outer.fail_unplaced(std::move(s.error.message));
  return ok;
}

bool read_internally_tagged(Source& s, const EnumSpec& spec, void* out) {
  Value v;
  if (!s.next(v)) return false;
  const VariantSpec* chosen = nullptr;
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
      if (key == spec.tag_key) {
        if (chosen) {
          s.fail_unplaced(duplicate_field(spec.tag_key));
          return abandon();
        }
        if (!read_tag(s, spec, chosen)) return abandon();
      } else {
        auto& entry = rest.entries.emplace_back(std::string(key), Content{});
        if (!s.buffer(entry.second)) return abandon();
      }
    }
    if (!chosen) {
      s.fail_unplaced(missing_field(spec.tag_key));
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
      s.fail_unplaced(missing_field(spec.tag_key));
      return abandon();
    }
    if (!read_tag(s, spec, chosen)) return abandon();
    for (;;) {
      if (!s.more_elements(more)) return abandon();
      if (!more) break;
      if (!s.buffer(rest.items.emplace_back())) return abandon();
    }
    if (!s.leave_array()) return false;
  } else {
    return fail(s, invalid_type(v, spec.expectation));
  }
  return read_buffered_data(s, spec, *chosen, rest, out);
}

bool read_adjacently_tagged(Source& s, const EnumSpec& spec, void* out) {
  Value v;
  if (!s.next(v)) return false;
  const VariantSpec* chosen = nullptr;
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
        s.fail_unplaced(invalid_length(i, spec.expectation));
        return abandon();
      }
      if (i == 0 ? !read_tag(s, spec, chosen) : !read_data(s, spec, *chosen, out)) return abandon();
    }
    if (!s.end_record_array(2)) return abandon();
    return true;
  }
  if (v.kind != Kind::object) return fail(s, invalid_type(v, spec.expectation));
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
    if (key == spec.tag_key) {
      if (chosen) {
        s.fail_unplaced(duplicate_field(spec.tag_key));
        return abandon();
      }
      if (!read_by_name(s, spec, out, true, chosen)) return abandon();
      if (kept) {
        ContentSource buffered(*kept);
        if (!read_data(buffered, spec, *chosen, out)) {
          s.fail_unplaced(std::move(buffered.error.message));
          return abandon();
        }
        kept.reset();
      }
    } else if (key == spec.content_key) {
      if (have_data) {
        s.fail_unplaced(duplicate_field(spec.content_key));
        return abandon();
      }
      have_data = true;
      if (chosen) {
        if (!read_data(s, spec, *chosen, out)) return abandon();
      } else {
        kept = std::make_unique<Content>();
        if (!s.buffer(*kept)) return abandon();
      }
    } else if (!s.skip_value()) {
      return abandon();
    }
  }
  if (!chosen || !have_data) {
    s.fail_unplaced(missing_field(chosen ? spec.content_key : spec.tag_key));
    return abandon();
  }
  return s.leave_object();
}

}  // namespace

bool read_enum(Source& s, const EnumSpec& spec, void* value) {
  switch (spec.tagging) {
    case Tagging::named: {
      const VariantSpec* chosen = nullptr;
      return read_by_name(s, spec, value, false, chosen);
    }
    case Tagging::internal: return read_internally_tagged(s, spec, value);
    case Tagging::adjacent: return read_adjacently_tagged(s, spec, value);
  }
  return false;
}

}  // namespace kestrune::records::detail
