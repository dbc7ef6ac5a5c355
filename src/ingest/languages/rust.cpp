// Rust: functions (free, methods, nested) with modifiers, attributes, impl and trait, unsafe use and
// complexity; then structs, enums, unions, traits and type aliases.
#include "base/utf8.h"
#include "ingest/languages/front_end_support.h"
#include "ingest/languages/front_ends.h"
#include "ingest/languages/grammars.h"
#include "ingest/languages/text_rules.h"

namespace kestrune::ingest::languages::rust {

namespace {

// The body is required, so a trait's signature-only methods do not match here; they show up just
// in the trait's method count.
constexpr std::string_view kFunctionQuery = R"(
        (function_item
          name: (identifier) @fn_name
          body: (block) @fn_body) @fn_def
    )";
// The three callee shapes share one capture name and yield the last segment alone: `f()` gives f,
// `x.push()` gives push and `a::b::c()` gives c.
constexpr std::string_view kCallQuery = R"(
        (call_expression
          function: [
            (identifier) @call_name
            (field_expression field: (field_identifier) @call_name)
            (scoped_identifier name: (identifier) @call_name)
          ])
    )";
constexpr std::string_view kUnsafeQuery = R"(
        (unsafe_block) @unsafe_block
    )";
constexpr std::string_view kStructQuery = R"(
        (struct_item
          name: (type_identifier) @struct_name) @struct_def
    )";
constexpr std::string_view kEnumQuery = R"(
        (enum_item
          name: (type_identifier) @enum_name) @enum_def
    )";
constexpr std::string_view kUnionQuery = R"(
        (union_item
          name: (type_identifier) @union_name) @union_def
    )";
constexpr std::string_view kTraitQuery = R"(
        (trait_item
          name: (type_identifier) @trait_name
          body: (declaration_list) @trait_body) @trait_def
    )";
constexpr std::string_view kTypeQuery = R"(
        (type_item
          name: (type_identifier) @type_name) @type_def
    )";

struct Queries {
  // Positions matter: parse picks queries by literal index, 0 to 2 for functions, calls and unsafe
  // blocks and 3 to 7 for the type passes.
  std::vector<ts::QueryPtr> q;  // in the order of the texts above
  // A capture id has meaning only within its own query, so an id may be compared only with
  // captures from matches of that query.
  std::uint32_t fn_name, fn_body, fn_def, call_name, unsafe_block;
  std::uint32_t struct_name, struct_def, enum_name, enum_def, union_name, union_def;
  std::uint32_t trait_name, trait_body, trait_def, type_name, type_def;
};

std::expected<Queries, std::string> build_queries() {
  Queries q{};
  constexpr std::string_view texts[] = {kFunctionQuery, kCallQuery, kUnsafeQuery, kStructQuery,
                                        kEnumQuery,     kUnionQuery, kTraitQuery,  kTypeQuery};
  // The number in each slot is the position in texts of the query that declares the capture.
  // Moving a text means changing these numbers and the indices used in parse. The slots point at
  // fields of the local q, so they must not outlive this call.
  const CaptureSlot captures[] = {
      {&q.fn_name, 0, "fn_name"},         {&q.fn_body, 0, "fn_body"},       {&q.fn_def, 0, "fn_def"},
      {&q.call_name, 1, "call_name"},     {&q.unsafe_block, 2, "unsafe_block"}, {&q.struct_name, 3, "struct_name"},
      {&q.struct_def, 3, "struct_def"},   {&q.enum_name, 4, "enum_name"},   {&q.enum_def, 4, "enum_def"},
      {&q.union_name, 5, "union_name"},   {&q.union_def, 5, "union_def"},   {&q.trait_name, 6, "trait_name"},
      {&q.trait_body, 6, "trait_body"},   {&q.trait_def, 6, "trait_def"},   {&q.type_name, 7, "type_name"},
      {&q.type_def, 7, "type_def"},
  };
  return compiled_into(q, grammar_for(Language::Rust), texts, captures);
}

std::string trimmed(std::string_view text) { return std::string(base::trim_whitespace(text)); }

}  // namespace

