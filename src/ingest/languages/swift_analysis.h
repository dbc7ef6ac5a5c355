/*
 * These declarations share one calling shape: a tree-sitter node together with the source text it
 * was parsed from, since a node holds byte offsets and not the text itself. Simple questions are
 * answered through the return value, while the collect functions and count_complexity take the
 * caller's vector or counter by reference, so one caller can run several of them over the same
 * tags.
 */
#pragma once
// Syntactic analyses of Swift declarations: kind words, enclosing type, modifier, attribute and
// conformance tags, member and case counts, complexity.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ingest/languages/tree.h"

namespace kestrune::ingest::languages::swift {

std::string_view node_text(TSNode node, std::string_view source);
std::string_view type_kind(TSNode declaration, std::string_view source);
std::optional<std::string> enclosing_type(TSNode node, std::string_view source);
void collect_modifier_tags(TSNode node, std::string_view source, std::vector<std::string>& tags);
void collect_attribute_tags(TSNode node, std::string_view source, std::vector<std::string>& tags);
bool is_generic(TSNode node, std::string_view source);
void collect_conformance_tags(TSNode declaration, std::string_view source, std::vector<std::string>& tags);
std::pair<std::uint32_t, std::uint32_t> count_members(TSNode body, std::string_view source);
std::uint32_t count_enum_cases(TSNode body, std::string_view source);
void count_complexity(TSNode node, std::string_view source, std::uint32_t& counter);

}  // namespace kestrune::ingest::languages::swift
