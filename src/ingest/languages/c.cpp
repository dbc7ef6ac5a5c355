// C: function definitions (the first of a name wins) with storage, attribute, unsafe and complexity
// tags; then structs, enums, unions, typedefs and function-like macros.
#include <unordered_set>

#include "base/utf8.h"
#include "ingest/languages/front_end_support.h"
#include "ingest/languages/front_ends.h"
#include "ingest/languages/grammars.h"
#include "ingest/languages/text_rules.h"

namespace kestrune::ingest::languages::c {

namespace {

// Indexed by Q below, so texts and enumerators must keep the same order. Functions and typedefs
// need two patterns each, because the grammar puts a pointer_declarator around the name when a
// star precedes it. Functions, structs, enums and unions match only with a body, which leaves out
// prototypes and forward declarations.
constexpr std::string_view kTexts[] = {
    R"(
        (function_definition
          declarator: (function_declarator
            declarator: (identifier) @fn_name)
          body: (compound_statement) @fn_body) @fn_def
    )",
    R"(
        (function_definition
          declarator: (pointer_declarator
            declarator: (function_declarator
              declarator: (identifier) @fn_name))
          body: (compound_statement) @fn_body) @fn_def
    )",
    R"(
        (call_expression
          function: [
            (identifier) @call_name
            (field_expression field: (field_identifier) @call_name)
          ])
    )",
    R"(
        (struct_specifier
          name: (type_identifier) @struct_name
          body: (field_declaration_list) @struct_body) @struct_def
    )",
    R"(
        (enum_specifier
          name: (type_identifier) @enum_name
          body: (enumerator_list) @enum_body) @enum_def
    )",
    R"(
        (union_specifier
          name: (type_identifier) @union_name
          body: (field_declaration_list) @union_body) @union_def
    )",
    R"(
        (type_definition
          declarator: (type_identifier) @typedef_name) @typedef_def
    )",
    R"(
        (type_definition
          declarator: (pointer_declarator
            declarator: (type_identifier) @typedef_name)) @typedef_def
    )",
    R"(
        (preproc_function_def
          name: (identifier) @macro_name) @macro_def
    )",
    R"(
        (goto_statement) @goto
    )",
    R"(
        (cast_expression) @cast
    )",
};
// Position in kTexts; a pattern added there needs its enumerator at the same place here.
enum Q { kDef, kPtrDef, kCall, kStruct, kEnum, kUnion, kTypedef, kPtrTypedef, kMacro, kGoto, kCast, kCount };

// The compiled queries with the capture indices parse asks matches for. Indices are numbered
// within each query, so the same capture name can have a different index in another one; fields
// with two entries hold the plain form at 0 and the pointer form at 1.
struct Queries {
  std::vector<ts::QueryPtr> q;
  std::uint32_t fn_name[2], fn_body[2], fn_def[2], call_name, struct_name, struct_body, struct_def, enum_name,
      enum_body, enum_def, union_name, union_body, union_def, typedef_name[2], typedef_def[2], macro_name, macro_def,
      goto_capture, cast_capture;
};

