// C++: function definitions (the first of a qualified id wins) with specifier, namespace, template,
// class, access and complexity tags; then the type and macro records of cpp_types.cpp.
#include "ingest/languages/cpp_front_end.h"

#include "ingest/languages/front_ends.h"
#include "ingest/languages/grammars.h"
#include "ingest/languages/text_rules.h"

namespace kestrune::ingest::languages::cpp {

namespace {

// Position in this array is the QueryIndex value, so a text added, removed or moved here needs the
// same change in that enum. The three function texts must stay first and in this order, because
// parse also uses 0, 1 and 2 to pick their capture slots.
constexpr std::string_view kTexts[] = {
    // 1 function definitions
    R"(
        (function_definition
          declarator: (function_declarator
            declarator: [
              (identifier) @fn_name
              (field_identifier) @fn_name
              (qualified_identifier) @fn_name
              (destructor_name) @fn_name
              (operator_name) @fn_name
              (template_function (identifier) @fn_name)
            ])
          body: (compound_statement) @fn_body) @fn_def
    )",
    // 2 returning a pointer
    R"(
        (function_definition
          declarator: (pointer_declarator
            declarator: (function_declarator
              declarator: [
                (identifier) @fn_name
                (qualified_identifier) @fn_name
              ]))
          body: (compound_statement) @fn_body) @fn_def
    )",
    // 3 returning a reference
    R"(
        (function_definition
          declarator: (reference_declarator
            (function_declarator
              declarator: [
                (identifier) @fn_name
                (qualified_identifier) @fn_name
              ]))
          body: (compound_statement) @fn_body) @fn_def
    )",
    // 4 calls
    R"(
        (call_expression
          function: [
            (identifier) @call_name
            (field_expression field: (field_identifier) @call_name)
            (qualified_identifier name: (identifier) @call_name)
            (template_function name: (identifier) @call_name)
          ])
    )",
    // 5 classes
    R"(
        (class_specifier
          name: (type_identifier) @class_name
          body: (field_declaration_list) @class_body) @class_def
    )",
    // 6 structs
    R"(
        (struct_specifier
          name: (type_identifier) @struct_name
          body: (field_declaration_list) @struct_body) @struct_def
    )",
    // 7 enums
    R"(
        (enum_specifier
          name: (type_identifier) @enum_name
          body: (enumerator_list) @enum_body) @enum_def
    )",
    // 8 unions
    R"(
        (union_specifier
          name: (type_identifier) @union_name
          body: (field_declaration_list) @union_body) @union_def
    )",
    // 9 type aliases
    R"(
        (alias_declaration
          name: (type_identifier) @alias_name) @alias_def
    )",
    // 10 typedefs
    R"(
        (type_definition
          declarator: (type_identifier) @typedef_name) @typedef_def
    )",
    // 11 namespaces
    R"(
        (namespace_definition
          name: (namespace_identifier) @ns_name) @ns_def
    )",
    // 12 function-like macros
    R"(
        (preproc_function_def
          name: (identifier) @macro_name) @macro_def
    )",
    // 13 templates
    R"(
        (template_declaration) @template_def
    )",
    // 14 gotos
    R"(
        (goto_statement) @goto
    )",
};

