#pragma once
// One memory fact as the memory commands list it: time, scope, tags and content.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/declare.h"

namespace kestrune::commands::memory {

struct CompanionMemoryEntry {
  std::string ts;
  std::string scope;
  std::vector<std::string> tags;
  std::string content;
};
inline auto describe(records::For<CompanionMemoryEntry> r) {
  return r.record("CompanionMemoryEntry", r.required("ts", &CompanionMemoryEntry::ts),
                  r.required("scope", &CompanionMemoryEntry::scope), r.required("tags", &CompanionMemoryEntry::tags),
                  r.required("content", &CompanionMemoryEntry::content));
}

// A fact row's entry; none when its content is not text.
std::optional<CompanionMemoryEntry> companion_entry_of(const nlohmann::json& row);
// The entries of the rows that have one, in order.
std::vector<CompanionMemoryEntry> companion_entries_of(const std::vector<nlohmann::json>& rows);

}  // namespace kestrune::commands::memory
