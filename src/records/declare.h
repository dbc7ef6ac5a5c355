#pragma once
// The builders used in `describe` declarations, and the Codec that every declared record and enum
// gets from its declaration. See records/records.h for the worked example.

#include <initializer_list>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "records/codec.h"

namespace kestrune::records {

namespace detail {

template <class C, class M>
void* member_at(void* record, const unsigned char* where) {
  M C::*member;
  std::memcpy(&member, where, sizeof member);
  return &(static_cast<C*>(record)->*member);
}

template <class C, class M>
FieldDecl make_field(std::string_view key, M C::*member, Presence presence) {
  static_assert(sizeof member <= sizeof(FieldDecl::where));
  FieldDecl f;
  f.key = key;
  f.presence = presence;
  f.ops = ops_of<M>();
  f.member = &member_at<C, M>;
  std::memcpy(f.where, &member, sizeof member);
  return f;
}

// A field that lives in a nested struct of the record but is read and written as the record's own
// key (the nested struct's members are flattened into the record).
template <class C, class N>
void set_outer(FieldDecl& f, N C::*outer) {
  static_assert(sizeof outer <= sizeof(FieldDecl::outer_where));
  f.outer = &member_at<C, N>;
  std::memcpy(f.outer_where, &outer, sizeof outer);
}

// A field of a nested struct's own declaration, flattened into the record with its own presence.
template <class C, class N>
FieldDecl make_borrowed_field(N C::*outer, const RecordDecl& nested, std::string_view key, Presence presence) {
  FieldDecl f = field_by_key(nested, key);
  f.presence = presence;
  set_outer(f, outer);
  return f;
}

// The std::variant that an internally or adjacently tagged enum type is (or derives from).
template <class... A>
std::variant<A...>* as_variant(std::variant<A...>* v) {
  return v;
}
template <class T>
using VariantOf = std::remove_pointer_t<decltype(as_variant(static_cast<T*>(nullptr)))>;

template <class V, class Alt, std::size_t I = 0>
constexpr std::size_t alternative_index() {
  static_assert(I < std::variant_size_v<V>, "the type is not an alternative of the enum's variant");
  if constexpr (std::is_same_v<std::variant_alternative_t<I, V>, Alt>) return I;
  else return alternative_index<V, Alt, I + 1>();
}

template <class T, class Alt>
void* emplace_alternative(void* value) {
  auto& v = *as_variant(static_cast<T*>(value));
  return &v.template emplace<Alt>();
}

template <class T>
std::size_t current_alternative(const void* value, const EnumDecl& decl) {
  auto index = as_variant(const_cast<T*>(static_cast<const T*>(value)))->index();
  for (std::size_t i = 0; i < decl.variants.size(); ++i)
    if (decl.variants[i].alternative == index) return i;
  return 0;
}

template <class T>
const void* current_payload(const void* value) {
  return std::visit([](const auto& alt) -> const void* { return &alt; },
                    *as_variant(const_cast<T*>(static_cast<const T*>(value))));
}

template <class T>
std::size_t current_number(const void* value, const EnumDecl& decl) {
  auto number = static_cast<std::int64_t>(*static_cast<const T*>(value));
  for (std::size_t i = 0; i < decl.variants.size(); ++i)
    if (decl.variants[i].number == number) return i;
  return 0;
}

template <class T>
void store_number(void* value, std::int64_t number) {
  *static_cast<T*>(value) = static_cast<T>(number);
}

}  // namespace detail

template <class T>
struct For;

template <class T>
concept Described = requires { describe(For<T>{}); };

// The declaration of T, built once and never destroyed: a task still answering a call while the
// program ends reads it after static destructors have run.
template <Described T>
const auto& declaration_of() {
  using Decl = decltype(describe(For<T>{}));
  static const Decl& decl = *new Decl(describe(For<T>{}));
  return decl;
}

namespace detail {
template <Described T>
  requires std::is_same_v<std::decay_t<decltype(describe(For<T>{}))>, RecordDecl>
const RecordDecl* record_declaration_of() {
  return &declaration_of<T>();
}
template <Described T>
  requires std::is_same_v<std::decay_t<decltype(describe(For<T>{}))>, EnumDecl>
const EnumDecl* enum_declaration_of() {
  return &declaration_of<T>();
}
}  // namespace detail

// The tag handed to `describe`; its members build the declaration.
template <class T>
struct For {
  // ---- fields of a record (or of a record-like enum variant) ----