// Pairs each index field of q with the query that holds the capture and the capture's name. The
// slots point into the local q, which works because compiled_into fills them before it moves q
// out; the moved copy carries the finished numbers. A text that does not compile or a name that
// its query lacks comes back as the error. The namespace query's ns_def has no slot, and parse
// copes with that where it reads the spans.
std::expected<Queries, std::string> build_queries() {
  Queries q{};
  const CaptureSlot captures[] = {
      {&q.fn_name[0], kFunctions, "fn_name"},        {&q.fn_body[0], kFunctions, "fn_body"},
      {&q.fn_def[0], kFunctions, "fn_def"},          {&q.fn_name[1], kPointerFunctions, "fn_name"},
      {&q.fn_body[1], kPointerFunctions, "fn_body"}, {&q.fn_def[1], kPointerFunctions, "fn_def"},
      {&q.fn_name[2], kReferenceFunctions, "fn_name"}, {&q.fn_body[2], kReferenceFunctions, "fn_body"},
      {&q.fn_def[2], kReferenceFunctions, "fn_def"}, {&q.call_name, kCalls, "call_name"},
      {&q.class_name, kClasses, "class_name"},       {&q.class_body, kClasses, "class_body"},
      {&q.class_def, kClasses, "class_def"},         {&q.struct_name, kStructs, "struct_name"},
      {&q.struct_body, kStructs, "struct_body"},     {&q.struct_def, kStructs, "struct_def"},
      {&q.enum_name, kEnums, "enum_name"},           {&q.enum_body, kEnums, "enum_body"},
      {&q.enum_def, kEnums, "enum_def"},             {&q.union_name, kUnions, "union_name"},
      {&q.union_body, kUnions, "union_body"},        {&q.union_def, kUnions, "union_def"},
      {&q.alias_name, kAliases, "alias_name"},       {&q.alias_def, kAliases, "alias_def"},
      {&q.typedef_name, kTypedefs, "typedef_name"},  {&q.typedef_def, kTypedefs, "typedef_def"},
      {&q.ns_name, kNamespaces, "ns_name"},          {&q.macro_name, kMacros, "macro_name"},
      {&q.macro_def, kMacros, "macro_def"},          {&q.template_def, kTemplates, "template_def"},
      {&q.goto_capture, kGotos, "goto"},
  };
  return compiled_into(q, grammar_for(Language::Cpp), kTexts, captures);
}

// For "a::b::c" this gives "c", and a text without "::" comes back whole. The result is a view
// into the argument, so it lives no longer than the text behind it.
std::string_view last_segment(std::string_view text) {
  const auto at = text.rfind("::");
  return at == std::string_view::npos ? text : text.substr(at + 2);
}

// A qualified name is decided by its text alone: "ns::Foo::Foo" splits into "Foo" and "ns::Foo",
// whose last segment is also "Foo", so it is a constructor, while "Foo::bar" is not.
bool is_constructor(std::string_view name, TSNode definition, std::string_view source) {
  if (const auto at = name.rfind("::"); at != std::string_view::npos) {
    return name.substr(at + 2) == last_segment(name.substr(0, at));
  }
  // An unqualified name carries no class, so the tree has to supply it: the definition must sit
  // directly in the body of a class or struct whose name equals the function's.
  auto body = ts::parent(definition);
  if (!body || ts::kind(*body) != "field_declaration_list") return false;
  auto spec = ts::parent(*body);
  if (!spec || (ts::kind(*spec) != "class_specifier" && ts::kind(*spec) != "struct_specifier")) return false;
  auto id = ts::first_child_of_kind(*spec, "type_identifier");
  return id && ts::text(*id, source) == name;
}

// Walks the siblings in source order and keeps the latest access specifier that starts no lower
// than the definition's row. With "public:" on row 3, "private:" on row 8 and the definition on
// row 10, the answer is private. A member ahead of the first specifier gets nullopt, so the
// implicit default of a class or struct is not reported.
std::optional<std::string_view> access_of(TSNode definition) {
  auto body = ts::parent(definition);
  if (!body) return std::nullopt;
  const std::uint32_t row = ts_node_start_point(definition).row;
  std::optional<std::string_view> access;
  for (TSNode child : ts::children(*body)) {
    if (ts_node_start_point(child).row > row) break;
    if (ts::kind(child) == "access_specifier" && ts_node_child_count(child) > 0) {
      access = ts::kind(ts_node_child(child, 0));
    }
  }
  if (access && (*access == "public" || *access == "private" || *access == "protected")) return access;
  return std::nullopt;
}

// Starts at 1 for the straight path and adds one for each listed branch, loop or jump node and for
// each && or ||. A body whose only branch is "if (a && b || c)" scores 1 + 1 + 2 = 4.
std::uint32_t complexity(TSNode body, std::string_view source) {
  std::uint32_t n = 1;
  ts::walk(body, [&](TSNode node) {
    const std::string_view k = ts::kind(node);
    if (k == "if_statement" || k == "do_statement" || k == "catch_clause" || k == "for_statement" ||
        k == "for_range_loop" || k == "goto_statement" || k == "case_statement" || k == "throw_statement" ||
        k == "while_statement" || k == "conditional_expression") {
      ++n;
    } else if (k == "binary_expression" && ts_node_child_count(node) > 1) {
      // Child 1 of a binary expression is its operator, between the two operands. The comparison
      // yields a bool, so n grows by 0 or 1.
      const std::string_view op = ts::text(ts_node_child(node, 1), source);
      n += op == "&&" || op == "||";
    }
  });
  return n;
}

}  // namespace

