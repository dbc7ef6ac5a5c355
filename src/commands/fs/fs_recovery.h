#pragma once
// The editor's unsaved text kept in the data folder while it is unsaved, so that an end the page
// could not ask about (a kill, a crash, a logout) does not lose it: the page writes it as the user
// types, offers it back at the next start, and forgets it once the text is saved or discarded.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "records/records.h"

namespace kestrune::commands::fs {

inline constexpr std::string_view kRecoveryFileName = "editor-recovery.json";

struct EditorRecovery {
  std::string path;  // the file the text was typed into
  std::string text;
};
inline auto describe(records::For<EditorRecovery> r) {
  return r.record("EditorRecovery", r.required("path", &EditorRecovery::path),
                  r.required("text", &EditorRecovery::text));
}

// Each takes the data folder; the file is readable by the user alone (the text may hold secrets).
std::expected<void, std::string> keep_unsaved(const std::filesystem::path& data_folder,
                                              const EditorRecovery& unsaved);
// Nothing when no text is kept; a file that cannot be read as kept text is reported and left.
std::expected<std::optional<EditorRecovery>, std::string> kept_unsaved(const std::filesystem::path& data_folder);
std::expected<void, std::string> forget_unsaved(const std::filesystem::path& data_folder);

}  // namespace kestrune::commands::fs
