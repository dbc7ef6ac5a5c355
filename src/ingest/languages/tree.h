#pragma once
// Small helpers over the tree-sitter C API, shared by the front ends: node texts and kinds,
// children through a tree cursor (child-by-index is linear in the index), subtree walks with an
// explicit stack, compiled queries and their matches.

#include <algorithm>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

namespace kestrune::ingest::languages::ts {

inline std::string_view text(TSNode node, std::string_view source) {
  const std::uint32_t start = ts_node_start_byte(node), end = ts_node_end_byte(node);
  if (start >= source.size() || end <= start) return {};
  return source.substr(start, std::min<std::size_t>(end, source.size()) - start);
}
inline std::string_view kind(TSNode node) { return ts_node_type(node); }
inline std::uint64_t start_line(TSNode node) { return std::uint64_t{ts_node_start_point(node).row} + 1; }
inline std::uint64_t end_line(TSNode node) { return std::uint64_t{ts_node_end_point(node).row} + 1; }
inline bool is_leaf(TSNode node) { return ts_node_child_count(node) == 0; }

// Every direct child, named and anonymous, in order.
std::vector<TSNode> children(TSNode node);
// The first direct child of that kind, if any.
std::optional<TSNode> first_child_of_kind(TSNode node, std::string_view kind);
bool has_child_of_kind(TSNode node, std::string_view kind);
std::size_t count_children_of_kind(TSNode node, std::string_view kind);
std::optional<TSNode> parent(TSNode node);
std::optional<TSNode> field(TSNode node, std::string_view name);

// Visits the node and every node below it, each before its children, children in order.
void walk(TSNode node, const std::function<void(TSNode)>& visit);
// True when the node or any node below it has that kind.
bool has_kind(TSNode node, std::string_view kind);

using QueryPtr = std::shared_ptr<const TSQuery>;
// The query compiled against the grammar, or the runtime's error with its offset.
std::expected<QueryPtr, std::string> compile(const TSLanguage* language, std::string_view source);
// The position of `name` among the query's captures, or "tree-sitter query missing capture @name".
std::expected<std::uint32_t, std::string> capture_index(const TSQuery& query, std::string_view name);

// One match: its captures as (index, node) pairs, in the order the runtime gives them.
struct Match {
  std::vector<std::pair<std::uint32_t, TSNode>> captures;
  // The last capture with that index, if any.
  std::optional<TSNode> get(std::uint32_t index) const;
};
// Runs the query over the node with a cursor of its own; returns false from `visit` to stop.
void for_each_match(const TSQuery& query, TSNode node, const std::function<bool(const Match&)>& visit);

}  // namespace kestrune::ingest::languages::ts