  // The key must be given (null is accepted only where the member is std::optional).
  template <class C, class M>
  FieldDecl required(std::string_view key, M C::*member) const {
    return detail::make_field(key, member, Presence::required);
  }
  // std::optional member: an absent key or null gives none; the array form still needs its element.
  template <class C, class M>
  FieldDecl optional(std::string_view key, M C::*member) const {
    static_assert(detail::IsOptional<M>::value, "an optional field needs a std::optional member");
    return detail::make_field(key, member, Presence::optional);
  }
  // An absent key (or a missing array element) keeps the member's initial value: the value of
  // its initializer, none for std::optional.
  template <class C, class M>
  FieldDecl defaulted(std::string_view key, M C::*member) const {
    return detail::make_field(key, member, Presence::defaulted);
  }
  // An absent key (or a missing array element) gives `value`.
  template <class C, class M, class V>
  FieldDecl defaulted(std::string_view key, M C::*member, V&& value) const {
    FieldDecl f = detail::make_field(key, member, Presence::defaulted);
    f.set_default = [v = M(std::forward<V>(value))](void* m) { *static_cast<M*>(m) = v; };
    return f;
  }
  // std::optional member that is none by default and whose key is left out when none; a missing
  // array element is none too.
  template <class C, class M>
  FieldDecl omitted(std::string_view key, M C::*member) const {
    static_assert(detail::IsOptional<M>::value, "an omitted field needs a std::optional member");
    FieldDecl f = detail::make_field(key, member, Presence::defaulted);
    f.omit_when_absent = true;
    return f;
  }
  // An `optional` field whose key is left out when none: the array form still needs its element
  // (null for none).
  template <class C, class M>
  FieldDecl optional_omitted(std::string_view key, M C::*member) const {
    FieldDecl f = optional(key, member);
    f.omit_when_absent = true;
    return f;
  }

  // A field of a nested declared record taken from that record's own declaration by its key, so
  // that its type and member are declared once: r.required_from(&Args::usage, "sessionId").
  template <class C, Described N>
  FieldDecl required_from(N C::*outer, std::string_view key) const {
    return detail::make_borrowed_field(outer, declaration_of<N>(), key, Presence::required);
  }
  template <class C, Described N>
  FieldDecl defaulted_from(N C::*outer, std::string_view key) const {
    return detail::make_borrowed_field(outer, declaration_of<N>(), key, Presence::defaulted);
  }
  // Several at once, in the order given: r.defaulted_from(&Args::usage, {"cachedTokens", "webSearches"}).
  template <class C, Described N>
  std::vector<FieldDecl> required_from(N C::*outer, std::initializer_list<std::string_view> keys) const {
    return borrowed(outer, keys, Presence::required);
  }
  template <class C, Described N>
  std::vector<FieldDecl> defaulted_from(N C::*outer, std::initializer_list<std::string_view> keys) const {
    return borrowed(outer, keys, Presence::defaulted);
  }

  // ---- a record ----

  // Each argument is a field, or a list of fields (the borrowed forms above).
  template <class... F>
  RecordDecl record(std::string_view name, F&&... fields) const {
    RecordDecl decl;
    (add_fields(decl, std::forward<F>(fields)), ...);
    finish_record_decl(decl, "struct ", name);
    return decl;
  }

  // ---- enum variants (the enum type is a std::variant or derives from one) ----

  // A variant without data; `Alt` is an empty struct.
  template <class Alt>
  VariantDecl unit(std::string_view json_name, std::string_view type_name = {}) const {
    VariantDecl v = variant_base<Alt>(json_name, type_name.empty() ? json_name : type_name);
    v.data = VariantDecl::Data::unit;
    return v;
  }
  // A variant whose data are the fields of `Alt`, declared here; errors name it
  // "struct variant Enum::TypeName".
  template <class Alt, class... F>
  VariantDecl fields(std::string_view type_name, std::string_view json_name, F&&... field_decls) const {
    VariantDecl v = variant_base<Alt>(json_name, type_name);
    v.data = VariantDecl::Data::fields;
    (v.fields.fields.push_back(std::forward<F>(field_decls)), ...);
    return v;
  }
  // A variant whose data is one value of a type with its own declaration (a record, a list...).
  template <class Alt>
  VariantDecl value(std::string_view json_name, std::string_view type_name = {}) const {
    VariantDecl v = variant_base<Alt>(json_name, type_name.empty() ? json_name : type_name);
    v.data = VariantDecl::Data::value;
    v.value = ops_of<Alt>();
    if constexpr (requires { detail::record_declaration_of<Alt>(); }) v.record = &detail::record_declaration_of<Alt>;
    return v;
  }