// Each slot ties a field of q to a query and to a capture name, which must be spelled as after the
// "@" in that query's text. The slots point into this very q, so it has to stay in place until
// compiled_into is done with them.
std::expected<Queries, std::string> build_queries() {
  Queries q{};
  const CaptureSlot captures[] = {
      {&q.fn_name[0], kDef, "fn_name"},          {&q.fn_body[0], kDef, "fn_body"},
      {&q.fn_def[0], kDef, "fn_def"},            {&q.fn_name[1], kPtrDef, "fn_name"},
      {&q.fn_body[1], kPtrDef, "fn_body"},       {&q.fn_def[1], kPtrDef, "fn_def"},
      {&q.call_name, kCall, "call_name"},        {&q.struct_name, kStruct, "struct_name"},
      {&q.struct_body, kStruct, "struct_body"},  {&q.struct_def, kStruct, "struct_def"},
      {&q.enum_name, kEnum, "enum_name"},        {&q.enum_body, kEnum, "enum_body"},
      {&q.enum_def, kEnum, "enum_def"},          {&q.union_name, kUnion, "union_name"},
      {&q.union_body, kUnion, "union_body"},     {&q.union_def, kUnion, "union_def"},
      {&q.typedef_name[0], kTypedef, "typedef_name"}, {&q.typedef_def[0], kTypedef, "typedef_def"},
      {&q.typedef_name[1], kPtrTypedef, "typedef_name"}, {&q.typedef_def[1], kPtrTypedef, "typedef_def"},
      {&q.macro_name, kMacro, "macro_name"},     {&q.macro_def, kMacro, "macro_def"},
      {&q.goto_capture, kGoto, "goto"},          {&q.cast_capture, kCast, "cast"},
  };
  return compiled_into(q, grammar_for(Language::C), kTexts, captures);
}

// Compared with the whole callee name, so "strcpy" counts and "my_strcpy" does not. The call query
// also captures field names, which makes ops->system(x) count as well.
constexpr std::string_view kUnsafeCallees[] = {
    "setjmp", "longjmp", "_setjmp", "_longjmp", "sigsetjmp", "siglongjmp", "alloca", "_alloca", "gets", "sprintf",
    "vsprintf", "strcpy", "strcat", "strncpy", "system", "exec", "execl", "execle", "execlp", "execv", "execve",
    "execvp", "fork", "vfork", "signal", "asm", "__asm", "__asm__"};

// True when the query, run over the node, reports a capture with that index.
bool reports(const TSQuery& query, TSNode node, std::uint32_t index) {
  // Returning false from the callback ends the search, so the first hit is enough.
  bool found = false;
  ts::for_each_match(query, node, [&](const ts::Match& match) {
    found = match.get(index).has_value();
    return !found;
  });
  return found;
}

// Used for bit-field widths, where a name or an expression must not pass as a number. At most ten
// digits are let through, so the 64-bit sum cannot overflow before the range test: 4294967295
// passes, 4294967296 does not.
bool is_decimal_u32(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.size() > 10) return false;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= 0xFFFFFFFFull;
}

}  // namespace

std::string_view node_text(TSNode node, std::string_view source) { return ts::text(node, source); }

// Adds to counter without resetting it; the caller supplies the starting value. A switch counts
// through its case labels, not by itself. A body holding just "if (a && b) return;" adds 2, one
// for the if and one for the operator.
void count_complexity(TSNode node, std::string_view source, std::uint32_t& counter) {
  ts::walk(node, [&](TSNode current) {
    const std::string_view k = ts::kind(current);
    if (k == "if_statement" || k == "do_statement" || k == "for_statement" || k == "while_statement" ||
        k == "case_statement" || k == "goto_statement" || k == "conditional_expression") {
      ++counter;
    } else if (k == "binary_expression") {
      // The operator is the second child, between the two operands. Chains are nested expressions,
      // so "a && b || c" is visited twice and adds 2; arithmetic and comparisons add nothing.
      const std::string_view text = ts::text(current, source);
      std::string_view op;
      if (ts_node_child_count(current) > 1) op = ts::text(ts_node_child(current, 1), source);
      counter += text.starts_with("&&") || op == "&&";
      counter += text.starts_with("||") || op == "||";
    }
  });
}

// Looks at all ancestors, not just the parent, so a struct defined inside the body of a typedef'd
// struct counts as well.
bool is_in_typedef(TSNode node) {
  for (auto p = ts::parent(node); p; p = ts::parent(*p)) {
    if (ts::kind(*p) == "type_definition") return true;
    if (ts::kind(*p) == "translation_unit") return false;
  }
  return false;
}