// Both ends are inclusive, and only rows are compared: a definition that starts on the first or
// last row of a span counts as inside it.
bool in_span(const std::vector<TemplateSpan>& spans, std::uint32_t row) {
  return std::ranges::any_of(spans, [row](const TemplateSpan& s) { return s.start <= row && row <= s.end; });
}

// Adds one tag for each enclosing span, so code inside namespace b nested in namespace a gets both
// "ns:a" and "ns:b", in the order the spans were collected.
void namespace_tags(const std::vector<NamespaceSpan>& spans, std::uint32_t row, std::vector<std::string>& tags) {
  for (const auto& span : spans) {
    if (span.start <= row && row <= span.end) tags.push_back("ns:" + span.name);
  }
}

// Works in phases whose order matters: template and namespace spans are gathered first, because
// function and type records both look up their rows in them; then come the functions, and last the
// type records, appended to the same list. The query set is built once and shared, so a failure to
// build it is kept too and returned on every call.
FrontEndResult parse(std::string_view source, const TSTree* tree, const std::string& path, bool store_code) {
  const auto& qs = built_once<build_queries>();
  if (!qs) return std::unexpected(qs.error());
  const Queries& q = *qs;
  // The context refers to q and path and views source without owning them, so it must not outlive
  // this call.
  Context cx{q, source, path, store_code, ts_tree_root_node(tree), {}, {}, {}};
  FrontEndOutput out;

  ts::for_each_match(*q.q[kTemplates], cx.root, [&](const ts::Match& match) {
    for (const auto& [index, node] : match.captures) {
      if (index == q.template_def) cx.templates.push_back({ts_node_start_point(node).row, ts_node_end_point(node).row});
    }
    return true;
  });
  ts::for_each_match(*q.q[kNamespaces], cx.root, [&](const ts::Match& match) {
    std::optional<TSNode> name, definition;
    // The query has just two captures, so whatever is not the name must be the definition. An
    // unnamed namespace has no name node, does not match, and therefore adds no span or tag.
    for (const auto& [index, node] : match.captures) {
      if (index == q.ns_name) name = node;
      else definition = node;
    }
    if (name && definition) {
      cx.namespaces.push_back({ts_node_start_point(*definition).row, ts_node_end_point(*definition).row,
                               std::string(ts::text(*name, source))});
    }
    return true;
  });

  struct Candidate {
    std::string_view name;
    TSNode definition, body;
  };
  std::vector<Candidate> candidates;
  std::unordered_set<std::string> function_ids;
  // The values 0 to 2 are the plain, pointer and reference function queries. All three share
  // function_ids, and the id holds no parameter types, so overloads collapse into one record: of
  // f(int) and f(double), the first match stays. A plain match also wins over a pointer-returning
  // function of the same name that stands earlier in the file, since its query runs first.
  for (int which = 0; which < 3; ++which) {
    ts::for_each_match(*q.q[which], cx.root, [&](const ts::Match& match) {
      auto name = match.get(q.fn_name[which]);
      auto definition = match.get(q.fn_def[which]);
      auto body = match.get(q.fn_body[which]);
      if (!name || !definition || !body) return true;
      const std::string_view name_text = ts::text(*name, source);
      if (function_ids.insert(path + "::" + std::string(name_text)).second) {
        candidates.push_back({name_text, *definition, *body});
      }
      return true;
    });
  }

  for (const Candidate& c : candidates) {
    const std::string_view text = ts::text(c.definition, source);
    const std::string_view header = header_of(text);
    const std::uint32_t row = ts_node_start_point(c.definition).row;
    std::vector<std::string> tags;
    for (TSNode child : ts::children(c.definition)) {
      const std::string_view k = ts::kind(child);
      const std::string_view t = ts::text(child, source);
      if (k == "virtual") {
        tags.emplace_back("virtual");
      } else if (k == "type_qualifier") {
        if (t == "constexpr" || t == "consteval" || t == "constinit" || t == "volatile" || t == "const") {
          tags.emplace_back(t);
        }
      } else if (k == "storage_class_specifier") {
        if (t == "thread_local" || t == "mutable" || t == "static" || t == "extern") tags.emplace_back(t);
      }
    }
    // Picks up specifiers that the child nodes above did not yield. has_tag prevents a second copy
    // of one already found, and the added space keeps a longer identifier such as "inline_size"
    // from matching.
    for (std::string_view word : {"inline", "constexpr", "virtual", "static", "explicit"}) {
      if (!has_tag(tags, word) && contains(header, std::string(word) + " ")) tags.emplace_back(word);
    }
    if (contains(header, "auto ") || contains(header, "auto\n")) tags.emplace_back("auto_return");
    namespace_tags(cx.namespaces, row, tags);
    if (in_span(cx.templates, row)) tags.emplace_back("template");
    auto parent = ts::parent(c.definition);
    if (parent && ts::kind(*parent) == "template_declaration" && !has_tag(tags, "template")) {
      tags.emplace_back("template");
    }
    if (c.name.starts_with('~')) tags.emplace_back("destructor");
    else if (is_constructor(c.name, c.definition, source)) tags.emplace_back("constructor");
    if (c.name.size() >= 8 && c.name.starts_with("operator")) tags.emplace_back("operator");
    // The tag takes the segment just before the last one: "ns::Foo::bar" leaves "ns::Foo", which
    // gives "class:Foo".
    if (const auto at = c.name.rfind("::"); at != std::string_view::npos) {
      tags.push_back("class:" + std::string(last_segment(c.name.substr(0, at))));
    }
    // access_of scans the parent's children without checking what the parent is, so this test must
    // come first.
    if (parent && ts::kind(*parent) == "field_declaration_list") {
      if (auto access = access_of(c.definition)) tags.emplace_back(*access);
    }
    // Only the text behind the last closing parenthesis is searched, so a parameter named
    // final_count does not produce a "final" tag.
    if (const auto close = header.rfind(')'); close != std::string_view::npos) {
      const std::string_view after = header.substr(close + 1);
      if (contains(after, "override")) tags.emplace_back("override");
      if (contains(after, "final")) tags.emplace_back("final");
    }
    if (contains(text, "= default")) tags.emplace_back("default");
    if (contains(text, "= delete")) tags.emplace_back("delete");
    if (contains(header, "noexcept")) tags.emplace_back("noexcept");
    if (c.name == "main") tags.emplace_back("entry");
    const std::string_view body_text = ts::text(c.body, source);
    if (contains(body_text, "reinterpret_cast") || contains(body_text, "const_cast")) tags.emplace_back("unsafe");
    bool has_goto = false;
    // The callback returns false at the first goto, as one is enough. push_unique is needed
    // because the cast test above may already have added "unsafe".
    ts::for_each_match(*q.q[kGotos], c.body, [&](const ts::Match& match) {
      has_goto = match.get(q.goto_capture).has_value();
      return !has_goto;
    });
    if (has_goto) {
      push_unique(tags, "goto");
      push_unique(tags, "unsafe");
    }
    if (contains(body_text, "void *") || contains(body_text, "void*")) tags.emplace_back("void_ptr");
    // A score of 1 is left out, so a record without this tag has no counted branch.
    if (const std::uint32_t n = complexity(c.body, source); n >= 2) tags.push_back("complexity:" + std::to_string(n));
    std::string qualified = path + "::" + std::string(c.name);
    std::optional<std::string> code;
    if (store_code) code = truncate_lines(text, 100);
    // qualified is copied rather than moved because collect_calls still needs it. Using the same
    // string for both ties each call's caller to this record's id.
    out.functions.push_back(make_record(c.name, path, qualified, c.definition, "cpp", std::move(tags), std::move(code)));
    collect_calls(*q.q[kCalls], c.body, q.call_name, source, qualified, out.calls);
  }

  append_type_records(cx, out.functions);
  return out;
}

}  // namespace kestrune::ingest::languages::cpp
