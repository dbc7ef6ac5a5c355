#pragma once
// A value of T already in its JSON form, written by a reader that copied its source through
// rather than decoding it into T: it becomes an answer as it stands. It reads and describes itself
// as T does.

#include <string>
#include <utility>

#include "records/codec.h"
#include "records/records.h"
#include "records/writer.h"

namespace kestrune::records {

template <class T>
struct Prewritten {
  std::string json;
  bool operator==(const Prewritten&) const = default;
};

template <class T>
struct Codec<Prewritten<T>> {
  static bool decode(detail::Source& s, Prewritten<T>& v) {
    T value{};
    if (!Codec<T>::decode(s, value)) return false;
    v.json = to_text(value);
    return true;
  }
  static void encode(detail::Writer& w, const Prewritten<T>& v) { w.string_json(v.json); }
  static TypeShape shape() { return Codec<T>::shape(); }
};

}  // namespace kestrune::records
