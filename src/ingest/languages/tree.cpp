/*
 * Wraps the tree-sitter C API so that callers get vectors, optionals and expected values instead
 * of null nodes, cursors and out parameters. Each traversal and each query run creates its own
 * cursor and deletes it before returning, so calls share no cursor state. A query goes through
 * compile first, then capture_index turns its capture names into numbers, and for_each_match
 * delivers those numbers with their nodes in a Match.
 */
#include "ingest/languages/tree.h"

namespace kestrune::ingest::languages::ts {

std::vector<TSNode> children(TSNode node) {
  std::vector<TSNode> out;
  const std::uint32_t count = ts_node_child_count(node);
  // A leaf returns before the cursor exists, so this path has nothing to delete.
  if (count == 0) return out;
  out.reserve(count);
  TSTreeCursor cursor = ts_tree_cursor_new(node);
  if (ts_tree_cursor_goto_first_child(&cursor)) {
    do out.push_back(ts_tree_cursor_current_node(&cursor));
    while (ts_tree_cursor_goto_next_sibling(&cursor));
  }
  ts_tree_cursor_delete(&cursor);
  return out;
}

std::optional<TSNode> first_child_of_kind(TSNode node, std::string_view wanted) {
  for (TSNode child : children(node)) {
    if (kind(child) == wanted) return child;
  }
  return std::nullopt;
}

bool has_child_of_kind(TSNode node, std::string_view wanted) { return first_child_of_kind(node, wanted).has_value(); }

std::size_t count_children_of_kind(TSNode node, std::string_view wanted) {
  std::size_t n = 0;
  for (TSNode child : children(node)) n += kind(child) == wanted;
  return n;
}

std::optional<TSNode> parent(TSNode node) {
  TSNode p = ts_node_parent(node);
  if (ts_node_is_null(p)) return std::nullopt;
  return p;
}

std::optional<TSNode> field(TSNode node, std::string_view name) {
  TSNode child = ts_node_child_by_field_name(node, name.data(), static_cast<std::uint32_t>(name.size()));
  if (ts_node_is_null(child)) return std::nullopt;
  return child;
}

void walk(TSNode node, const std::function<void(TSNode)>& visit) {
  // A tree cursor walks in pre-order without recursion; it never leaves the starting node.
  TSTreeCursor cursor = ts_tree_cursor_new(node);
  // Counts the levels below the starting node. The climb further down stops at 0, which keeps the
  // walk away from the starting node's own siblings; when the start is a leaf, depth stays 0 and
  // the loop ends after one visit.
  std::uint32_t depth = 0;
  while (true) {
    visit(ts_tree_cursor_current_node(&cursor));
    if (ts_tree_cursor_goto_first_child(&cursor)) {
      ++depth;
      continue;
    }
    bool moved = false;
    while (depth > 0) {
      if (ts_tree_cursor_goto_next_sibling(&cursor)) {
        moved = true;
        break;
      }
      ts_tree_cursor_goto_parent(&cursor);
      --depth;
    }
    if (!moved) break;
  }
  ts_tree_cursor_delete(&cursor);
}

bool has_kind(TSNode node, std::string_view wanted) {
  // Depth-first, children in order, stopping at the first hit.
  TSTreeCursor cursor = ts_tree_cursor_new(node);
  std::uint32_t depth = 0;
  bool found = false;
  while (!found) {
    // The starting node is tested before its children, so a node of the wanted kind counts as
    // containing itself.
    if (kind(ts_tree_cursor_current_node(&cursor)) == wanted) {
      found = true;
      break;
    }
    if (ts_tree_cursor_goto_first_child(&cursor)) {
      ++depth;
      continue;
    }
    bool moved = false;
    while (depth > 0) {
      if (ts_tree_cursor_goto_next_sibling(&cursor)) {
        moved = true;
        break;
      }
      ts_tree_cursor_goto_parent(&cursor);
      --depth;
    }
    if (!moved) break;
  }
  ts_tree_cursor_delete(&cursor);
  return found;
}

namespace {

std::string_view query_error_name(TSQueryError error) {
  switch (error) {
    case TSQueryErrorSyntax: return "Syntax";
    case TSQueryErrorNodeType: return "NodeType";
    case TSQueryErrorField: return "Field";
    case TSQueryErrorCapture: return "Capture";
    case TSQueryErrorStructure: return "Structure";
    case TSQueryErrorLanguage: return "Language";
    default: return "Unknown";
  }
}

}  // namespace

std::expected<QueryPtr, std::string> compile(const TSLanguage* language, std::string_view source) {
  std::uint32_t offset = 0;
  TSQueryError error = TSQueryErrorNone;
  TSQuery* query =
      ts_query_new(language, source.data(), static_cast<std::uint32_t>(source.size()), &offset, &error);
  if (query == nullptr) {
    // Row and column of the offending offset, as the runtime's own bindings report them.
    std::uint32_t row = 0, column = 0;
    // Columns count bytes, and both numbers become 1-based in the message. For the source
    // "(a)\n(b" and offset 5, the newline sets row 1 and column 0, the next "(" makes column 1,
    // and the message says 2:2.
    for (std::uint32_t i = 0; i < offset && i < source.size(); ++i) {
      if (source[i] == '\n') {
        ++row;
        column = 0;
      } else {
        ++column;
      }
    }
    return std::unexpected("Query error at " + std::to_string(row + 1) + ":" + std::to_string(column + 1) +
                           ". Invalid " + std::string(query_error_name(error)) + " at offset " +
                           std::to_string(offset));
  }
  // ts_query_delete takes a non-const pointer while QueryPtr holds a const one, hence the cast.
  // The deleter runs when the last copy of the pointer goes away.
  return QueryPtr(query, [](const TSQuery* q) { ts_query_delete(const_cast<TSQuery*>(q)); });
}

std::expected<std::uint32_t, std::string> capture_index(const TSQuery& query, std::string_view name) {
  const std::uint32_t count = ts_query_capture_count(&query);
  // Capture ids run from 0 to count - 1, and the same id comes back as the index of a captured
  // node, so the result can be passed straight to Match::get.
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t length = 0;
    const char* capture = ts_query_capture_name_for_id(&query, i, &length);
    if (std::string_view(capture, length) == name) return i;
  }
  return std::unexpected("tree-sitter query missing capture @" + std::string(name));
}

std::optional<TSNode> Match::get(std::uint32_t index) const {
  std::optional<TSNode> found;
  // The loop runs on after a hit so that a later capture replaces an earlier one: with (0, A), (1,
  // B), (0, C), get(0) gives C.
  for (const auto& [i, node] : captures) {
    if (i == index) found = node;
  }
  return found;
}

void for_each_match(const TSQuery& query, TSNode node, const std::function<bool(const Match&)>& visit) {
  TSQueryCursor* cursor = ts_query_cursor_new();
  ts_query_cursor_exec(cursor, &query, node);
  TSQueryMatch raw;
  Match match;
  while (ts_query_cursor_next_match(cursor, &raw)) {
    // One Match is refilled for each result, so a visitor that needs captures after it returns
    // must copy them. The nodes are copied out of `raw` because its capture array belongs to the
    // cursor.
    match.captures.clear();
    for (std::uint16_t i = 0; i < raw.capture_count; ++i) {
      match.captures.emplace_back(raw.captures[i].index, raw.captures[i].node);
    }
    if (!visit(match)) break;
  }
  ts_query_cursor_delete(cursor);
}

}  // namespace kestrune::ingest::languages::ts
