#pragma once
// The profile store: one pretty JSON file per profile, named by its id, in the folder
// "profiles" of the application data folder. Folder and files are readable by their owner only
// (profiles can hold MCP server credentials). Nothing is kept in memory between calls.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "commands/profiles/agent_profile.h"
#include "shell/app_handle.h"
#include "shell/event.h"

namespace kestrune::commands::profiles {

// The event the page listens to when a profile changed without its doing.
inline constexpr std::string_view kProfilesChangedEvent = "profiles-changed";
inline constexpr shell::PageEvent<void> kProfilesChanged{kProfilesChangedEvent};

// The area's slice of the event table.
inline constexpr shell::EventEntry kEvents[] = {shell::declared(kProfilesChanged)};

// The profiles folder, or "Failed to get app data dir: {}".
std::expected<std::filesystem::path, std::string> profiles_dir(const shell::AppHandle& app);

// Every profile file that reads and decodes, largest `createdAt` first (stable). A file that
// cannot be read or decoded is logged and left out, never rewritten.
std::expected<std::vector<AgentProfile>, std::string> profiles_load_all(const std::filesystem::path& dir);

// Stamps `updatedAt` with the current time and writes the profile to its file.
std::expected<AgentProfile, std::string> profiles_save(const std::filesystem::path& dir, AgentProfile profile);

std::expected<AgentProfile, std::string> load_profile(const std::filesystem::path& dir, const std::string& id);

// Null also when there was no file.
std::expected<void, std::string> delete_profile(const std::filesystem::path& dir, const std::string& id);

// For the agent tool executor: saves through profiles_save and, on success, tells the page
// with "profiles-changed" (payload null).
std::expected<AgentProfile, std::string> profiles_save_and_announce(shell::AppHandle& app, AgentProfile profile);

}  // namespace kestrune::commands::profiles
