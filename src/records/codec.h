#pragma once
// Codec<T>: how each C++ type reaches the shared reader and writer. The built-in value types are
// here; records and enums get theirs from their `describe` declaration (records/declare.h).

#include <array>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "records/schema.h"

namespace kestrune::records {

// An unsigned size: the same bits as std::uint64_t, but named "usize" in error texts.
struct usize {
  std::uint64_t value = 0;
  constexpr usize() = default;
  constexpr usize(std::uint64_t v) : value(v) {}  // NOLINT: converts freely, like the size it is
  constexpr operator std::uint64_t() const { return value; }
  friend constexpr bool operator==(usize, usize) = default;
};

namespace detail {

// Reading: each returns false after recording the first error in the source.
bool read_null(Source&, bool& was_null);  // takes a null if one is next
bool read_bool(Source&, bool& out);
bool read_unsigned(Source&, std::uint64_t max, std::string_view name, std::uint64_t& out);
bool read_signed(Source&, std::int64_t min, std::int64_t max, std::string_view name, std::int64_t& out);
bool read_float(Source&, std::string_view name, double& out);
bool read_string(Source&, std::string& out);
bool read_path(Source&, std::filesystem::path& out);
bool read_json(Source&, nlohmann::json& out);
struct ListOps {
  bool (*append)(Source&, void* list);  // decodes one more element onto the end
  void (*reserve)(void* list, std::size_t count);
  std::size_t element_size;
};
bool read_list(Source&, void* list, const ListOps&);
// Exactly `count` elements; errors expect "an array of length {count}".
bool read_fixed_list(Source&, void* array, std::size_t count, bool (*element)(Source&, void* array, std::size_t i));
bool read_map(Source&, void* map, bool (*insert)(Source&, void* map, std::string&& key));
bool read_record(Source&, const RecordDecl&, void* record);
bool read_enum(Source&, const EnumDecl&, void* value);

// Writing.
void write_null(Writer&);
void write_bool(Writer&, bool);
void write_unsigned(Writer&, std::uint64_t);
void write_signed(Writer&, std::int64_t);
void write_f64(Writer&, double);
void write_f32(Writer&, float);
void write_string(Writer&, std::string_view);
void write_path(Writer&, const std::filesystem::path&);
void write_json(Writer&, const nlohmann::json&);
void begin_list(Writer&, std::size_t count);
void next_element(Writer&);
void end_list(Writer&);
void begin_map(Writer&, std::size_t count);
void map_key(Writer&, std::string_view key);
void end_map(Writer&);
void write_record(Writer&, const RecordDecl&, const void* record);
void write_enum(Writer&, const EnumDecl&, const void* value);

template <class T>
constexpr std::string_view integer_name() {
  constexpr int index = sizeof(T) == 1 ? 0 : sizeof(T) == 2 ? 1 : sizeof(T) == 4 ? 2 : 3;
  if constexpr (std::is_unsigned_v<T>) {
    constexpr std::string_view names[] = {"u8", "u16", "u32", "u64"};
    return names[index];
  } else {
    constexpr std::string_view names[] = {"i8", "i16", "i32", "i64"};
    return names[index];
  }
}

template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                  !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> &&
                  !std::same_as<T, char16_t> && !std::same_as<T, char32_t>;

}  // namespace detail

// Codec<T>: static bool decode(detail::Source&, T&) and static void encode(detail::Writer&, const T&).
template <class T>
struct Codec;

template <>
struct Codec<bool> {
  static bool decode(detail::Source& s, bool& v) { return detail::read_bool(s, v); }
  static void encode(detail::Writer& w, bool v) { detail::write_bool(w, v); }
  static TypeShape shape() { return TypeShape::plain(TypeShape::Kind::boolean); }
};

template <detail::Integer T>
struct Codec<T> {
  static bool decode(detail::Source& s, T& v) {
    if constexpr (std::is_unsigned_v<T>) {
      std::uint64_t n = 0;
      if (!detail::read_unsigned(s, std::numeric_limits<T>::max(), detail::integer_name<T>(), n)) return false;
      v = static_cast<T>(n);
    } else {
      std::int64_t n = 0;
      if (!detail::read_signed(s, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                               detail::integer_name<T>(), n))
        return false;
      v = static_cast<T>(n);
    }
    return true;
  }
  static void encode(detail::Writer& w, T v) {
    if constexpr (std::is_unsigned_v<T>) detail::write_unsigned(w, v);
    else detail::write_signed(w, v);
  }
  static TypeShape shape() { return TypeShape::numeric(TypeShape::Kind::integer, detail::integer_name<T>()); }
};

template <>
struct Codec<usize> {
  static bool decode(detail::Source& s, usize& v) {
    return detail::read_unsigned(s, UINT64_MAX, "usize", v.value);
  }
  static void encode(detail::Writer& w, usize v) { detail::write_unsigned(w, v.value); }
  static TypeShape shape() { return TypeShape::numeric(TypeShape::Kind::integer, "usize"); }
};

template <>
struct Codec<double> {
  static bool decode(detail::Source& s, double& v) { return detail::read_float(s, "f64", v); }
  static void encode(detail::Writer& w, double v) { detail::write_f64(w, v); }
  static TypeShape shape() { return TypeShape::numeric(TypeShape::Kind::floating, "f64"); }
};

template <>
struct Codec<float> {
  static bool decode(detail::Source& s, float& v) {
    double d = 0;
    if (!detail::read_float(s, "f32", d)) return false;
    v = static_cast<float>(d);
    return true;
  }
  static void encode(detail::Writer& w, float v) { detail::write_f32(w, v); }
  static TypeShape shape() { return TypeShape::numeric(TypeShape::Kind::floating, "f32"); }
};

template <>
struct Codec<std::string> {
  static bool decode(detail::Source& s, std::string& v) { return detail::read_string(s, v); }
  static void encode(detail::Writer& w, const std::string& v) { detail::write_string(w, v); }
  static TypeShape shape() { return TypeShape::plain(TypeShape::Kind::string); }
};

// Written as text; a path that is not valid UTF-8 fails the encoding.
template <>
struct Codec<std::filesystem::path> {
  static bool decode(detail::Source& s, std::filesystem::path& v) { return detail::read_path(s, v); }
  static void encode(detail::Writer& w, const std::filesystem::path& v) { detail::write_path(w, v); }
  static TypeShape shape() { return TypeShape::plain(TypeShape::Kind::path); }
};

template <>
struct Codec<nlohmann::json> {
  static bool decode(detail::Source& s, nlohmann::json& v) { return detail::read_json(s, v); }
  static void encode(detail::Writer& w, const nlohmann::json& v) { detail::write_json(w, v); }
  static TypeShape shape() { return TypeShape::plain(TypeShape::Kind::json); }
};

template <class T>
const TypeOps* ops_of();

template <class U>
struct Codec<std::optional<U>> {
  static bool decode(detail::Source& s, std::optional<U>& v) {
    bool was_null = false;
    if (!detail::read_null(s, was_null)) return false;
    if (was_null) {
      v.reset();
      return true;
    }
    return Codec<U>::decode(s, v.emplace());
  }
  static void encode(detail::Writer& w, const std::optional<U>& v) {
    if (v) Codec<U>::encode(w, *v);
    else detail::write_null(w);
  }
  static TypeShape shape() { return TypeShape::of_elements(TypeShape::Kind::optional, ops_of<U>()); }
};

template <class U, class A>
struct Codec<std::vector<U, A>> {
  using List = std::vector<U, A>;
  static bool append(detail::Source& s, void* list) {
    auto& v = *static_cast<List*>(list);
    if constexpr (std::is_same_v<U, bool>) {
      bool b = false;
      if (!Codec<bool>::decode(s, b)) return false;
      v.push_back(b);
      return true;
    } else {
      return Codec<U>::decode(s, v.emplace_back());
    }
  }
  static void reserve(void* list, std::size_t n) { static_cast<List*>(list)->reserve(n); }
  static bool decode(detail::Source& s, List& v) {
    static constexpr detail::ListOps ops{&append, &reserve, sizeof(U)};
    v.clear();
    return detail::read_list(s, &v, ops);
  }
  static void encode(detail::Writer& w, const List& v) {
    detail::begin_list(w, v.size());
    for (const auto& e : v) {
      detail::next_element(w);
      Codec<U>::encode(w, static_cast<const U&>(e));
    }
    detail::end_list(w);
  }
  static TypeShape shape() { return TypeShape::of_elements(TypeShape::Kind::list, ops_of<U>()); }
};

template <class U, std::size_t N>
struct Codec<std::array<U, N>> {
  static bool element(detail::Source& s, void* array, std::size_t i) {
    return Codec<U>::decode(s, (*static_cast<std::array<U, N>*>(array))[i]);
  }
  static bool decode(detail::Source& s, std::array<U, N>& v) { return detail::read_fixed_list(s, &v, N, &element); }
  static void encode(detail::Writer& w, const std::array<U, N>& v) {
    detail::begin_list(w, N);
    for (const auto& e : v) {
      detail::next_element(w);
      Codec<U>::encode(w, e);
    }
    detail::end_list(w);
  }
  static TypeShape shape() { return TypeShape::of_elements(TypeShape::Kind::list, ops_of<U>(), N); }
};

// Maps from text; a key given twice keeps its last value.
template <class MapT, class U>
struct MapCodec {
  static bool insert(detail::Source& s, void* map, std::string&& key) {
    U& slot = (*static_cast<MapT*>(map))[std::move(key)];
    slot = U{};
    return Codec<U>::decode(s, slot);
  }
  static bool decode(detail::Source& s, MapT& v) {
    v.clear();
    return detail::read_map(s, &v, &insert);
  }
  static void encode(detail::Writer& w, const MapT& v) {
    detail::begin_map(w, v.size());
    for (const auto& [key, value] : v) {
      detail::map_key(w, key);
      Codec<U>::encode(w, value);
    }
    detail::end_map(w);
  }
  static TypeShape shape() { return TypeShape::of_elements(TypeShape::Kind::map, ops_of<U>()); }
};

template <class U, class C, class A>
struct Codec<std::map<std::string, U, C, A>> : MapCodec<std::map<std::string, U, C, A>, U> {};
template <class U, class H, class E, class A>
struct Codec<std::unordered_map<std::string, U, H, E, A>>
    : MapCodec<std::unordered_map<std::string, U, H, E, A>, U> {};

template <class T>
concept Codable = requires(detail::Source& s, detail::Writer& w, T& v, const T& c) {
  { Codec<T>::decode(s, v) } -> std::same_as<bool>;
  Codec<T>::encode(w, c);
};

namespace detail {
template <class T>
bool decode_erased(Source& s, void* out) {
  return Codec<T>::decode(s, *static_cast<T*>(out));
}
template <class T>
void encode_erased(Writer& w, const void* value) {
  Codec<T>::encode(w, *static_cast<const T*>(value));
}
template <class T>
struct IsOptional : std::false_type {};
template <class U>
struct IsOptional<std::optional<U>> : std::true_type {};
template <class T>
bool is_absent_erased(const void* value) {
  return !static_cast<const T*>(value)->has_value();
}
template <class T>
void reset_erased(void* value) {
  static_cast<T*>(value)->reset();
}
template <class T>
constexpr bool (*absent_check())(const void*) {
  if constexpr (IsOptional<T>::value) return &is_absent_erased<T>;
  else return nullptr;
}
template <class T>
constexpr void (*reset_of())(void*) {
  if constexpr (IsOptional<T>::value) return &reset_erased<T>;
  else return nullptr;
}
template <class T>
void assign_erased(void* to, const void* from) {
  *static_cast<T*>(to) = *static_cast<const T*>(from);
}
template <class T>
constexpr void (*assign_of())(void*, const void*) {
  if constexpr (std::is_copy_assignable_v<T>) return &assign_erased<T>;
  else return nullptr;
}
template <class T>
void* make_erased() {
  return new T{};
}
template <class T>
void drop_erased(void* value) {
  delete static_cast<T*>(value);
}
template <class T>
constexpr void* (*make_of())() {
  if constexpr (std::is_default_constructible_v<T>) return &make_erased<T>;
  else return nullptr;
}
template <class T>
constexpr void (*drop_of())(void*) {
  if constexpr (std::is_default_constructible_v<T>) return &drop_erased<T>;
  else return nullptr;
}
template <class T>
constexpr TypeShape (*shape_of())() {
  if constexpr (requires { Codec<T>::shape(); }) return &Codec<T>::shape;
  else return nullptr;
}
}  // namespace detail

template <class T>
const TypeOps* ops_of() {
  static constexpr TypeOps ops{&detail::decode_erased<T>, &detail::encode_erased<T>, detail::absent_check<T>(),
                               detail::reset_of<T>(), detail::assign_of<T>(), detail::shape_of<T>(),
                               detail::make_of<T>(), detail::drop_of<T>()};
  return &ops;
}

}  // namespace kestrune::records
