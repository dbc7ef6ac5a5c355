// Reading enums: by name, internally tagged and adjacently tagged.

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "records/codec.h"
#include "records/error_text.h"
#include "records/source.h"
#include "records/tree_sources.h"
#include "records/unit_payloads.h"

namespace kestrune::records {
namespace {

// Names of the enums whose variants without data accept an empty object as well as null. The mutex
// guards every use of the set.
struct EmptyObjectPayloads {
  std::mutex mutex;
  // The transparent comparator lets a string_view be looked up without building a std::string.
  std::set<std::string, std::less<>> names;
};
EmptyObjectPayloads& empty_object_payloads() {
  // Built on first use, so a call made during static initialization finds it ready.
  static EmptyObjectPayloads payloads;
  return payloads;
}

}  // namespace

// The name is copied into the set, and adding it twice changes nothing. It must equal the enum's
// decl.name, which is what read_data looks up.
void allow_empty_object_payloads(std::string_view enum_name) {
  auto& payloads = empty_object_payloads();
  std::lock_guard lock(payloads.mutex);
  payloads.names.emplace(enum_name);
}

bool allows_empty_object_payloads(std::string_view enum_name) {
  auto& payloads = empty_object_payloads();
  std::lock_guard lock(payloads.mutex);
  return payloads.names.contains(enum_name);
}

}  // namespace kestrune::records

namespace kestrune::records::detail {

namespace {

bool fail(Source& s, std::string message) {
  s.fail(std::move(message));
  return false;
}

const VariantDecl* find_variant(const EnumDecl& decl, std::string_view name) {
  for (const auto& v : decl.variants)
    if (v.json_name == name) return &v;
  return nullptr;
}

// Makes `variant` the enum's value; gives where its data goes (none for an enum class).
void* select(const EnumDecl& decl, const VariantDecl& variant, void* out) {
  // An enum class holds just a number, so there is no payload to point at.
  if (decl.store_number) {
    decl.store_number(out, variant.number);
    return nullptr;
  }
  return variant.emplace(out);
}

// A variant's data, read from wherever the source stands.
bool read_data(Source& s, const EnumDecl& decl, const VariantDecl& variant, void* out) {
  // The variant is set before its data is read, so a failed read leaves the output already
  // switched to it.
  void* payload = select(decl, variant, out);
  switch (variant.data) {
    case VariantDecl::Data::unit: {
      Value v;
      if (!s.next(v)) return false;
      // For a listed enum `{}` stands for no data, while `{"a":1}` still fails with "invalid type:
      // map, expected unit".
      if (v.kind == Kind::object && allows_empty_object_payloads(decl.name)) {
        std::size_t size = 0;
        if (!s.enter_object(size)) return false;
        std::string_view key;
        bool more = false;
        if (!s.next_key(key, more)) return false;
        if (!more) return s.leave_object();
        s.fail(invalid_type(v, "unit"));
        s.abandon_object();
        return false;
      }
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
  // A bare string can name only a variant without data, unless just the name is wanted.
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
    // A text source reports the position where the value starts; other sources name the type that
    // was found.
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
  // Sources that know their size reject a wrong count up front. The rest report kUnknownSize and
  // have the single key enforced by the steps below.
  if (size != kUnknownSize && size != 1) {
    s.fail(invalid_value("map", "map with a single key"));
    return abandon();
  }
  std::string_view key;
  bool more = false;
  if (!s.next_key(key, more)) return abandon();
  // Reached for `{}` when the size was unknown; a known size of 0 has already failed above.
  if (!more) {
    s.fail_at_next("expected value");
    return abandon();
  }
  chosen = find_variant(decl, key);
  if (!chosen) {
    s.fail(unknown_variant(key, decl));
    return abandon();
  }
  // With names only, the key's value must be null, as in `{"a":null}`, because the variant's real
  // data is read elsewhere.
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
  // Closes the object and holds it to one entry, which the size check could not do for an unknown
  // size.
  if (!s.leave_single_entry_object()) return abandon();
  return true;
}

// Stricter than read_by_name: the tag must be a string. On success `chosen` points into
// decl.variants, so it stays valid only as long as the declaration does.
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
  // The buffered source collects its own error, which is passed to the outer source at the end
  // without a position, since the outer source has already moved past this data.
  ContentSource s(rest);
  void* payload = select(decl, variant, out);
  bool ok = true;
  switch (variant.data) {
    case VariantDecl::Data::unit:
      // Elements left after the tag are checked here, whereas in the object form the other keys of
      // a variant without data are ignored.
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
  // The tag may come after other keys, and until it is known nobody can tell how to decode them,
  // so they are buffered here.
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
        // Only the tag sets `chosen`, so a non-null pointer means the tag has been read before.
        if (chosen) {
          s.fail_unplaced(duplicate_field(decl.tag_key));
          return abandon();
        }
        if (!read_tag(s, decl, chosen)) return abandon();
      } else {
        // The key is copied because the buffer is used after the source has moved on. Repeated
        // keys are kept as separate entries, so read_record can still report a duplicate field.
        auto& entry = rest.entries.emplace_back(std::string(key), Content{});
        if (!s.buffer(entry.second)) return abandon();
      }
    }
    if (!chosen) {
      s.fail_unplaced(missing_field(decl.tag_key));
      return abandon();
    }
    // The outer value is finished before the buffer is decoded, so a later failure must not
    // abandon it again.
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
    // In the array form the tag comes first and the remaining elements are the data: `["a",5]`
    // selects `a` and leaves `[5]` to be read.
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
    // The array form is exactly tag then data, even for a variant without data. `[]` reports
    // length 0 and `["a"]` length 1. The order matters, as the second step dereferences the
    // variant chosen by the first.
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
      // Here the tag may be a string or an object such as `{"a":null}`, unlike in the array form.
      // Nothing is written to the output yet.
      if (!read_by_name(s, decl, out, true, chosen)) return abandon();
      // The data came first and was buffered, so it can be decoded now that its variant is known.
      // Errors are moved to the real source, because the buffered one is about to go.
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
      // Kept apart from `kept`, which is empty both before any data and after the data has been
      // decoded, so that a second content key is still caught.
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
  // read_data has not run in this case, so the variant must be set here or the output would keep
  // its old value.
  if (!have_data) select(decl, *chosen, out);
  return s.leave_object();
}

// The value is read once into a buffer, then as each variant in turn until one takes it.
bool read_untagged(Source& s, const EnumDecl& decl, void* out) {
  Content value;
  if (!s.buffer(value)) return false;
  for (const auto& variant : decl.variants) {
    // A new source for each attempt starts again at the beginning of the buffer. Declaration order
    // decides when several variants would fit, so a looser variant placed early hides later ones.
    // Each attempt also overwrites the output, which after a complete failure holds the last
    // variant tried.
    ContentSource attempt(value);
    if (read_data(attempt, decl, variant, out)) return true;
  }
  // The errors of the single attempts are dropped in favour of this one message.
  s.fail("data did not match any variant of " + decl.expectation);
  return false;
}

}  // namespace

bool read_enum(Source& s, const EnumDecl& decl, void* value) {
  switch (decl.tagging) {
    case Tagging::named: {
      // Filled in by the call but not needed afterwards, since read_by_name also reads the data
      // here.
      const VariantDecl* chosen = nullptr;
      return read_by_name(s, decl, value, false, chosen);
    }
    case Tagging::internal: return read_internally_tagged(s, decl, value);
    case Tagging::adjacent: return read_adjacently_tagged(s, decl, value);
    case Tagging::untagged: return read_untagged(s, decl, value);
  }
  return false;
}

}  // namespace kestrune::records::detail
