// Reading records in their object and array forms.

#include <memory>

#include "records/codec.h"
#include "records/error_text.h"
#include "records/source.h"

namespace kestrune::records::detail {

namespace {

// Which fields have been filled; records rarely have more than 64.
class Seen {
 public:
  explicit Seen(std::size_t n) {
    // Each flag is one byte, so sizeof gives the number of flags that fit without an allocation.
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

// Keys are short: comparing bytes in place beats a call to memcmp.
bool same_key(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Gives the first field, in declaration order, whose key or alias matches; kUnknownSize means that
// none does.
std::size_t find_field(const RecordDecl& decl, std::string_view key) {
  for (std::size_t i = 0; i < decl.fields.size(); ++i) {
    const auto& f = decl.fields[i];
    if (same_key(f.key, key)) return i;
    for (auto alias : f.aliases)
      if (same_key(alias, key)) return i;
  }
  return kUnknownSize;
}

// Without a default setter the field keeps the value it already had.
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
  std::size_t expected = 0;  // keys mostly come in their declared order
  for (bool more = true;;) {
    std::string_view key;
    if (!s.next_key(key, more)) return abandon();
    if (!more) break;
    // Tries the field after the last match before searching. With fields a, b, c and input a, c,
    // b, `a` matches directly, `c` is searched for and moves the guess past the end, and `b` is
    // searched for too. Without distinct keys the shortcut could pick a later field than
    // find_field would.
    const bool as_expected = decl.distinct_keys && expected < decl.fields.size() && same_key(decl.fields[expected].key, key);
    std::size_t index = as_expected ? expected : find_field(decl, key);
    if (index == kUnknownSize) {
      if (decl.rejects_unknown_keys) {
        s.fail(unknown_field(key, decl));
        return abandon();
      }
      if (!s.skip_value()) return abandon();
      continue;
    }
    const FieldDecl& field = decl.fields[index];
    // Flags are kept per field, so a key and its alias in one object count as a duplicate.
    if (seen[index]) {
      s.fail_unplaced(duplicate_field(field.key));
      return abandon();
    }
    seen[index] = true;
    expected = index + 1;
    if (!field.ops->decode(s, field.at(record))) return abandon();
  }
  // Absent fields are settled only once all keys are read, as keys may come in any order. The
  // first missing required field in declaration order is the one reported.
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
      // Only defaulted fields may be left off the end; an optional one fails here, unlike in the
      // object form. If the third of three fields has no default, two elements give "invalid
      // length 2".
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
  // All fields are filled by now; what remains is to check for surplus elements, in the way the
  // declaration asks for.
  const bool ended = decl.counts_surplus ? s.end_counted_record_array(decl.fields.size())
                                         : s.end_record_array(decl.fields.size());
  if (!ended) {
    s.abandon_array();
    return false;
  }
  return true;
}

}  // namespace

// The value's kind picks the form. On failure the record may be partly filled, since fields are
// decoded straight into it.
bool read_record(Source& s, const RecordDecl& decl, void* record) {
  Value v;
  if (!s.next(v)) return false;
  if (v.kind == Kind::object) return read_record_object(s, decl, record);
  if (v.kind == Kind::array) return read_record_array(s, decl, record);
  s.fail(invalid_type(v, decl.expectation));
  return false;
}

}  // namespace kestrune::records::detail