// Attributes are siblings in front of the item, not children of it, so this walks backwards from
// the item. Tags therefore come nearest attribute first: `#[derive(Debug, Clone)]` above
// `#[inline]` gives inline, derive:Debug, derive:Clone.
std::vector<std::string> attribute_tags(TSNode item, std::string_view source) {
  std::vector<std::string> tags;
  for (TSNode sibling = ts_node_prev_sibling(item); !ts_node_is_null(sibling);
       sibling = ts_node_prev_sibling(sibling)) {
    const std::string_view k = ts::kind(sibling);
    // Comments between an attribute and its item are stepped over; any other kind of node ends the
    // walk, which keeps the attributes of an earlier item out.
    if (k == "line_comment" || k == "block_comment") continue;
    if (k != "attribute_item") break;
    auto attribute = ts::first_child_of_kind(sibling, "attribute");
    if (!attribute) continue;
    const std::string_view text = base::trim_whitespace(ts::text(*attribute, source));
    // The match is on the whole text, so a path such as `tokio::test` gives no tag.
    if (text == "test" || text == "inline" || text == "must_use" || text == "no_mangle") {
      tags.emplace_back(text);
      continue;
    }
    const auto open = text.find('(');
    if (open == std::string_view::npos) continue;
    const std::string name = trimmed(text.substr(0, open));
    std::string_view args = text.substr(open + 1);
    // Cutting at the last parenthesis keeps nested ones: `repr(align(8))` leaves `align(8)` and
    // becomes repr:align(8).
    if (const auto close = args.rfind(')'); close != std::string_view::npos) args = args.substr(0, close);
    if (name == "cfg") {
      tags.emplace_back("cfg");
    } else if (name == "repr") {
      tags.push_back("repr:" + trimmed(args));
    } else if (name == "derive") {
      std::size_t start = 0;
      // start may equal the size after a trailing comma. `Debug,` then gives one more, empty
      // piece, which is dropped, and the missing comma ends the loop. `derive()` ends the same way
      // without a tag.
      while (start <= args.size()) {
        const auto comma = args.find(',', start);
        const std::string piece =
            trimmed(args.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (!piece.empty()) tags.push_back("derive:" + piece);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
      }
    } else if (name == "inline") {
      tags.emplace_back("inline");
    } else if (name == "cfg_attr") {
      tags.emplace_back("cfg_attr");
    }
  }
  return tags;
}

// Handles both struct shapes, named fields and tuple fields; an item with neither list, such as
// `struct Marker;`, has 0.
std::size_t count_fields(TSNode item) {
  if (auto list = ts::first_child_of_kind(item, "field_declaration_list")) {
    return ts::count_children_of_kind(*list, "field_declaration");
  }
  if (auto list = ts::first_child_of_kind(item, "ordered_field_declaration_list")) {
    std::size_t n = 0;
    // A tuple list has no wrapper node per field, so everything but punctuation and visibility is
    // counted: `(pub f32, f32)` leaves the two types and gives 2.
    for (TSNode child : ts::children(*list)) {
      const std::string_view k = ts::kind(child);
      n += k != "," && k != "(" && k != ")" && k != "visibility_modifier";
    }
    return n;
  }
  return 0;
}

// Adds to counter instead of setting it; the caller supplies the base of 1. A match counts once
// however many arms it has, and each `?` counts too. `if a && b { x?; }` adds 1 for the if, 1 for
// the operator and 1 for `?`, so the total is 4.
void complexity(TSNode node, std::string_view source, std::uint32_t& counter) {
  ts::walk(node, [&](TSNode current) {
    const std::string_view k = ts::kind(current);
    if (k == "if_expression" || k == "for_expression" || k == "while_expression" || k == "loop_expression" ||
        k == "match_expression" || k == "try_expression") {
      ++counter;
    } else if (k == "binary_expression") {
      for (TSNode child : ts::children(current)) {
        // Only the operator token can match. Operands that are binary expressions get their own
        // visit from the walk, so `a && b || c` adds 2, one per operator.
        if (!ts::is_leaf(child)) continue;
        const std::string_view op = ts::text(child, source);
        counter += op == "&&" || op == "||";
      }
    }
  });
}

// Text without `<` is returned whole, because find then gives npos: `From<u8>` becomes From and
// Display stays as it is.
std::string strip_generics(TSNode node, std::string_view source) {
  const std::string_view text = ts::text(node, source);
  return std::string(text.substr(0, text.find('<')));
}

// Functions are recorded first, then each kind of type. All of them land in out.functions, where
// the first tag of a type record (struct, enum, union, trait or type_alias) tells its kind.
FrontEndResult parse(std::string_view source, const TSTree* tree, const std::string& path, bool store_code) {
  const auto& qs = built_once<build_queries>();
  if (!qs) return std::unexpected(qs.error());
  const Queries& q = *qs;
  FrontEndOutput out;
  const TSNode root = ts_tree_root_node(tree);

  ts::for_each_match(*q.q[0], root, [&](const ts::Match& match) {
    auto name_node = match.get(q.fn_name);
    auto item = match.get(q.fn_def);
    auto body = match.get(q.fn_body);
    // Returning true moves on to the next match; only false ends the iteration.
    if (!name_node || !item) return true;
    const std::string_view name = ts::text(*name_node, source);
    std::vector<std::string> tags;
    const auto kids = ts::children(*item);
    for (TSNode child : kids) {
      // Restricted forms such as `pub(crate)` are visibility modifiers as well and get the same
      // plain pub tag.
      if (ts::kind(child) == "visibility_modifier") {
        tags.emplace_back("pub");
        break;
      }
    }
    for (TSNode child : kids) {
      if (ts::kind(child) != "function_modifiers") continue;
      for (TSNode modifier : ts::children(child)) {
        const std::string_view t = ts::text(modifier, source);
        if (t == "default" || t == "unsafe" || t == "async" || t == "const") tags.emplace_back(t);
      }
      if (auto ext = ts::first_child_of_kind(child, "extern_modifier")) {
        // Any other ABI string, or none at all, gives the plain extern tag.
        tags.emplace_back(contains(ts::text(*ext, source), "\"C\"") ? "extern:C" : "extern");
      }
      break;
    }
    auto attributes = attribute_tags(*item, source);
    // The test flag is kept apart because it later decides the shape of the id.
    const bool is_test = has_tag(attributes, "test");
    tags.insert(tags.end(), attributes.begin(), attributes.end());
    // Only a function directly inside an impl block gets these tags. A default method in a trait
    // has a trait_item above its list, and a function nested in another body has a block as its
    // parent.
    if (auto list = ts::parent(*item); list && ts::kind(*list) == "declaration_list") {
      if (auto impl = ts::parent(*list); impl && ts::kind(*impl) == "impl_item") {
        if (auto type = ts::field(*impl, "type")) {
          const std::string_view type_text = ts::text(*type, source);
          // Type arguments are cut so that methods from `impl Stack<u8>` and `impl<T> Stack<T>`
          // both carry impl:Stack.
          tags.push_back("impl:" + std::string(type_text.substr(0, type_text.find('<'))));
          if (auto trait = ts::field(*impl, "trait")) tags.push_back("trait:" + strip_generics(*trait, source));
        }
      }
    }
    // An `unsafe fn` already has the tag, so the body is searched only when it is absent, and the
    // search stops at the first block found.
    if (body && !has_tag(tags, "unsafe")) {
      bool found = false;
      ts::for_each_match(*q.q[2], *body, [&](const ts::Match& m) {
        for (const auto& capture : m.captures) {
          if (capture.first == q.unsafe_block) {
            found = true;
            return false;
          }
        }
        return true;
      });
      if (found) tags.emplace_back("unsafe");
    }
    std::uint32_t count = 1;
    if (body) complexity(*body, source, count);
    tags.push_back("complexity:" + std::to_string(count));
    std::string qualified;
    // Being a test wins over being a method: a test gets path::test::name even inside an impl.
    // Otherwise a method gets path::Stack::push and a free function path::push.
    if (is_test) {
      qualified = path + "::test::" + std::string(name);
    } else {
      qualified = path + "::" + std::string(name);
      for (const auto& tag : tags) {
        if (tag.starts_with("impl:")) {
          // 5 is the length of `impl:`.
          qualified = path + "::" + tag.substr(5) + "::" + std::string(name);
          break;
        }
      }
    }
    std::optional<std::string> code;
    if (store_code) code = std::string(ts::text(*item, source));
    // tags is moved away here, so the loop above that reads the impl tag has to come first.
    // qualified stays in use below, tying the collected calls to this record's id.
    out.functions.push_back(make_record(name, path, qualified, *item, "rust", std::move(tags), std::move(code)));
    if (body) collect_calls(*q.q[1], *body, q.call_name, source, qualified, out.calls);
    return true;
  });

  auto has_pub = [](TSNode item) { return ts::has_child_of_kind(item, "visibility_modifier"); };
  // Shared by the five type passes: which selects the query, build_tags supplies the tags, and
  // truncate limits stored code to 20 lines. Ids are path::name without any enclosing scope.
  auto type_pass = [&](int which, std::uint32_t name_index, std::uint32_t def_index, auto&& build_tags,
                       bool truncate) {
    ts::for_each_match(*q.q[which], root, [&](const ts::Match& match) {
      auto name_node = match.get(name_index);
      auto item = match.get(def_index);
      if (!name_node || !item) return true;
      const std::string_view name = ts::text(*name_node, source);
      std::vector<std::string> tags = build_tags(*item, match);
      std::optional<std::string> code;
      if (store_code) {
        code = truncate ? truncate_lines(ts::text(*item, source), 20) : std::string(ts::text(*item, source));
      }
      out.functions.push_back(make_record(name, path, path + "::" + std::string(name), *item, "rust",
                                          std::move(tags), std::move(code)));
      return true;
    });
  };
  auto append = [](std::vector<std::string>& tags, std::vector<std::string> more) {
    tags.insert(tags.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  };

  type_pass(3, q.struct_name, q.struct_def, [&](TSNode item, const ts::Match&) {
    std::vector<std::string> tags{"struct"};
    if (has_pub(item)) tags.emplace_back("pub");
    append(tags, attribute_tags(item, source));
    const std::size_t fields = count_fields(item);
    tags.push_back("fields:" + std::to_string(fields));
    // Both `struct A;` and `struct A {}` have fields:0, but only the first has no list and is
    // tagged unit. `struct A();` has an ordered list and stays a tuple.
    if (ts::has_child_of_kind(item, "ordered_field_declaration_list")) {
      tags.emplace_back("tuple");
    } else if (fields == 0 && !ts::has_child_of_kind(item, "field_declaration_list")) {
      tags.emplace_back("unit");
    }
    return tags;
  }, true);
  type_pass(4, q.enum_name, q.enum_def, [&](TSNode item, const ts::Match&) {
    std::vector<std::string> tags{"enum"};
    if (has_pub(item)) tags.emplace_back("pub");
    append(tags, attribute_tags(item, source));
    if (auto list = ts::first_child_of_kind(item, "enum_variant_list")) {
      tags.push_back("variants:" + std::to_string(ts::count_children_of_kind(*list, "enum_variant")));
    }
    return tags;
  }, true);
  type_pass(5, q.union_name, q.union_def, [&](TSNode item, const ts::Match&) {
    std::vector<std::string> tags{"union"};
    if (has_pub(item)) tags.emplace_back("pub");
    append(tags, attribute_tags(item, source));
    tags.push_back("fields:" + std::to_string(count_fields(item)));
    return tags;
  }, true);
  type_pass(6, q.trait_name, q.trait_def, [&](TSNode item, const ts::Match& match) {
    std::vector<std::string> tags{"trait"};
    if (has_pub(item)) tags.emplace_back("pub");
    if (ts::has_child_of_kind(item, "unsafe")) tags.emplace_back("unsafe");
    append(tags, attribute_tags(item, source));
    std::size_t methods = 0;
    if (auto body = match.get(q.trait_body)) {
      for (TSNode child : ts::children(*body)) {
        const std::string_view k = ts::kind(child);
        // Required signatures and default methods both count; the default ones also have a record
        // of their own from the function pass.
        methods += k == "function_item" || k == "function_signature_item";
      }
    }
    tags.push_back("methods:" + std::to_string(methods));
    return tags;
  }, true);
  // The last argument is false, so an alias keeps its full text.
  type_pass(7, q.type_name, q.type_def, [&](TSNode item, const ts::Match&) {
    std::vector<std::string> tags{"type_alias"};
    if (has_pub(item)) tags.emplace_back("pub");
    append(tags, attribute_tags(item, source));
    return tags;
  }, false);
  return out;
}

}  // namespace kestrune::ingest::languages::rust
