// C++ class, struct, enum, union, alias, typedef and macro records.
#include "base/utf8.h"
#include "ingest/languages/cpp_front_end.h"
#include "ingest/languages/text_rules.h"

namespace kestrune::ingest::languages::cpp {

namespace {

// The search resumes at the same position because erasing pulls the following text into it, which
// also catches adjacent repeats. The word must not be empty: an empty one would be found forever.
void remove_all(std::string& text, std::string_view word) {
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at)) text.erase(at, word.size());
}

// Turns the base clause into one "extends:" tag per comma-separated piece. ": public A, virtual
// protected B" loses its colon, splits into "public A" and "virtual protected B", and ends as
// "extends:A" and "extends:B".
void base_tags(TSNode definition, std::string_view source, std::vector<std::string>& tags) {
  for (TSNode child : ts::children(definition)) {
    if (ts::kind(child) != "base_class_clause") continue;
    std::string_view text = ts::text(child, source);
    while (text.starts_with(':')) text.remove_prefix(1);
    text = base::trim_whitespace(text);
    std::size_t start = 0;
    while (true) {
      const auto comma = text.find(',', start);
      std::string piece(base::trim_whitespace(
          text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
      // The trailing space in each word keeps a base named public_base intact. Removal works in
      // any order, so "virtual public" and "public virtual" give the same result.
      for (std::string_view word : {"public ", "private ", "protected ", "virtual "}) remove_all(piece, word);
      const std::string_view result = base::trim_whitespace(piece);
      if (!result.empty()) tags.push_back("extends:" + std::string(result));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }
}

// Counts direct children of the body. A declaration with a function declarator is a method and one
// without is a field, while a template member counts as a method without a look inside. "int a,
// b;" is a single declaration and so adds one field. A count of zero produces no tag.
void member_counts(TSNode body, std::vector<std::string>& tags) {
  std::size_t methods = 0, fields = 0;
  for (TSNode child : ts::children(body)) {
    const std::string_view k = ts::kind(child);
    if (k == "field_declaration" || k == "declaration") {
      (ts::has_kind(child, "function_declarator") ? methods : fields)++;
    } else if (k == "function_definition") {
      methods += ts::has_kind(child, "function_declarator");
    } else if (k == "template_declaration") {
      ++methods;
    }
  }
  if (methods > 0) tags.push_back("methods:" + std::to_string(methods));
  if (fields > 0) tags.push_back("fields:" + std::to_string(fields));
}

}  // namespace

// Runs one pass per kind through a shared lambda. The typedef pass must follow those for classes,
// structs and enums, because it reads the keys that they leave in cx.type_keys. The spans in cx
// must be filled before the call.
void append_type_records(Context& cx, std::vector<ParsedFunction>& records) {
  const Queries& q = cx.q;
  const std::string_view source = cx.source;
  auto pass = [&](QueryIndex which, std::uint32_t name_index, std::optional<std::uint32_t> body_index,
                  std::uint32_t def_index, std::uint64_t limit, auto&& admit, auto&& build_tags) {
    ts::for_each_match(*q.q[which], cx.root, [&](const ts::Match& match) {
      auto name = match.get(name_index);
      auto definition = match.get(def_index);
      std::optional<TSNode> body;
      // A pass that names a body capture skips matches without one, which is why its tag builder
      // may dereference the body. Aliases, typedefs and macros pass nullopt, and their builders
      // leave the body alone.
      if (body_index) {
        body = match.get(*body_index);
        if (!body) return true;
      }
      if (!name || !definition) return true;
      const std::string name_text(ts::text(*name, source));
      // admit may insert a key, so it runs only once the nodes are present and the name is known
      // not to be empty. Earlier, a skipped match could claim the name and shut out a later good
      // one.
      if (name_text.empty() || !admit(name_text)) return true;
      std::vector<std::string> tags;
      build_tags(*definition, body, tags);
      std::optional<std::string> code;
      if (cx.store_code) code = truncate_lines(ts::text(*definition, source), limit);
      records.push_back(make_record(name_text, cx.path, cx.path + "::" + name_text, *definition, "cpp",
                                    std::move(tags), std::move(code)));
      return true;
    });
  };
  // The insertion doubles as the duplicate test: the first class Foo is admitted and the second
  // refused. The prefix keeps kinds apart, so a struct Foo still gets its own record. It is
  // captured by copy because the returned lambda outlives this call.
  auto keyed = [&](std::string prefix) {
    return [&cx, prefix](const std::string& name) { return cx.type_keys.insert(prefix + name).second; };
  };
  auto row_of = [](TSNode node) { return ts_node_start_point(node).row; };

  pass(kClasses, q.class_name, q.class_body, q.class_def, 50, keyed("class:"),
       [&](TSNode d, std::optional<TSNode> b, std::vector<std::string>& tags) {
         tags.emplace_back("class");
         namespace_tags(cx.namespaces, row_of(d), tags);
         if (in_span(cx.templates, row_of(d))) tags.emplace_back("template");
         auto parent = ts::parent(d);
         if (parent && ts::kind(*parent) == "template_declaration" && !has_tag(tags, "template")) {
           tags.emplace_back("template");
         }
         base_tags(d, source, tags);
         member_counts(*b, tags);
         bool abstract = false, polymorphic = false;
         // A class is abstract when a single declaration holds both "virtual" and "= 0".
         // Polymorphic looks at every member's text, inline definitions included, and is dropped
         // when abstract applies, so a class gets at most one of the two tags.
         for (TSNode child : ts::children(*b)) {
           const std::string_view k = ts::kind(child);
           const std::string_view t = ts::text(child, source);
           if ((k == "declaration" || k == "field_declaration") && contains(t, "virtual") && contains(t, "= 0")) {
             abstract = true;
           }
           polymorphic = polymorphic || contains(t, "virtual ");
         }
         if (abstract) tags.emplace_back("abstract");
         if (polymorphic && !abstract) tags.emplace_back("polymorphic");
         if (contains(header_of(ts::text(d, source)), " final")) tags.emplace_back("final");
       });
  pass(kStructs, q.struct_name, q.struct_body, q.struct_def, 50, keyed("struct:"),
       [&](TSNode d, std::optional<TSNode> b, std::vector<std::string>& tags) {
         tags.emplace_back("struct");
         namespace_tags(cx.namespaces, row_of(d), tags);
         if (in_span(cx.templates, row_of(d))) tags.emplace_back("template");
         base_tags(d, source, tags);
         member_counts(*b, tags);
       });
  pass(kEnums, q.enum_name, q.enum_body, q.enum_def, 30, keyed("enum:"),
       [&](TSNode d, std::optional<TSNode> b, std::vector<std::string>& tags) {
         tags.emplace_back("enum");
         const std::string_view header = header_of(ts::text(d, source));
         if (contains(header, "enum class") || contains(header, "enum struct")) tags.emplace_back("scoped");
         // The search runs from the right, so a header ending in ": std::uint8_t" yields
         // "underlying:uint8_t", without the qualifier.
         if (const auto colon = header.rfind(':'); colon != std::string_view::npos) {
           const std::string_view underlying = base::trim_whitespace(header.substr(colon + 1));
           if (!underlying.empty()) tags.push_back("underlying:" + std::string(underlying));
         }
         if (const auto n = ts::count_children_of_kind(*b, "enumerator"); n > 0) {
           tags.push_back("variants:" + std::to_string(n));
         }
         namespace_tags(cx.namespaces, row_of(d), tags);
       });
  pass(kUnions, q.union_name, q.union_body, q.union_def, 30, keyed("union:"),
       [&](TSNode, std::optional<TSNode> b, std::vector<std::string>& tags) {
         tags.emplace_back("union");
         if (const auto n = ts::count_children_of_kind(*b, "field_declaration"); n > 0) {
           tags.push_back("fields:" + std::to_string(n));
         }
       });
  // Aliases and macros are not checked for duplicates: a macro defined in both branches of a
  // conditional gives two records with the same qualified id.
  auto always = [](const std::string&) { return true; };
  pass(kAliases, q.alias_name, std::nullopt, q.alias_def, 10, always,
       [&](TSNode d, std::optional<TSNode>, std::vector<std::string>& tags) {
         tags.emplace_back("type_alias");
         tags.emplace_back("using");
         if (in_span(cx.templates, row_of(d))) tags.emplace_back("template");
       });
  // For "typedef struct Foo { ... } Foo;" the struct pass has already stored "struct:Foo", so the
  // typedef is refused and Foo keeps one record.
  pass(kTypedefs, q.typedef_name, std::nullopt, q.typedef_def, 10,
       [&](const std::string& name) {
         return !cx.type_keys.contains("class:" + name) && !cx.type_keys.contains("struct:" + name) &&
                !cx.type_keys.contains("enum:" + name);
       },
       [&](TSNode, std::optional<TSNode>, std::vector<std::string>& tags) { tags.emplace_back("typedef"); });
  pass(kMacros, q.macro_name, std::nullopt, q.macro_def, 10, always,
       [&](TSNode d, std::optional<TSNode>, std::vector<std::string>& tags) {
         tags.emplace_back("macro");
         const std::string_view t = ts::text(d, source);
         // Searches the whole macro, so either the "..." in the parameters or __VA_ARGS__ in the
         // body marks it variadic.
         if (contains(t, "##")) tags.emplace_back("token_paste");
         if (contains(t, "__VA_ARGS__") || contains(t, "...")) tags.emplace_back("variadic");
       });
}

}  // namespace kestrune::ingest::languages::cpp
