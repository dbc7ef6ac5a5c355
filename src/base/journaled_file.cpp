#include "base/journaled_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "base/atomic_file.h"
#include "base/no_follow_file.h"
#include "base/os_errors.h"
#include "base/unique_fd.h"

namespace kestrune::base {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStart = "journal ";
// A journal past this (and past a few contents long) is written into its file and started again
// on it, so a long run does not keep a long journal.
constexpr std::uint64_t kCompactAt = 4U << 20;

// FNV-1a taken eight bytes at a time (a whole save is hashed on every write), each step mixed
// down so every byte reaches every bit; enough to tell a torn record from a whole one.
std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ULL ^ bytes.size();
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    hash = (hash ^ word) * 1099511628211ULL;
    hash ^= hash >> 29;
  }
  for (; i < bytes.size(); ++i) hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ULL;
  return hash;
}

// "{size} {hash}\n": how a journal names the content it begins on, and how each record starts.
std::string identity(std::string_view bytes) {
  char hex[17];
  const auto hash = fnv1a(bytes);
  for (int i = 0; i < 16; ++i) hex[i] = "0123456789abcdef"[(hash >> (60 - 4 * i)) & 0xF];
  hex[16] = '\0';
  return std::to_string(bytes.size()) + " " + hex + "\n";
}

// The size and hash of an identity line at `pos`, which moves past it.
bool parse_identity(std::string_view text, std::size_t& pos, std::uint64_t& size, std::uint64_t& hash) {
  const auto end = text.find('\n', pos);
  if (end == std::string_view::npos) return false;
  const std::string_view line = text.substr(pos, end - pos);
  const auto space = line.find(' ');
  if (space == std::string_view::npos || space == 0 || line.size() - space - 1 != 16) return false;
  const char* first = line.data();
  if (auto [at, error] = std::from_chars(first, first + space, size); error != std::errc() || at != first + space) {
    return false;
  }
  const char* digits = first + space + 1;
  if (auto [at, error] = std::from_chars(digits, digits + 16, hash, 16); error != std::errc() || at != digits + 16) {
    return false;
  }
  pos = end + 1;
  return true;
}

// What a journal's text stands for beside the file's `bytes`: its last whole record, when it was
// begun on exactly those bytes.
std::optional<std::string> last_record(std::string_view journal, std::string_view bytes) {
  if (!journal.starts_with(kStart)) return std::nullopt;
  std::size_t pos = kStart.size();
  std::uint64_t size = 0, hash = 0;
  if (!parse_identity(journal, pos, size, hash) || size != bytes.size() || hash != fnv1a(bytes)) return std::nullopt;
  std::optional<std::string_view> last;
  while (pos < journal.size()) {
    if (!parse_identity(journal, pos, size, hash)) break;
    if (journal.size() - pos <= size || journal[pos + size] != '\n') break;
    const auto record = journal.substr(pos, size);
    if (fnv1a(record) != hash) break;
    last = record;
    pos += size + 1;
  }
  if (!last) return std::nullopt;
  return std::string(*last);
}

std::string journal_error(const std::string& what, const fs::path& path, int error) {
  return what + " " + path.string() + ": " + os_error_text(error);
}

// The whole file, or the OS's error number.
std::expected<std::string, int> read_whole(const fs::path& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(errno);
  return read_all(fd.get());
}

