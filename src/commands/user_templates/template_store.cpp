/*
 * Turns the template file into a store and back, and makes the ids and times that go into it. A
 * read goes from the folder to the file path to `load`; a change goes through `load_for_change`,
 * edits the store it gets and hands the whole of it to `save`. Starting a change from plain `load`
 * would lose templates, since a damaged file looks empty there unless `unreadable` is checked.
 */
#include "commands/user_templates/template_store.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "base/dates.h"
#include "base/os_errors.h"
#include "base/utf8.h"
#include "commands/user_templates/template_files.h"
#include "shell/plugins/atomic_file.h"

namespace kestrune::commands::user_templates {
namespace {

constexpr std::string_view kReadFailure = "Failed to read templates: ";

}  // namespace

// Filled by position, so this order must follow the struct's members; most are strings, and a
// swapped pair would still compile.
UserTemplateSummary summary_of(const UserTemplate& t) {
  return {t.id, t.name, t.description, t.category, t.author, t.tags, t.example_image_path.has_value()};
}

UserTemplateExport export_of(const UserTemplate& t) {
  return {t.name, t.description, t.prefix, t.suffix, t.author, t.tags, t.example_prompt};
}

std::expected<std::filesystem::path, std::string> dir(const shell::AppHandle& app) {
  auto data_dir = app.app_data_dir();
  if (!data_dir)
    return std::unexpected(std::string("Failed to get app data dir: neither XDG_DATA_HOME nor HOME names a folder"));
  auto folder = *data_dir / "templates";
  // Passing an error code picks the overload that reports a failure through it instead of throwing
  // a filesystem error.
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

std::filesystem::path store_path(const std::filesystem::path& dir) { return dir / "user_templates.json"; }

void sweep_stale_files(const shell::AppHandle& app) {
  if (auto folder = dir(app)) shell::plugins::sweep_stale_temporaries(*folder);
}

LoadedStore load(const std::filesystem::path& path) {
  LoadedStore loaded;
  auto bytes = read_file_bytes(path);
  if (!bytes) {
    // A missing file is the normal state before the first save, so it counts as an empty store and
    // does not block a change; any other read error does.
    if (bytes.error() != ENOENT) loaded.unreadable = std::string(kReadFailure) + base::os_error_numbered(bytes.error());
    return loaded;
  }
  if (!base::is_valid_utf8(*bytes)) {
    loaded.unreadable = std::string(kReadFailure) + "stream did not contain valid UTF-8";
    return loaded;
  }
  auto decoded = records::from_text<UserTemplateStore>(*bytes);
  if (!decoded) {
    loaded.unreadable = std::string(kReadFailure) + decoded.error();
    return loaded;
  }
  loaded.store = std::move(*decoded);
  return loaded;
}

std::expected<UserTemplateStore, std::string> load_for_change(const std::filesystem::path& path) {
  auto loaded = load(path);
  // This is where a damaged file is protected: the caller gets an error instead of an empty store
  // that a later save would write over it.
  if (loaded.unreadable) return std::unexpected(std::move(*loaded.unreadable));
  return std::move(loaded.store);
}

std::expected<void, std::string> save(const std::filesystem::path& path, const UserTemplateStore& store) {
  // The text is complete before the file is touched, so a store that cannot be serialized leaves
  // the old file in place.
  auto text = records::try_to_pretty_text(store);
  if (!text) return std::unexpected("Failed to serialize templates: " + text.error());
  auto written = shell::plugins::write_file_atomically(path, *text);
  if (!written) return std::unexpected("Failed to write templates: " + written.error());
  return {};
}

std::string template_id_from_nanos(std::uint64_t nanos) {
  // For example, 0x0000000100000002 has the halves 1 and 2, which fold to 3 and give
  // "usr_00000003". Different readings can fold to the same value, which is why new ids are
  // checked against the store.
  const auto folded = static_cast<std::uint32_t>(nanos) ^ static_cast<std::uint32_t>(nanos >> 32);
  // Four characters, eight digits and the terminator take 13 bytes.
  char text[16];
  std::snprintf(text, sizeof text, "usr_%08x", folded);
  return text;
}

std::uint64_t wall_clock_nanos() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  // A clock set before 1970 counts below zero, and the cast alone would turn that into a huge
  // number.
  return nanos < 0 ? 0 : static_cast<std::uint64_t>(nanos);
}

// A clock passed in must move on between calls: one that keeps giving a reading whose id is taken
// would keep this loop running forever.
std::string new_template_id(const UserTemplateStore& store, const std::function<std::uint64_t()>& now_nanos) {
  for (;;) {
    auto id = template_id_from_nanos(now_nanos());
    const bool taken =
        std::any_of(store.templates.begin(), store.templates.end(), [&](const UserTemplate& t) { return t.id == id; });
    if (!taken) return id;
  }
}

std::string now_iso8601() {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return base::format_utc_iso8601(seconds < 0 ? 0 : seconds);
}

}  // namespace kestrune::commands::user_templates
