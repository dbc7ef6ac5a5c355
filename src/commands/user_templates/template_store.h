#pragma once
// The template store: one JSON document, "templates/user_templates.json" in the application
// data folder, read whole by every operation and rewritten whole by every change. Nothing is
// kept in memory between calls.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "commands/user_templates/user_template.h"
#include "shell/app_handle.h"

namespace kestrune::commands::user_templates {

// The store folder, created with missing parents (a failure to create it is left for the
// following read or write to report), or "Failed to get app data dir: ...".
std::expected<std::filesystem::path, std::string> dir(const shell::AppHandle& app);

std::filesystem::path store_path(const std::filesystem::path& dir);

// Removes the temporary files a save cut short (a crash, a kill) left in the store folder; run
// once at start, before any change.
void sweep_stale_files(const shell::AppHandle& app);

struct LoadedStore {
  UserTemplateStore store;  // version 1 and no templates when the file is missing or unreadable
  // Set when a file exists but cannot be read or decoded: "Failed to read templates: ...".
  // Its templates are not in `store`, so a change must not be saved over it.
  std::optional<std::string> unreadable;
};

// Never fails: what cannot be read gives the empty store, with `unreadable` saying why.
LoadedStore load(const std::filesystem::path& path);

// The load a change starts from: an unreadable file refuses the change and is kept as it is.
std::expected<UserTemplateStore, std::string> load_for_change(const std::filesystem::path& path);

// Writes the whole store, two spaces per level, through a temporary file renamed over the old
// one. Fails with "Failed to serialize templates: ..." or "Failed to write templates: ...".
std::expected<void, std::string> save(const std::filesystem::path& path, const UserTemplateStore& store);

// "usr_" and the eight lowercase hexadecimal digits of the clock reading folded to 32 bits
// (its low half exclusive-or its high half).
std::string template_id_from_nanos(std::uint64_t nanos_since_epoch);

// Nanoseconds since the Unix epoch, 0 before it.
std::uint64_t wall_clock_nanos();

// A fresh id that no template of `store` has: the clock is read again on a clash.
std::string new_template_id(const UserTemplateStore& store,
                            const std::function<std::uint64_t()>& now_nanos = wall_clock_nanos);

// The current UTC time to the second: YYYY-MM-DDTHH:MM:SSZ.
std::string now_iso8601();

}  // namespace kestrune::commands::user_templates
