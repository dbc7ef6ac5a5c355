#pragma once
// Value types of the service's records that the records layer has no built-in form for.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/records.h"

namespace trellion::sdk {

namespace records = kestrune::records;

// A JSON object with any values: tool arguments, provider options, mission task objects.
using JsonObject = std::map<std::string, nlohmann::json>;

// A list for which the service may send null instead of an empty list.
template <class T>
struct ListOrNull : std::vector<T> {
  using std::vector<T>::vector;
};

// Four signed 32-bit integers, written as a JSON array of exactly four numbers.
struct BoundingBox : std::array<std::int32_t, 4> {};

}  // namespace trellion::sdk

namespace kestrune::records {

template <class T>
struct Codec<trellion::sdk::ListOrNull<T>> {
  static bool decode(detail::Source& s, trellion::sdk::ListOrNull<T>& v) {
    bool was_null = false;
    if (!detail::read_null(s, was_null)) return false;
    if (was_null) {
      v.clear();
      return true;
    }
    return Codec<std::vector<T>>::decode(s, v);
  }
  static void encode(detail::Writer& w, const trellion::sdk::ListOrNull<T>& v) {
    Codec<std::vector<T>>::encode(w, v);
  }
  static TypeShape shape() { return Codec<std::vector<T>>::shape(); }  // as written: always a list
};

template <>
struct Codec<trellion::sdk::BoundingBox> {
  static bool decode(detail::Source& s, trellion::sdk::BoundingBox& v);
  static void encode(detail::Writer& w, const trellion::sdk::BoundingBox& v);
  static TypeShape shape() { return Codec<std::array<std::int32_t, 4>>::shape(); }
};

}  // namespace kestrune::records
