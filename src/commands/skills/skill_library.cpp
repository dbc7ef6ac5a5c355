#include "commands/skills/skill_library.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <condition_variable>
#include <tuple>

#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/os_errors.h"
#include "base/unique_fd.h"
#include "base/logger.h"
#include "base/utf8.h"
#include "base/unicode_case.h"
#include "commands/profiles/profile_files.h"
#include "knowledge/unicode_text.h"
#include "runtime/task_pool.h"

namespace kestrune::commands::skills {
namespace {

constexpr const char* kLogTarget = "kestrune_lib::commands::skills";

std::shared_ptr<spdlog::logger> log() { return base::logger_for(kLogTarget); }

std::string shown(const std::filesystem::path& path) { return base::to_utf8_lossy(path.string()); }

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

bool is_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether ICU lowers every ASCII character as the ASCII table does under the default locale;
// it does not under Turkish or Azeri, where "I" becomes a dotless "ı". Within text that is
// all ASCII no character has context that could change that, so the byte loop below is exact.
bool ascii_lowers_plainly() {
  static const bool plain = [] {
    std::string all(128, '\0');
    for (std::size_t c = 0; c < all.size(); ++c) all[c] = static_cast<char>(c);
    std::string expected = all;
    for (char& c : expected) c = ascii_lower(c);
    return base::unicode_lower(all) == expected;
  }();
  return plain;
}

// unicode_lower, without the trip through UTF-16 when the text is ASCII.
std::string lowered(std::string text) {
  if (!is_ascii(text) || !ascii_lowers_plainly()) return base::unicode_lower(text);
  for (char& c : text) c = ascii_lower(c);
  return text;
}

std::string searched_text(const Skill& skill) {
  std::string text;
  text.reserve(skill.name.size() + skill.description.size() + skill.example_prompt.size() + 3 +
               skill.tags.size() * 16);
  text.append(skill.name).append(" ").append(skill.description).append(" ").append(skill.example_prompt).append(" ");
  for (std::size_t i = 0; i < skill.tags.size(); ++i) {
    if (i > 0) text += ' ';
    text += skill.tags[i];
  }
  return lowered(std::move(text));
}

// The search's test of one skill: the tag filter, then every term in the lower-cased text.
class SkillTest {
 public:
  SkillTest(std::string_view query, const std::optional<std::vector<std::string>>& tags)
      : lowered_query_(lowered(std::string(query))),
        terms_(knowledge::split_white_space(lowered_query_)),
        tags_(tags) {}
  SkillTest(const SkillTest&) = delete;  // the terms point into this one's query
  SkillTest& operator=(const SkillTest&) = delete;

  bool operator()(const Skill& skill) const {
    if (tags_ && !shares_a_tag(skill, *tags_)) return false;
    if (terms_.empty()) return true;
    const std::string text = searched_text(skill);
    return std::ranges::all_of(terms_, [&](std::string_view term) { return text.find(term) != std::string::npos; });
  }