// Works on the node's text instead of its children. For "__attribute__((packed, aligned(4)))" the
// first "))" is the one after the 4, which leaves "packed, aligned(4"; splitting at the comma and
// cutting at "(" then gives attr:packed and attr:aligned. Tags already present are not added
// again, so callers may scan overlapping nodes.
void collect_attribute_tags(TSNode node, std::string_view source, std::vector<std::string>& tags) {
  const std::string_view text = ts::text(node, source);
  std::size_t p = 0;
  while (true) {
    const auto at = text.find("__attribute__", p);
    if (at == std::string_view::npos) break;
    const auto open = text.find("((", at);
    if (open == std::string_view::npos) break;
    const auto close = text.find("))", open + 2);
    if (close == std::string_view::npos) break;
    const std::string_view list = text.substr(open + 2, close - open - 2);
    std::size_t start = 0;
    while (true) {
      const auto comma = list.find(',', start);
      std::string_view piece = base::trim_whitespace(
          list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
      // Drops an attribute's arguments; the underscores go next, so "__packed__" and "packed"
      // share one tag.
      piece = base::trim_whitespace(piece.substr(0, piece.find('(')));
      if (!piece.empty()) {
        while (piece.starts_with("__")) piece.remove_prefix(2);
        while (piece.ends_with("__")) piece.remove_suffix(2);
        push_unique(tags, "attr:" + std::string(piece));
      }
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    // Continues behind the closing parentheses, so several attribute lists on one declaration are
    // all read.
    p = close + 2;
  }
  // Only the first __declspec is read, up to its first closing parenthesis:
  // "__declspec(dllexport)" gives declspec:dllexport. The 11 is the length of the text searched
  // for.
  if (const auto declspec = text.find("__declspec("); declspec != std::string_view::npos) {
    const std::string_view after = text.substr(declspec + 11);
    const auto close = after.find(')');
    if (close == std::string_view::npos) return;
    const std::string_view value = base::trim_whitespace(after.substr(0, close));
    if (!value.empty()) push_unique(tags, "declspec:" + std::string(value));
  }
}

// The lists built on the way hold views into source and nodes of tree, so both must stay alive and
// unchanged until it returns. Structs, enums and unions have to be done before typedefs, which
// check the names recorded by them.
FrontEndResult parse(std::string_view source, const TSTree* tree, const std::string& path, bool store_code) {
  const auto& qs = built_once<build_queries>();
  if (!qs) return std::unexpected(qs.error());
  const Queries& q = *qs;
  FrontEndOutput out;
  const TSNode root = ts_tree_root_node(tree);

  struct Pending {
    std::string_view name;
    TSNode definition, body;
  };
  std::vector<Pending> pending;
  std::unordered_set<std::string> function_keys;
  // The plain form runs first and both share one set of names. If two preprocessor branches define
  // "int f()" and "char *f()", the first is kept wherever it stands in the file.
  for (int which : {0, 1}) {
    ts::for_each_match(*q.q[which == 0 ? kDef : kPtrDef], root, [&](const ts::Match& match) {
      auto name = match.get(q.fn_name[which]);
      auto body = match.get(q.fn_body[which]);
      auto definition = match.get(q.fn_def[which]);
      if (!name || !body || !definition) return true;
      const std::string_view name_text = ts::text(*name, source);
      if (function_keys.insert(path + "::" + std::string(name_text)).second) {
        pending.push_back({name_text, *definition, *body});
      }
      return true;
    });
  }

  for (const Pending& f : pending) {
    const std::string_view text = ts::text(f.definition, source);
    const std::string_view header = header_of(text);
    std::vector<std::string> tags;
    // Only the definition's direct children are looked at, so qualifiers of the return type count
    // and those of parameters do not: "static const int f(volatile int *p)" is tagged static and
    // const.
    for (TSNode child : ts::children(f.definition)) {
      const std::string_view k = ts::kind(child);
      const std::string_view t = ts::text(child, source);
      if (k == "type_qualifier") {
        if (t == "volatile" || t == "restrict" || t == "const") tags.emplace_back(t);
        else if (t == "_Atomic") tags.emplace_back("atomic");
      } else if (k == "storage_class_specifier") {
        if (t == "auto" || t == "register" || t == "static" || t == "extern") tags.emplace_back(t);
      } else if (k == "ms_declspec_modifier") {
        if (contains(t, "inline")) tags.emplace_back("inline");
        if (contains(t, "noreturn")) tags.emplace_back("noreturn");
      }
    }
    // Covers compiler-specific spellings in the header that gave no tag above; the check keeps the
    // tag from appearing twice.
    if (!has_tag(tags, "inline") && (contains(header, "__inline") || contains(header, "__forceinline"))) {
      tags.emplace_back("inline");
    }
    // Gives the GNU spelling the same plain tag as the __declspec one; collect_attribute_tags adds
    // its own "attr:" tag besides.
    if (contains(header, "__attribute__") && contains(header, "noreturn") && !has_tag(tags, "noreturn")) {
      tags.emplace_back("noreturn");
    }
    if (f.name == "main") tags.emplace_back("entry");
    collect_attribute_tags(f.definition, source, tags);
    // Looks only in front of the first parenthesis, so the star in "char *f(int n)" counts and the
    // one in "int f(char *s)" does not.
    if (contains(text.substr(0, text.find('(')), "*")) tags.emplace_back("returns_pointer");
    // A goto marks the function unsafe too, which is why the tag for unsafe calls further down is
    // added with push_unique.
    if (reports(*q.q[kGoto], f.body, q.goto_capture)) {
      tags.emplace_back("goto");
      tags.emplace_back("unsafe");
    }
    if (reports(*q.q[kCast], f.body, q.cast_capture)) tags.emplace_back("cast");
    bool unsafe_call = false;
    ts::for_each_match(*q.q[kCall], f.body, [&](const ts::Match& match) {
      for (const auto& [index, node] : match.captures) {
        if (index == q.call_name &&
            std::ranges::find(kUnsafeCallees, ts::text(node, source)) != std::end(kUnsafeCallees)) {
          unsafe_call = true;
          return false;
        }
      }
      return true;
    });
    if (unsafe_call) push_unique(tags, "unsafe");
    const std::string_view body_text = ts::text(f.body, source);
    if (contains(body_text, "void *") || contains(body_text, "void*")) tags.emplace_back("void_ptr");
    // Starts at 1 for the straight path through the function. A body without branches gets no tag,
    // and a single if gives "complexity:2".
    std::uint32_t count = 1;
    count_complexity(f.body, source, count);
    if (count >= 2) tags.push_back("complexity:" + std::to_string(count));
    std::string qualified = path + "::" + std::string(f.name);
    std::optional<std::string> code;
    if (store_code) code = truncate_lines(text, 100);
    out.functions.push_back(make_record(f.name, path, qualified, f.definition, "c", std::move(tags), std::move(code)));
    // The qualified name passed here is the same as in the function's record, so that the calls
    // can be matched to their caller.
    collect_calls(*q.q[kCall], f.body, q.call_name, source, qualified, out.calls);
  }

  // Names with their kind in front, such as "struct:node", so a struct and an enum of one name do
  // not displace each other. The typedef loop looks names up in this form.
  std::unordered_set<std::string> type_keys;
  // The shared walk for structs, enums and unions: the first definition of a name within its kind
  // wins, and build_tags runs only for the ones kept. limit caps the lines of stored code.
  auto type_pass = [&](Q which, std::uint32_t name_index, std::uint32_t body_index, std::uint32_t def_index,
                       std::string_view key_prefix, std::uint64_t limit, auto&& build_tags) {
    ts::for_each_match(*q.q[which], root, [&](const ts::Match& match) {
      auto name = match.get(name_index);
      auto body = match.get(body_index);
      auto definition = match.get(def_index);
      if (!name || !body || !definition) return true;
      const std::string_view name_text = ts::text(*name, source);
      if (name_text.empty()) return true;
      if (!type_keys.insert(std::string(key_prefix) + std::string(name_text)).second) return true;
      std::vector<std::string> tags = build_tags(*definition, *body);
      std::optional<std::string> code;
      if (store_code) code = truncate_lines(ts::text(*definition, source), limit);
      out.functions.push_back(make_record(name_text, path, path + "::" + std::string(name_text), *definition, "c",
                                          std::move(tags), std::move(code)));
      return true;
    });
  };
  type_pass(kStruct, q.struct_name, q.struct_body, q.struct_def, "struct:", 50, [&](TSNode d, TSNode b) {
    std::vector<std::string> tags{"struct"};
    // Counts declarations, not names: "int a, b;" is one field.
    const auto fields = ts::count_children_of_kind(b, "field_declaration");
    if (fields >= 1) tags.push_back("fields:" + std::to_string(fields));
    if (is_in_typedef(d)) tags.emplace_back("typedef");
    // In "typedef struct S {...} __attribute__((packed)) T;" the attribute can lie outside the
    // struct's own node, so the parent's text is scanned as well.
    if (auto p = ts::parent(d)) collect_attribute_tags(*p, source, tags);
    collect_attribute_tags(d, source, tags);
    const auto members = ts::children(b);
    for (TSNode field : members) {
      if (ts::kind(field) != "field_declaration") continue;
      const std::string_view t = ts::text(field, source);
      // For "unsigned flag : 3;" the text after the last colon is cut down to "3", which makes it
      // a bit-field. A width given as a macro name is not recognised. One such field is enough for
      // the tag.
      const auto colon = t.rfind(':');
      if (colon == std::string_view::npos) continue;
      std::string_view width = base::trim_whitespace(t.substr(colon + 1));
      while (width.ends_with(';')) width.remove_suffix(1);
      if (is_decimal_u32(base::trim_whitespace(width))) {
        tags.emplace_back("bitfield");
        break;
      }
    }
    // Only a type defined in place counts: "struct { int x; } pos;" has a body, while "struct
    // point pos;" merely names a type.
    bool nested = false;
    for (TSNode field : members) {
      if (nested || ts::kind(field) != "field_declaration") continue;
      for (TSNode spec : ts::children(field)) {
        const std::string_view k = ts::kind(spec);
        if ((k == "struct_specifier" || k == "union_specifier" || k == "enum_specifier") &&
            (ts::has_child_of_kind(spec, "field_declaration_list") || ts::has_child_of_kind(spec, "enumerator_list"))) {
          nested = true;
          break;
        }
      }
    }
    if (nested) tags.emplace_back("nested");
    for (TSNode field : members) {
      if (ts::kind(field) != "field_declaration") continue;
      const std::string_view t = ts::text(field, source);
      // The text of a function pointer member such as "int (*read)(int fd);" holds both pieces.
      // The first one found tags the whole struct.
      if (contains(t, "(*") && contains(t, ")(")) {
        tags.emplace_back("vtable");
        break;
      }
    }
    return tags;
  });
  type_pass(kEnum, q.enum_name, q.enum_body, q.enum_def, "enum:", 30, [&](TSNode d, TSNode b) {
    std::vector<std::string> tags{"enum"};
    // Counts the enumerators directly in the body; an empty body leaves the tag out.
    const auto variants = ts::count_children_of_kind(b, "enumerator");
    if (variants >= 1) tags.push_back("variants:" + std::to_string(variants));
    if (is_in_typedef(d)) tags.emplace_back("typedef");
    collect_attribute_tags(d, source, tags);
    if (auto p = ts::parent(d)) collect_attribute_tags(*p, source, tags);
    return tags;
  });
  type_pass(kUnion, q.union_name, q.union_body, q.union_def, "union:", 30, [&](TSNode d, TSNode b) {
    std::vector<std::string> tags{"union"};
    const auto fields = ts::count_children_of_kind(b, "field_declaration");
    if (fields >= 1) tags.push_back("fields:" + std::to_string(fields));
    if (is_in_typedef(d)) tags.emplace_back("typedef");
    collect_attribute_tags(d, source, tags);
    if (auto p = ts::parent(d)) collect_attribute_tags(*p, source, tags);
    return tags;
  });

  // A list rather than a set, which keeps the order in which the matches were found.
  std::vector<std::pair<std::string_view, TSNode>> typedefs;
  for (int which : {0, 1}) {
    ts::for_each_match(*q.q[which == 0 ? kTypedef : kPtrTypedef], root, [&](const ts::Match& match) {
      auto name = match.get(q.typedef_name[which]);
      auto definition = match.get(q.typedef_def[which]);
      if (!name || !definition) return true;
      const std::string_view name_text = ts::text(*name, source);
      // A name found in the plain form is not added again in the pointer form.
      if (which == 1 && std::ranges::any_of(typedefs, [&](const auto& e) { return e.first == name_text; })) {
        return true;
      }
      typedefs.emplace_back(name_text, *definition);
      return true;
    });
  }
  for (const auto& [name, definition] : typedefs) {
    if (name.empty()) continue;
    const std::string_view t = ts::text(definition, source);
    const std::string n(name);
    // "typedef struct Node {...} Node;" already has a record from the struct pass, and a second
    // would share its qualified name. "typedef struct node {...} Node;" differs in case, so Node
    // gets a record of its own, tagged struct_alias.
    if ((contains(t, "struct ") || contains(t, "enum ") || contains(t, "union ")) && type_keys.contains("struct:" + n)) {
      continue;
    }
    if (type_keys.contains("enum:" + n) || type_keys.contains("union:" + n)) continue;
    std::vector<std::string> tags{"typedef"};
    // The first match decides, so an alias gets at most one of these four tags.
    if (contains(t, "struct ")) tags.emplace_back("struct_alias");
    else if (contains(t, "enum ")) tags.emplace_back("enum_alias");
    else if (contains(t, "union ")) tags.emplace_back("union_alias");
    else if (contains(t, "(*)") || contains(t, "(*")) tags.emplace_back("fn_pointer");
    collect_attribute_tags(definition, source, tags);
    std::optional<std::string> code;
    if (store_code) code = truncate_lines(t, 10);
    out.functions.push_back(make_record(name, path, path + "::" + n, definition, "c", std::move(tags), std::move(code)));
  }

  // No set of seen names here: a macro defined in two preprocessor branches gives two records with
  // the same qualified name.
  ts::for_each_match(*q.q[kMacro], root, [&](const ts::Match& match) {
    auto name = match.get(q.macro_name);
    auto definition = match.get(q.macro_def);
    if (!name || !definition) return true;
    const std::string_view name_text = ts::text(*name, source);
    if (name_text.empty()) return true;
    const std::string_view t = ts::text(*definition, source);
    std::vector<std::string> tags{"macro"};
    if (contains(t, "do {") || contains(t, "do{")) tags.emplace_back("do_while_0");
    if (contains(t, "##")) tags.emplace_back("token_paste");
    if (contains(t, "__VA_ARGS__") || contains(t, "...")) tags.emplace_back("variadic");
    // Digits do not qualify, so MIN_OF is tagged and MAX3 is not. An empty name would pass all_of,
    // but it has been turned away above.
    if (std::ranges::all_of(name_text, [](char ch) { return (ch >= 'A' && ch <= 'Z') || ch == '_'; })) {
      tags.emplace_back("uppercase");
    }
    std::optional<std::string> code;
    if (store_code) code = truncate_lines(t, 10);
    out.functions.push_back(make_record(name_text, path, path + "::" + std::string(name_text), *definition, "c",
                                        std::move(tags), std::move(code)));
    return true;
  });
  return out;
}

}  // namespace kestrune::ingest::languages::c
