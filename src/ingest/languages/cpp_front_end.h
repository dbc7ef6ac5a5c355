#pragma once
// What the C++ front end's function pass shares with its type and macro records.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "ingest/languages/front_end_support.h"

namespace kestrune::ingest::languages::cpp {

enum QueryIndex {
  kFunctions, kPointerFunctions, kReferenceFunctions, kCalls, kClasses, kStructs, kEnums, kUnions, kAliases,
  kTypedefs, kNamespaces, kMacros, kTemplates, kGotos
};

struct Queries {
  std::vector<ts::QueryPtr> q;  // by QueryIndex
  std::uint32_t fn_name[3], fn_body[3], fn_def[3], call_name, class_name, class_body, class_def, struct_name,
      struct_body, struct_def, enum_name, enum_body, enum_def, union_name, union_body, union_def, alias_name,
      alias_def, typedef_name, typedef_def, ns_name, macro_name, macro_def, template_def, goto_capture;
};

struct TemplateSpan {
  std::uint32_t start, end;
};
struct NamespaceSpan {
  std::uint32_t start, end;
  std::string name;
};

struct Context {
  const Queries& q;
  std::string_view source;
  const std::string& path;
  bool store_code;
  TSNode root;
  std::vector<TemplateSpan> templates;
  std::vector<NamespaceSpan> namespaces;
  std::unordered_set<std::string> type_keys;
};

bool in_span(const std::vector<TemplateSpan>& spans, std::uint32_t row);
void namespace_tags(const std::vector<NamespaceSpan>& spans, std::uint32_t row, std::vector<std::string>& tags);

// Classes, structs, enums, unions, aliases, typedefs and macros, in that order.
void append_type_records(Context& cx, std::vector<ParsedFunction>& records);

}  // namespace kestrune::ingest::languages::cpp