 private:
  std::string lowered_query_;
  std::vector<std::string_view> terms_;  // into lowered_query_
  const std::optional<std::vector<std::string>>& tags_;
};

// Reads one file of the folder `dir_fd` into `buffer`, which is reused from file to file, and
// gives its text.
std::expected<std::string_view, std::string> read_skill_text(int dir_fd, const char* name, std::vector<char>& buffer) {
  base::UniqueFd file(::openat(dir_fd, name, O_RDONLY | O_CLOEXEC));
  if (!file) return std::unexpected(base::os_error_numbered(errno));
  if (buffer.empty()) buffer.resize(16 * 1024);
  std::size_t size = 0;
  for (;;) {
    if (size == buffer.size()) buffer.resize(buffer.size() * 2);
    const ssize_t n = ::read(file.get(), buffer.data() + size, buffer.size() - size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(base::os_error_numbered(errno));
    }
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  const std::string_view text(buffer.data(), size);
  if (!base::is_valid_utf8(text)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return text;
}

// A run of listed names, and the skills kept from them in that order.
struct Chunk {
  static constexpr std::size_t kNames = 64;
  std::vector<std::string> names;
  std::vector<Skill> kept;
};

// Chunks of the listing as it is read, handed to the lister and to helpers from the blocking
// pool, who read and decode them while the rest of the folder is still being listed. Helpers
// are reused threads, so a search sets up and releases no thread stacks of its own. Nobody
// waits for a helper that has not started: the lister takes the unclaimed chunks itself once
// the listing ends, so a busy pool only makes the search slower. The state is shared with the
// helpers, which may start after the search is over; `read` is only called between claiming a
// chunk and counting it done, while the lister still waits.
class ChunkQueue {
 public:
  // Reads one chunk; the buffer is the reader's own, kept from chunk to chunk.
  using Read = std::function<void(Chunk&, std::vector<char>& buffer)>;
  explicit ChunkQueue(const Read* read) : read_(read) {}

  // Adds a full chunk (or the last one) and wakes a helper.
  void publish(std::unique_ptr<Chunk> chunk) {
    {
      std::lock_guard lock(mutex_);
      chunks_.push_back(std::move(chunk));
    }
    more_.notify_one();
  }
  void end_listing() {
    {
      std::lock_guard lock(mutex_);
      listed_ = true;
    }
    more_.notify_all();
  }

  // Reads chunks until none is left and the listing has ended.
  void work() {
    std::vector<char> buffer;
    for (;;) {
      Chunk* chunk = nullptr;
      {
        std::unique_lock lock(mutex_);
        more_.wait(lock, [this] { return claimed_ < chunks_.size() || listed_; });
        if (claimed_ >= chunks_.size()) return;  // finish() may have taken the chunks already
        chunk = chunks_[claimed_++].get();
      }
      try {
        (*read_)(*chunk, buffer);
      } catch (...) {
        std::lock_guard lock(mutex_);
        if (!error_) error_ = std::current_exception();
      }
      std::lock_guard lock(mutex_);
      if (++finished_ == chunks_.size() && listed_) done_.notify_all();
    }
  }

  // After end_listing: waits for the chunks helpers still read, and gives them all in order.
  std::vector<std::unique_ptr<Chunk>> finish() {
    work();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return finished_ == chunks_.size(); });
    if (error_) std::rethrow_exception(error_);
    return std::move(chunks_);
  }

 private:
  const Read* read_;
  std::mutex mutex_;
  std::condition_variable more_;
  std::condition_variable done_;
  std::vector<std::unique_ptr<Chunk>> chunks_;
  std::size_t claimed_ = 0;
  std::size_t finished_ = 0;
  bool listed_ = false;
  std::exception_ptr error_;
};

// Readers, the lister included. More than about six gained nothing when measured on 5,000 files:
// opening and closing files contend on the process's file table.
// (hardware_concurrency reads a file of /sys on every call.)
std::size_t reader_count() {
  static const std::size_t readers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 6);
  return readers;
}

// Every file of the folder that reads, decodes and passes `keep`, largest `createdAt` first
// (stable, from the listing order); files that fail are logged and left out.
template <class Keep>
std::expected<std::vector<Skill>, std::string> load_skills(const shell::AppHandle& app, const Keep& keep) {
  auto dir = skills_dir(app);
  if (!dir) return std::unexpected(dir.error());
  struct stat info{};
  if (::stat(dir->c_str(), &info) != 0) return std::vector<Skill>{};

  std::unique_ptr<DIR, DirCloser> listing(::opendir(dir->c_str()));
  if (!listing) return std::unexpected("Failed to read skills dir: " + base::os_error_numbered(errno));
  const int dir_fd = ::dirfd(listing.get());

  const ChunkQueue::Read read = [&](Chunk& chunk, std::vector<char>& buffer) {
    for (std::size_t i = 0; i < chunk.names.size(); ++i) {
      auto text = read_skill_text(dir_fd, chunk.names[i].c_str(), buffer);
      if (!text) {
        log()->warn("Failed to read skill {}: {}", shown(*dir / chunk.names[i]), text.error());
        continue;
      }
      auto skill = records::from_text<Skill>(*text);
      if (!skill) {
        log()->warn("Skipping invalid skill {}: {}", shown(*dir / chunk.names[i]), skill.error());
        continue;
      }
      if (keep(*skill)) chunk.kept.push_back(std::move(*skill));
    }
  };
  auto queue = std::make_shared<ChunkQueue>(&read);
  std::size_t helpers = 0;
  const auto publish = [&](std::unique_ptr<Chunk> chunk) {
    queue->publish(std::move(chunk));
    // One helper more per full chunk: a folder smaller than a chunk is read by this thread alone.
    if (helpers + 1 < reader_count()) {
      ++helpers;
      runtime::spawn_blocking([queue] { queue->work(); }, "skill reads");
    }
  };

  std::optional<std::string> listing_error;
  std::exception_ptr listing_failure;  // helpers may be reading `read`'s chunks: wait for them first
  try {
    auto chunk = std::make_unique<Chunk>();
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(listing.get());
      if (!entry) {
        if (errno != 0) listing_error = "Failed to read dir entry: " + base::os_error_numbered(errno);
        break;
      }
      const std::string_view name = entry->d_name;
      if (!has_json_extension(name)) continue;
      chunk->names.emplace_back(name);
      if (chunk->names.size() == Chunk::kNames) publish(std::exchange(chunk, std::make_unique<Chunk>()));
    }
    if (!chunk->names.empty() && !listing_error) queue->publish(std::move(chunk));
  } catch (...) {
    listing_failure = std::current_exception();
  }
  queue->end_listing();
  // Chunks and what each keeps stay in listing order, and with them the order of equal times.
  auto chunks = queue->finish();
  if (listing_failure) std::rethrow_exception(listing_failure);
  if (listing_error) return std::unexpected(*listing_error);

