#include "app/command_types/typescript_writer.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "records/schema.h"

namespace kestrune::app::command_types {
namespace {

using records::EnumDecl;
using records::FieldDecl;
using records::Presence;
using records::RecordDecl;
using records::Tagging;
using records::TypeOps;
using records::TypeShape;
using records::VariantDecl;
using Kind = TypeShape::Kind;

constexpr std::size_t kLineWidth = 120;

constexpr std::string_view kPreamble =
    "// The native commands' argument and answer types, written from their declarations by\n"
    "// kestrune_write_command_types when the program is built. Do not edit: the next build rewrites it.\n"
    "// Every integer is a number: a u64, i64 or usize beyond 2^53 loses precision.\n"
    "\n"
    "// Any JSON value.\n"
    "export type JsonValue = unknown;\n"
    "\n"
    "// A page channel as it travels among a call's arguments (the bridge's Channel).\n"
    "export interface ChannelRef {\n"
    "  toJSON(): string;\n"
    "}\n"
    "\n"
    "// The arguments of a command that reads none.\n"
    "export type NoArgs = Record<string, never>;\n";

// Names the file declares itself.
constexpr std::string_view kOwnNames[] = {"ChannelRef", "Commands", "Events", "JsonValue", "NoArgs"};

// Which way a declared type travels. A type that some answer holds is declared as the native side
// writes it, which the native side also accepts; a type that is only ever sent to the native side
// is declared as it is read, so the keys it may leave out are optional.
enum class Form { written, read };

struct Declared {
  const RecordDecl* record = nullptr;
  const EnumDecl* enumeration = nullptr;
  Form form = Form::read;

  const std::string& name() const { return record ? record->page_name() : enumeration->name; }
};

std::optional<TypeShape> shape_of(const TypeOps* ops) {
  if (!ops || !ops->shape) return std::nullopt;
  return ops->shape();
}

// Every declared record and enum that the walked types hold, by declaration.
class Reach {
 public:
  void visit(const TypeOps* ops, Form form) {
    auto shape = shape_of(ops);
    if (!shape) return;
    switch (shape->kind) {
      case Kind::optional:
      case Kind::list:
      case Kind::map: visit(shape->element, form); break;
      case Kind::record: {
        const RecordDecl* decl = shape->record();
        if (enter(decl, Declared{decl, nullptr, form})) visit_fields(decl->fields, form);
        break;
      }
      case Kind::enumeration: {
        const EnumDecl* decl = shape->enumeration();
        if (enter(decl, Declared{nullptr, decl, form}))
          for (const auto& variant : decl->variants) {
            visit_fields(variant.fields.fields, form);
            visit(variant.value, form);
          }
        break;
      }
      default: break;
    }
  }

  const std::map<const void*, Declared>& found() const { return found_; }

 private:
  // Whether the declaration is new, so what it holds is still to be walked. The first walk that
  // reaches a declaration gives its form.
  bool enter(const void* key, Declared declared) { return found_.emplace(key, declared).second; }
  void visit_fields(const std::vector<FieldDecl>& fields, Form form) {
    for (const auto& field : fields) visit(field.ops, form);
  }

  std::map<const void*, Declared> found_;
};

bool is_identifier(std::string_view text) {
  auto starts = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; };
  if (text.empty() || !starts(text.front())) return false;
  return std::all_of(text.begin(), text.end(), [&](char c) { return starts(c) || (c >= '0' && c <= '9'); });
}

std::string string_literal(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\\' || c == '\'') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string key_text(std::string_view key) { return is_identifier(key) ? std::string(key) : string_literal(key); }

std::string joined(const std::vector<std::string>& parts, std::string_view between) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += between;
    out += part;
  }
  return out;
}

// A type as it appears inside another: declared records and enums by name.
std::string type_text(const TypeOps* ops) {
  auto shape = shape_of(ops);
  if (!shape) return "unknown";
  switch (shape->kind) {
    case Kind::unknown: return "unknown";
    case Kind::boolean: return "boolean";
    case Kind::integer:
    case Kind::floating: return "number";
    case Kind::string:
    case Kind::path: return "string";
    case Kind::json: return "JsonValue";
    case Kind::optional: {
      std::string inner = type_text(shape->element);
      const bool has_null = inner == "unknown" || inner == "JsonValue" || inner.ends_with(" | null");
      return has_null ? inner : inner + " | null";
    }
    case Kind::list: {
      std::string element = type_text(shape->element);
      if (shape->length == 0)
        return (element.find(" | ") != std::string::npos ? "(" + element + ")" : element) + "[]";
      return "[" + joined(std::vector<std::string>(shape->length, element), ", ") + "]";
    }
    case Kind::map: return "Record<string, " + type_text(shape->element) + ">";
    case Kind::record: return shape->record()->page_name();
    case Kind::enumeration: return shape->enumeration()->name;
  }
  return "unknown";
}

// One member of an object type. Written, only a left-out key may be missing; read, every key
// that has a default may be.
std::string member_text(const FieldDecl& field, Form form) {
  if (form == Form::written && field.omit_when_absent) {
    auto shape = shape_of(field.ops);  // a std::optional, written only when it holds a value
    return key_text(field.key) + "?: " + type_text(shape ? shape->element : nullptr);
  }
  const bool may_be_missing = form == Form::read && field.presence != Presence::required;
  return key_text(field.key) + (may_be_missing ? "?: " : ": ") + type_text(field.ops);
}

std::vector<std::string> members_of(const std::vector<FieldDecl>& fields, Form form) {
  std::vector<std::string> members;
  for (const auto& field : fields) members.push_back(member_text(field, form));
  return members;
}

