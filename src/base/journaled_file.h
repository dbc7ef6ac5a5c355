#pragma once
// A file saved often and durably at one flush a save. While this process has a journal open for
// a file, each save appends the whole new content to "{file}.journal" and flushes it once;
// closing writes the last content into the file itself (atomically) and removes the journal.
// The journal starts with the size and hash of the content the file held when it was opened, so
// it is read only beside exactly that content: once the file has been replaced it no longer
// counts. A record cut short by a crash is not read; the one before it stands.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::base {

// "{file}.journal".
std::filesystem::path journal_path(const std::filesystem::path& file);

// Starts the journal of `file`: until close_journal, write_journaled appends to it. A journal an
// earlier process left is written into the file first. Opening an open journal does nothing.
std::expected<void, std::string> open_journal(const std::filesystem::path& file, std::filesystem::perms mode);

// The last content saved into `file` itself and the journal removed; nothing to do without an
// open journal. The journal is closed even when this fails, and still read afterwards. A last
// save left unflushed is made durable by this (mostly by the file's own atomic write alone).
std::expected<void, std::string> close_journal(const std::filesystem::path& file);

// `bytes` as the last content of `file` and its journal closed, mostly at the cost of one atomic
// write. Without an open journal, as write_journaled.
std::expected<void, std::string> close_journal_with(const std::filesystem::path& file, std::string_view bytes,
                                                    std::filesystem::perms mode);

// `bytes` as the new whole content of `file`: one record of its open journal, else written
// atomically (a journal left behind is written into the file first, so it cannot outlive this).
std::expected<void, std::string> write_journaled(const std::filesystem::path& file, std::string_view bytes,
                                                 std::filesystem::perms mode);

// The flush a save left to its caller, who runs it before telling anyone what the save holds.
using JournalFlush = std::function<std::expected<void, std::string>()>;

// As write_journaled, with the journal's flush left to the caller: the record is written (a
// failed write answered here) and readers see it; the flush makes it durable. Without an open
// journal the file is written whole and durably here, and the flush does nothing.
std::expected<JournalFlush, std::string> write_journaled_unflushed(const std::filesystem::path& file,
                                                                  std::string_view bytes,
                                                                  std::filesystem::perms mode);

// The content of `file` when a journal stands for it (this process's open one, or one left
// behind that was begun on the file's present bytes and holds a whole record); nothing when the
// file's own bytes are its content.
std::optional<std::string> journaled_content(const std::filesystem::path& file);

}  // namespace kestrune::base