  // Sorted by place, and each skill then moved once.
  std::vector<std::tuple<std::uint64_t, std::size_t, std::size_t>> order;
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    for (std::size_t i = 0; i < chunks[c]->kept.size(); ++i) order.emplace_back(chunks[c]->kept[i].created_at, c, i);
  }
  std::ranges::stable_sort(order, std::ranges::greater{}, [](const auto& place) { return std::get<0>(place); });
  std::vector<Skill> skills;
  skills.reserve(order.size());
  for (const auto& [created_at, c, i] : order) skills.push_back(std::move(chunks[c]->kept[i]));
  return skills;
}

}  // namespace

std::expected<std::filesystem::path, std::string> skills_dir(const shell::AppHandle& app) {
  auto data_dir = app.app_data_dir();
  if (!data_dir) {
    return std::unexpected(std::string("Failed to get app data dir: neither XDG_DATA_HOME nor HOME names a folder"));
  }
  return *data_dir / "skills";
}

void sweep_stale_files(const shell::AppHandle& app) {
  if (auto dir = skills_dir(app)) base::sweep_stale_temporaries(*dir);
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
  skill.updated_at = base::now_millis();
  auto text = records::try_to_pretty_text(skill);
  if (!text) return std::unexpected("Failed to serialize skill: " + text.error());
  // Replaced in one step, so a listing never meets half a file.
  if (auto written = base::write_file_atomically(skill_path(*dir, skill.id), *text); !written) {
    return std::unexpected("Failed to write skill: " + written.error());
  }
  return skill;
}

std::expected<std::vector<Skill>, std::string> load_all_skills(const shell::AppHandle& app) {
  return load_skills(app, [](const Skill&) { return true; });
}

std::vector<Skill> filter_skills(std::vector<Skill> skills, std::string_view query,
                                 const std::optional<std::vector<std::string>>& tags) {
  const SkillTest test(query, tags);
  std::erase_if(skills, [&](const Skill& skill) { return !test(skill); });
  return skills;
}

std::expected<std::vector<Skill>, std::string> search_skills(const shell::AppHandle& app, std::string_view query,
                                                             const std::optional<std::vector<std::string>>& tags) {
  // Tested as each file is decoded: the test is per skill, so keeping the survivors in load
  // order gives the list filter_skills would make of the whole library.
  const SkillTest test(query, tags);
  return load_skills(app, test);
}

std::expected<void, std::string> delete_skill_file(const shell::AppHandle& app, const std::string& id) {
  auto dir = skills_dir(app);
  if (!dir) return std::unexpected(dir.error());
  if (auto valid = check_skill_id(id); !valid) return std::unexpected(valid.error());
  const auto path = skill_path(*dir, id);
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return {};
  if (::unlink(path.c_str()) != 0) {
    return std::unexpected("Failed to delete skill " + id + ": " + base::os_error_numbered(errno));
  }
  return {};
}

}  // namespace kestrune::commands::skills