std::string object_text(const std::vector<std::string>& members) {
  return members.empty() ? "Record<string, never>" : "{ " + joined(members, "; ") + " }";
}

std::string variant_text(const EnumDecl& decl, const VariantDecl& variant, Form form) {
  using Data = VariantDecl::Data;
  const std::string name = string_literal(variant.json_name);
  const std::string tag = key_text(decl.tag_key) + ": " + name;
  const std::string data = variant.data == Data::fields ? object_text(members_of(variant.fields.fields, form))
                                                        : type_text(variant.value);
  switch (decl.tagging) {
    case Tagging::named:
      if (variant.data == Data::unit) return name;
      return "{ " + key_text(variant.json_name) + ": " + data + " }";
    case Tagging::internal: {
      if (variant.data == Data::fields) {
        std::vector<std::string> members{tag};
        for (auto& member : members_of(variant.fields.fields, form)) members.push_back(std::move(member));
        return object_text(members);
      }
      // A record's keys sit next to the tag; other data is not written.
      if (variant.data == Data::value && variant.record) return "{ " + tag + " } & " + data;
      return "{ " + tag + " }";
    }
    case Tagging::adjacent:
      if (variant.data == Data::unit) return "{ " + tag + " }";
      return "{ " + tag + "; " + key_text(decl.content_key) + ": " + data + " }";
    case Tagging::untagged: return variant.data == Data::unit ? "null" : data;
  }
  return name;
}

std::string record_declaration(const RecordDecl& decl, Form form) {
  if (decl.fields.empty()) return "export type " + decl.page_name() + " = Record<string, never>;\n";
  std::string out = "export interface " + decl.page_name() + " {\n";
  for (const auto& member : members_of(decl.fields, form)) out += "  " + member + ";\n";
  return out + "}\n";
}

std::string enum_declaration(const EnumDecl& decl, Form form) {
  std::vector<std::string> variants;
  for (const auto& variant : decl.variants) variants.push_back(variant_text(decl, variant, form));
  const std::string head = "export type " + decl.name + " =";
  if (variants.empty()) return head + " never;\n";
  std::string one_line = head + " " + joined(variants, " | ") + ";";
  if (one_line.size() <= kLineWidth) return one_line + "\n";
  std::string out = head;
  for (const auto& variant : variants) out += "\n  | " + variant;
  return out + ";\n";
}

}  // namespace

std::expected<std::string, std::string> typescript_declarations(std::span<const shell::CommandEntry> commands,
                                                                std::span<const shell::EventEntry> events) {
  std::vector<const shell::CommandEntry*> sorted;
  for (const auto& entry : commands)
    if (entry.command) sorted.push_back(&entry);
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->name < b->name; });

  // Answers first, so a type that travels both ways is declared as written, and so is all it holds.
  Reach reach;
  for (const auto* entry : sorted)
    if (entry->command->types.answer) reach.visit(entry->command->types.answer(), Form::written);
  std::vector<const shell::EventEntry*> sorted_events;
  for (const auto& entry : events) sorted_events.push_back(&entry);
  std::sort(sorted_events.begin(), sorted_events.end(), [](auto* a, auto* b) { return a->name < b->name; });
  // An event's payload is written by the native side, as an answer is.
  for (const auto* entry : sorted_events)
    if (entry->payload) reach.visit(entry->payload(), Form::written);
  for (const auto* entry : sorted)
    if (entry->command->types.args) reach.visit(entry->command->types.args(), Form::read);

  std::map<std::string, std::string> declarations;  // by name, so the file's order is the names'
  std::set<std::string> bad_names, shared_names;
  for (const auto& [key, declared] : reach.found()) {
    const std::string& name = declared.name();
    if (!is_identifier(name) || std::ranges::find(kOwnNames, name) != std::end(kOwnNames)) {
      bad_names.insert(name);
      continue;
    }
    std::string text = declared.record ? record_declaration(*declared.record, declared.form)
                                       : enum_declaration(*declared.enumeration, declared.form);
    auto [at, inserted] = declarations.emplace(name, text);
    if (!inserted && at->second != text) shared_names.insert(name);
  }
  auto listed = [](const std::set<std::string>& names) {
    return joined(std::vector<std::string>(names.begin(), names.end()), ", ");
  };
  if (!bad_names.empty()) return std::unexpected("these declared names cannot name a TypeScript type: " + listed(bad_names));
  if (!shared_names.empty())
    return std::unexpected("different declarations share these names: " + listed(shared_names));

  std::string out(kPreamble);
  for (const auto& [name, text] : declarations) out += "\n" + text;
  out += "\n// Every command by name: what it is given, and what it answers (null for nothing).\n";
  out += "export interface Commands {\n";
  for (const auto* entry : sorted) {
    const auto& types = entry->command->types;
    std::string args = types.args ? type_text(types.args()) : "NoArgs";
    if (!types.channel.empty()) {
      const std::string channel = "{ " + key_text(types.channel) + ": ChannelRef }";
      args = types.args ? args + " & " + channel : channel;
    }
    const std::string answer = types.answer ? type_text(types.answer()) : "null";
    out += "  " + key_text(entry->name) + ": { args: " + args + "; answer: " + answer + " };\n";
  }
  out += "}\n";
  if (sorted_events.empty()) return out;
  out += "\n// Every declared event by name: the payload its listeners receive.\n";
  out += "export interface Events {\n";
  for (const auto* entry : sorted_events)
    out += "  " + key_text(entry->name) + ": " + (entry->payload ? type_text(entry->payload()) : "null") + ";\n";
  return out + "}\n";
}

}  // namespace kestrune::app::command_types