bool pwrite_all(int fd, std::string_view bytes, std::uint64_t offset) {
  for (std::size_t written = 0; written < bytes.size();) {
    const ssize_t n = ::pwrite(fd, bytes.data() + written, bytes.size() - written,
                               static_cast<off_t>(offset + written));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

// What a journal left on disk stands for beside the file's present bytes.
std::optional<std::string> leftover_content(const fs::path& file) {
  auto journal = read_whole(journal_path(file));
  if (!journal) return std::nullopt;
  auto bytes = read_whole(file);
  if (!bytes && bytes.error() != ENOENT) return std::nullopt;
  return last_record(*journal, bytes ? *bytes : std::string());
}

// A journal left behind written into its file, then removed. The file takes the journal's last
// content before the journal goes, so a stop between the two loses nothing.
std::expected<void, std::string> settle(const fs::path& file, fs::perms mode) {
  const auto journal = journal_path(file);
  struct stat info {};
  if (::lstat(journal.c_str(), &info) != 0) return {};
  if (auto content = leftover_content(file)) {
    if (auto written = write_file_atomically(file, *content, mode); !written) return written;
  }
  // Not flushed: a journal that outlives this stands for what the file now holds, or for
  // nothing once the file is replaced.
  if (::unlink(journal.c_str()) != 0 && errno != ENOENT) return std::unexpected(journal_error("cannot remove", journal, errno));
  return {};
}

struct Journal {
  fs::path file;
  fs::path path;
  fs::perms mode{};
  std::mutex mutex;
  int fd = -1;             // -1 once saves went back to plain atomic writes
  std::uint64_t end = 0;   // where the next record goes
  bool named = false;      // the journal's own name made durable
  bool written = false;    // a record holds what the file does not
  std::string last;        // the content the last save gave the file
  std::uint64_t last_size = 0;    // the size of its record
  std::uint64_t flushed = 0;      // how far the journal is durable
  std::string base;        // the identity line of the content the journal began on
  dev_t device = 0;        // the journal file's identity, by which another name finds it
  ino_t inode = 0;
  std::optional<std::string> failure;  // why the journal's last records could not be made durable

  ~Journal() {
    if (fd >= 0) ::close(fd);
  }

  // The journal afresh on `bytes`, which the file holds.
  bool restart(std::string_view bytes) {
    base = identity(bytes);
    const std::string start = std::string(kStart) + base;
    if (::ftruncate(fd, 0) != 0 || !pwrite_all(fd, start, 0)) return false;
    end = start.size();
    flushed = 0;
    written = false;
    last.assign(bytes);
    return true;
  }

  // Saves go to the file itself from here on; the journal left is not read beside it.
  void give_up() {
    ::close(fd);
    fd = -1;
    ::unlink(path.c_str());
  }
};

std::mutex& registry_lock() {
  static std::mutex lock;
  return lock;
}

std::map<std::string, std::shared_ptr<Journal>, std::less<>>& registry() {
  static std::map<std::string, std::shared_ptr<Journal>, std::less<>> open;
  return open;
}

// The open journal of `file`, also when the file is named another way than at its opening.
std::shared_ptr<Journal> open_one(const fs::path& file) {
  std::lock_guard lock(registry_lock());
  if (registry().empty()) return nullptr;
  auto found = registry().find(file.native());
  if (found != registry().end()) return found->second;
  struct stat info {};
  if (::stat(journal_path(file).c_str(), &info) != 0) return nullptr;
  for (const auto& [name, journal] : registry()) {
    if (journal->device == info.st_dev && journal->inode == info.st_ino) return journal;
  }
  return nullptr;
}

}  // namespace

fs::path journal_path(const fs::path& file) { return fs::path(file.native() + ".journal"); }

std::expected<void, std::string> open_journal(const fs::path& file, fs::perms mode) {
  std::lock_guard lock(registry_lock());
  if (registry().contains(file.native())) return {};
  if (auto settled = settle(file, mode); !settled) return settled;
  auto bytes = read_whole(file);
  if (!bytes && bytes.error() != ENOENT) return std::unexpected(journal_error("cannot read", file, bytes.error()));
  auto journal = std::make_shared<Journal>();
  journal->file = file;
  journal->path = journal_path(file);
  journal->mode = mode;
  journal->fd = ::open(journal->path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  if (journal->fd < 0) return std::unexpected(journal_error("cannot create", journal->path, errno));
  struct stat info {};
  if (::fstat(journal->fd, &info) == 0) {
    journal->device = info.st_dev;
    journal->inode = info.st_ino;
  }
  if (!journal->restart(bytes ? *bytes : std::string())) {
    const int error = errno;
    journal->give_up();
    return std::unexpected(journal_error("cannot write", journal->path, error));
  }
  registry().emplace(file.native(), std::move(journal));
  return {};
}

namespace {
std::expected<void, std::string> flush_through(Journal& journal, std::uint64_t end);
}  // namespace

std::expected<void, std::string> close_journal(const fs::path& file) {
  std::shared_ptr<Journal> journal;
  {
    std::lock_guard lock(registry_lock());
    auto found = registry().find(file.native());
    if (found == registry().end()) return {};
    journal = std::move(found->second);
    registry().erase(found);
  }
  std::lock_guard lock(journal->mutex);
  if (journal->fd < 0) return {};
  if (journal->written) {
    // An unflushed last record needs no flush of its own: until the file is replaced the record
    // before it stands, after that the journal no longer counts. Unless the file's new content
    // is what the journal began on: then the journal would count again, so its record must hold.
    std::expected<void, std::string> written;
    if (journal->flushed < journal->end && identity(journal->last) == journal->base) {
      written = flush_through(*journal, journal->end);
    }
    if (written) written = write_file_atomically(file, journal->last, journal->mode);
    if (!written) {
      // The file keeps its old content and the journal, left beside it, still counts: its last
      // record must hold, or a crash would fall back to an older save; a save still waiting for
      // its flush learns whether it did.
      if (auto kept = flush_through(*journal, journal->end); !kept) journal->failure = kept.error();
      ::close(journal->fd);
      journal->fd = -1;
      return written;
    }
  }
  // The removal needs no flush of its own, as in settle.
  journal->give_up();
  return {};
}

namespace {

// The record of `bytes` written after the last whole one, not yet flushed; where it ends.
std::expected<std::uint64_t, std::string> write_record(Journal& journal, std::string_view bytes) {
  std::string record = identity(bytes);
  record.append(bytes);
  record += '\n';
  // Written at the end of the last whole record: bytes a failed save left are overwritten.
  if (!pwrite_all(journal.fd, record, journal.end)) {
    const int error = errno;
    (void)!::ftruncate(journal.fd, static_cast<off_t>(journal.end));
    return std::unexpected(journal_error("cannot write", journal.path, error));
  }
  journal.end += record.size();
  journal.last.assign(bytes);
  journal.last_size = record.size();
  journal.written = true;
  return journal.end;
}

// Everything written up to `end` made durable: one flush covers the records of every save before it.
std::expected<void, std::string> flush_through(Journal& journal, std::uint64_t end) {
  if (journal.fd < 0 && journal.failure) return std::unexpected(*journal.failure);
  if (journal.fd < 0 || journal.flushed >= end) return {};
  if (::fdatasync(journal.fd) != 0) return std::unexpected(journal_error("cannot flush", journal.path, errno));
  journal.flushed = journal.end;
  if (!journal.named) {
    sync_parent_folder(journal.path);
    journal.named = true;
  }
  if (journal.end == end && journal.end > kCompactAt && journal.end > 8 * journal.last_size) {
    // The journal's last record is the file's content now, so the file may take it before the
    // journal starts again on it.
    const std::string content = journal.last;
    if (write_file_atomically(journal.file, content, journal.mode) && !journal.restart(content)) journal.give_up();
  }
  return {};
}

}  // namespace

std::expected<void, std::string> close_journal_with(const fs::path& file, std::string_view bytes, fs::perms mode) {
  if (!open_one(file)) return write_journaled(file, bytes, mode);
  auto written = write_journaled_unflushed(file, bytes, mode);
  if (!written) return std::unexpected(std::move(written.error()));
  return close_journal(file);
}

std::expected<void, std::string> write_journaled(const fs::path& file, std::string_view bytes, fs::perms mode) {
  auto flush = write_journaled_unflushed(file, bytes, mode);
  if (!flush) return std::unexpected(std::move(flush.error()));
  return (*flush)();
}

std::expected<JournalFlush, std::string> write_journaled_unflushed(const fs::path& file, std::string_view bytes,
                                                                  fs::perms mode) {
  const JournalFlush nothing = [] { return std::expected<void, std::string>(); };
  if (auto journal = open_one(file)) {
    std::lock_guard lock(journal->mutex);
    if (journal->fd < 0) {
      auto written = write_file_atomically(file, bytes, mode);
      if (!written) return std::unexpected(std::move(written.error()));
      journal->last.assign(bytes);
      return nothing;
    }
    auto end = write_record(*journal, bytes);
    if (!end) return std::unexpected(std::move(end.error()));
    return [journal, end = *end]() {
      std::lock_guard lock(journal->mutex);
      return flush_through(*journal, end);
    };
  }
  if (auto settled = settle(file, mode); !settled) return std::unexpected(std::move(settled.error()));
  if (auto written = write_file_atomically(file, bytes, mode); !written) return std::unexpected(std::move(written.error()));
  return nothing;
}

std::optional<std::string> journaled_content(const fs::path& file) {
  if (auto journal = open_one(file)) {
    std::lock_guard lock(journal->mutex);
    return journal->last;
  }
  return leftover_content(file);
}

}  // namespace kestrune::base