  // ---- enums ----

  // An `enum class` written as the name of its value.
  EnumDecl named(std::string_view name,
                 std::initializer_list<std::pair<T, std::string_view>> names) const
    requires std::is_enum_v<T>
  {
    EnumDecl decl;
    decl.name = name;
    for (const auto& [value, json_name] : names) {
      VariantDecl v;
      v.json_name = json_name;
      v.type_name = json_name;
      v.number = static_cast<std::int64_t>(value);
      decl.variants.push_back(std::move(v));
    }
    decl.current = &detail::current_number<T>;
    decl.store_number = &detail::store_number<T>;
    finish_enum_decl(decl);
    return decl;
  }
  // A variant enum written by name: "name" for a variant without data, {"name": data} otherwise.
  template <class... V>
  EnumDecl named(std::string_view name, V&&... variants) const {
    return variant_enum(name, Tagging::named, {}, {}, std::forward<V>(variants)...);
  }
  // An object whose `tag_key` names the variant, next to the variant's own keys.
  template <class... V>
  EnumDecl internally_tagged(std::string_view name, std::string_view tag_key, V&&... variants) const {
    return variant_enum(name, Tagging::internal, tag_key, {}, std::forward<V>(variants)...);
  }
  // A value written as its variant's data alone (null for a variant without data); read as the
  // first variant, in the order given, that takes it.
  template <class... V>
  EnumDecl untagged(std::string_view name, V&&... variants) const {
    return variant_enum(name, Tagging::untagged, {}, {}, std::forward<V>(variants)...);
  }
  // An object whose `tag_key` names the variant and whose `content_key` holds its data.
  template <class... V>
  EnumDecl adjacently_tagged(std::string_view name, std::string_view tag_key,
                             std::string_view content_key, V&&... variants) const {
    return variant_enum(name, Tagging::adjacent, tag_key, content_key, std::forward<V>(variants)...);
  }

 private:
  static void add_fields(RecordDecl& decl, FieldDecl field) { decl.fields.push_back(std::move(field)); }
  static void add_fields(RecordDecl& decl, std::vector<FieldDecl> fields) {
    for (auto& field : fields) decl.fields.push_back(std::move(field));
  }
  template <class C, class N>
  static std::vector<FieldDecl> borrowed(N C::*outer, std::initializer_list<std::string_view> keys,
                                         Presence presence) {
    std::vector<FieldDecl> fields;
    fields.reserve(keys.size());
    for (auto key : keys) fields.push_back(detail::make_borrowed_field(outer, declaration_of<N>(), key, presence));
    return fields;
  }

  template <class Alt>
  static VariantDecl variant_base(std::string_view json_name, std::string_view type_name) {
    using V = detail::VariantOf<T>;
    VariantDecl v;
    v.json_name = json_name;
    v.type_name = type_name;
    v.alternative = detail::alternative_index<V, Alt>();
    v.emplace = &detail::emplace_alternative<T, Alt>;
    return v;
  }
  template <class... V>
  static EnumDecl variant_enum(std::string_view name, Tagging tagging, std::string_view tag_key,
                               std::string_view content_key, V&&... variants) {
    EnumDecl decl;
    decl.name = name;
    decl.tagging = tagging;
    if (!tag_key.empty()) decl.tag_key = tag_key;
    if (!content_key.empty()) decl.content_key = content_key;
    (decl.variants.push_back(std::forward<V>(variants)), ...);
    decl.current = &detail::current_alternative<T>;
    decl.payload = &detail::current_payload<T>;
    finish_enum_decl(decl);
    return decl;
  }
};

template <Described T>
struct Codec<T> {
  static bool decode(detail::Source& s, T& v) {
    const auto& decl = declaration_of<T>();
    if constexpr (std::is_same_v<std::decay_t<decltype(decl)>, RecordDecl>)
      return detail::read_record(s, decl, &v);
    else
      return detail::read_enum(s, decl, &v);
  }
  static void encode(detail::Writer& w, const T& v) {
    const auto& decl = declaration_of<T>();
    if constexpr (std::is_same_v<std::decay_t<decltype(decl)>, RecordDecl>)
      detail::write_record(w, decl, &v);
    else
      detail::write_enum(w, decl, &v);
  }
  static TypeShape shape() {
    if constexpr (requires { detail::record_declaration_of<T>(); })
      return TypeShape::of_record(&detail::record_declaration_of<T>);
    else
      return TypeShape::of_enum(&detail::enum_declaration_of<T>);
  }
};

}  // namespace kestrune::records
