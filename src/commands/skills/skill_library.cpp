#include "commands/skills/skill_library.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

#include "base/atomic_file.h"
#include "base/logger.h"
#include "base/utf8.h"
#include "commands/agent/support/media_tool_args.h"
#include "commands/profiles/profile_files.h"
#include "knowledge/unicode_text.h"

namespace kestrune::commands::skills {
namespace {

constexpr const char* kLogTarget = "kestrune_lib::commands::skills";

std::shared_ptr<spdlog::logger> log() { return base::logger_for(kLogTarget); }

std::string shown(const std::filesystem::path& path) { return base::to_utf8_lossy(path.string()); }

std::uint64_t now_millis() {
  using namespace std::chrono;
  const auto since = system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(since).count());
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

std::filesystem::path skill_path(const std::filesystem::path& dir, const std::string& id) {
  return dir / (id + ".json");
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_tag(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool shares_a_tag(const Skill& skill, const std::vector<std::string>& tags) {
  return std::ranges::any_of(tags, [&](const std::string& wanted) {
    return std::ranges::any_of(skill.tags, [&](const std::string& own) { return same_tag(wanted, own); });
  });
}

std::string searched_text(const Skill& skill) {
  std::string tags;
  for (const auto& tag : skill.tags) tags += (tags.empty() ? "" : " ") + tag;
  return agent::support::unicode_lower(skill.name + " " + skill.description + " " + skill.example_prompt + " " + tags);
}

}  // namespace

std::expected<std::filesystem::path, std::string> skills_dir(const shell::AppHandle& app) {
  auto data_dir = app.app_data_dir();
  if (!data_dir) {
    return std::unexpected(std::string("Failed to get app data dir: neither XDG_DATA_HOME nor HOME names a folder"));
  }
  return *data_dir / "skills";
}

std::expected<void, std::string> check_skill_id(const std::string& id) {
  // An empty id would write ".json", which no listing reads back.
  if (id.empty() || id == "." || id == ".." || id.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
    return std::unexpected("Invalid skill id: " + base::to_utf8_lossy(id));
  }
  return {};
}

bool has_json_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return name.substr(dot + 1) == "json";
}

std::expected<Skill, std::string> save_skill_file(const shell::AppHandle& app, Skill skill) {
  auto dir = skills_dir(app);
  if (!dir) return std::unexpected(dir.error());
  if (auto valid = check_skill_id(skill.id); !valid) return std::unexpected(valid.error());
  std::error_code error;
  std::filesystem::create_directories(*dir, error);
  if (error) return std::unexpected("Failed to create skills dir: " + error.message());
  skill.updated_at = now_millis();
  auto text = records::try_to_pretty_text(skill);
  if (!text) return std::unexpected("Failed to serialize skill: " + text.error());
  // Replaced in one step, so a listing never meets half a file.
  if (auto written = base::write_file_atomically(skill_path(*dir, skill.id), *text); !written) {
    return std::unexpected("Failed to write skill: " + written.error());
  }
  return skill;
}

std::expected<std::vector<Skill>, std::string> load_all_skills(const shell::AppHandle& app) {
  auto dir = skills_dir(app);
  if (!dir) return std::unexpected(dir.error());
  struct stat info{};
  if (::stat(dir->c_str(), &info) != 0) return std::vector<Skill>{};

  std::unique_ptr<DIR, DirCloser> listing(::opendir(dir->c_str()));
  if (!listing) return std::unexpected("Failed to read skills dir: " + profiles::os_error_text(errno));

  std::vector<std::filesystem::path> paths;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing.get());
    if (!entry) {
      if (errno != 0) return std::unexpected("Failed to read dir entry: " + profiles::os_error_text(errno));
      break;
    }
    const std::string_view name = entry->d_name;
    if (has_json_extension(name)) paths.push_back(*dir / std::string(name));
  }

  // Files are read and decoded side by side, each into its own place, so the listing order (and
  // with it the order of equal times) stays as the system gave it.
  std::vector<std::optional<Skill>> read(paths.size());
  const auto read_range = [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      auto text = profiles::read_text_file(paths[i]);
      if (!text) {
        log()->warn("Failed to read skill {}: {}", shown(paths[i]), text.error());
        continue;
      }
      auto skill = records::from_text<Skill>(*text);
      if (!skill) {
        log()->warn("Skipping invalid skill {}: {}", shown(paths[i]), skill.error());
        continue;
      }
      read[i] = std::move(*skill);
    }
  };
  constexpr std::size_t kFilesPerWorker = 256;
  const std::size_t workers =
      std::clamp<std::size_t>(paths.size() / kFilesPerWorker, 1, std::max(1u, std::thread::hardware_concurrency()));
  {
    std::vector<std::jthread> helpers;
    const std::size_t share = (paths.size() + workers - 1) / workers;
    for (std::size_t w = 1; w < workers; ++w) {
      helpers.emplace_back(read_range, std::min(paths.size(), w * share), std::min(paths.size(), (w + 1) * share));
    }
    read_range(0, std::min(paths.size(), share));
  }
  std::vector<Skill> skills;
  skills.reserve(paths.size());
  for (auto& skill : read) {
    if (skill) skills.push_back(std::move(*skill));
  }
  std::ranges::stable_sort(skills, [](const Skill& a, const Skill& b) { return a.created_at > b.created_at; });
  return skills;
}

std::vector<Skill> filter_skills(std::vector<Skill> skills, std::string_view query,
                                 const std::optional<std::vector<std::string>>& tags) {
  const std::string lowered = agent::support::unicode_lower(query);
  const auto terms = knowledge::split_white_space(lowered);
  std::erase_if(skills, [&](const Skill& skill) {
    if (tags && !shares_a_tag(skill, *tags)) return true;
    if (terms.empty()) return false;
    const std::string text = searched_text(skill);
    return !std::ranges::all_of(terms, [&](std::string_view term) { return text.find(term) != std::string::npos; });
  });
  return skills;
}

std::expected<std::vector<Skill>, std::string> search_skills(const shell::AppHandle& app, std::string_view query,
                                                             const std::optional<std::vector<std::string>>& tags) {
  auto skills = load_all_skills(app);
  if (!skills) return std::unexpected(skills.error());
  return filter_skills(std::move(*skills), query, tags);
}

std::expected<void, std::string> delete_skill_file(const shell::AppHandle& app, const std::string& id) {
  auto dir = skills_dir(app);
  if (!dir) return std::unexpected(dir.error());
  if (auto valid = check_skill_id(id); !valid) return std::unexpected(valid.error());
  const auto path = skill_path(*dir, id);
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return {};
  if (::unlink(path.c_str()) != 0) {
    return std::unexpected("Failed to delete skill " + id + ": " + profiles::os_error_text(errno));
  }
  return {};
}

}  // namespace kestrune::commands::skills
