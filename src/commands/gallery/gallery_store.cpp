/*
 * Keeps the gallery on disk: media files in a "media" folder, and beside it an index with one
 * record per line. Adding an item writes its media file first and then appends its record;
 * dropping records goes through rewrite_index, which replaces the whole index. No list is held in
 * memory, so each lookup reads the index again. Both index writers hold one process-wide mutex,
 * while readers take none. The folder comes from dir, which also creates it when needed.
 */
#include "commands/gallery/gallery_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <system_error>

#include "base/fd_writes.h"
#include "base/os_errors.h"
#include "base/text_lines.h"
#include "base/utf8.h"
#include "base/uuid.h"
#include "base/base64.h"
#include "base/no_follow_file.h"
#include "tools/project_paths.h"
#include "commands/gallery/png_description.h"
#include "commands/gallery/user_paths.h"
#include "commands/usage/iso_time.h"
#include "shell/plugins/atomic_file.h"

namespace kestrune::commands::gallery {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kIndexName = "index.jsonl";

// The gallery's files are the user's alone.
constexpr auto kFileMode = fs::perms::owner_read | fs::perms::owner_write;

// Guards the index of every gallery in this process.
std::mutex& index_mutex() {
  // Built on first use, which C++ makes thread-safe. The mutex is not recursive, so code running
  // under it, such as the `keep` callback of rewrite_index, must not append to or rewrite an
  // index.
  static std::mutex mutex;
  return mutex;
}

// An empty line counts as blank too, since the search finds nothing in it.
bool blank(std::string_view line) { return line.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

std::vector<GalleryItem> decode_lines(std::string_view text) {
  std::vector<GalleryItem> items;
  for (auto line : base::split_lines_trim_cr(text)) {
    if (blank(line)) continue;
    // A line that does not decode costs only itself: it is left out of the list, while
    // rewrite_index still preserves it in the file.
    if (auto item = records::from_text<GalleryItem>(line)) items.push_back(std::move(*item));
  }
  return items;
}

// A plain extension: one or more ASCII letters or digits.
bool plain_extension(std::string_view format) {
  // The empty check is needed because all_of is true for an empty range. The lambda takes unsigned
  // char since isalnum is undefined for negative values. "mp4" passes; "", "a/b" and "tar.gz" do
  // not.
  return !format.empty() && std::ranges::all_of(format, [](unsigned char c) { return std::isalnum(c) != 0; });
}

// Appends `text` to `path`, creating it 0666 before umask.
std::expected<void, std::string> append_text(const fs::path& path, std::string_view text) {
  auto appended = base::append_line(path, text, 0666);
  if (appended) return {};
  // The failure carries the step it happened in, so the message can tell an index that would not
  // open from one that would not take the text.
  const bool opening = appended.error().step == base::AppendFailure::Step::open;
  const std::string step = opening ? "Failed to open index: " : "Failed to write index: ";
  return std::unexpected(step + base::os_error_text(appended.error().error));
}

// A path handed to the page or another tool is text; the data folder's name may be bytes that
// are not UTF-8, and such a path is refused rather than shown altered.
std::expected<std::string, std::string> path_text(const fs::path& path) {
  if (!base::is_valid_utf8(path.native())) return std::unexpected(std::string("Invalid path encoding"));
  return path.native();
}

// Hands the item back only once its line is in the index, so a caller never gets an item whose
// append failed.
std::expected<GalleryItem, std::string> append_new(const shell::AppHandle& app, GalleryItem item) {
  if (auto appended = append_index(app, item); !appended) return std::unexpected(appended.error());
  return item;
}

}  // namespace

std::string new_id() { return base::uuid_v4_text(); }

// The explicit length 2 keeps the NUL in the search set; without it the literal would end there
// and only "/" would be looked for. "a.png" and "..a" are plain names; "", "..", and "a/b" are
// not.
bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::expected<fs::path, std::string> dir(const shell::AppHandle& app) {
  const auto data = app.app_data_dir();
  if (!data) return std::unexpected(std::string("Failed to get app data dir: no data folder could be determined"));
  const auto folder = *data / "gallery";
  std::error_code ignored;
  // The error is ignored because canonical below fails, and is reported, if the gallery folder
  // does not exist.
  fs::create_directories(folder / "media", ignored);
  std::error_code error;
  // The path comes back absolute and free of links, which gives open_media_file a settled base for
  // its confinement check.
  auto canonical = fs::canonical(folder, error);
  if (error) return std::unexpected("Failed to resolve gallery dir: " + error.message());
  return canonical;
}

// A missing folder, a missing index and a read failure all look like an empty gallery here; a
// caller that has to tell them apart cannot use this. No lock is taken: a rewrite replaces the
// file by rename, so a reader meets either the old index or the new one.
std::vector<GalleryItem> load_index(const shell::AppHandle& app) {
  const auto folder = dir(app);
  if (!folder) return {};
  auto text = read_whole_file(*folder / kIndexName);
  if (!text) return {};
  return decode_lines(*text);
}

std::expected<void, std::string> append_index(const shell::AppHandle& app, const GalleryItem& item) {
  const auto folder = dir(app);
  if (!folder) return std::unexpected(folder.error());
  // The record is encoded before the lock is taken, so a failure here leaves the index untouched
  // and the lock covers only the write.
  auto line = records::try_to_text(item);
  if (!line) return std::unexpected("Serialize error: " + line.error());
  *line += '\n';
  std::lock_guard lock(index_mutex());
  return append_text(*folder / kIndexName, *line);
}

// Returns the records that `keep` refused, in file order. For lines A, a damaged one, and B, with
// `keep` refusing A, the new index holds the damaged line and B, and the result is {A}.
std::expected<std::vector<GalleryItem>, std::string> rewrite_index(
    const shell::AppHandle& app, const std::function<bool(const GalleryItem&)>& keep) {
  const auto folder = dir(app);
  if (!folder) return std::unexpected(folder.error());
  const auto index = *folder / kIndexName;
  // Held from the read to the replacement: a record appended in between would otherwise vanish
  // when the older text is written back.
  std::lock_guard lock(index_mutex());
  std::string text;
  std::error_code exists_error;
  // A missing index is treated as empty text, but one that cannot be checked or read ends the
  // call. Going on with empty text would replace every record with nothing.
  if (fs::exists(index, exists_error)) {
    auto read = read_whole_file(index);
    if (!read) return std::unexpected("Failed to read index: " + read.error());
    text = std::move(*read);
  } else if (exists_error) {
    return std::unexpected("Failed to read index: " + exists_error.message());
  }

  std::string kept;
  kept.reserve(text.size());
  std::vector<GalleryItem> dropped;
  for (auto line : base::split_lines_trim_cr(text)) {
    if (blank(line)) continue;
    auto item = records::from_text<GalleryItem>(line);
    // The test of `item` comes first, so `keep` sees only decoded records.
    if (item && !keep(*item)) {
      dropped.push_back(std::move(*item));
      continue;
    }
    // A record is written again as it decodes (keys it does not know are lost); a line that does
    // not decode is kept as it is rather than thrown away.
    auto again = item ? records::try_to_text(*item) : std::expected<std::string, std::string>(std::string(line));
    // If encoding fails, the original line is used, so a record that should stay is not lost.
    kept.append(again ? *again : std::string(line));
    kept += '\n';
  }

  if (auto written = shell::plugins::write_file_atomically(index, kept, kFileMode); !written)
    return std::unexpected("Failed to create index: " + written.error());
  return dropped;
}

// Decoding and the format check come before anything is written, so bad input leaves no file
// behind. The record is appended last, once the file it names is in place.
std::expected<GalleryItem, std::string> save_base64(const shell::AppHandle& app, std::string_view base64_data,
                                                    const MediaDetails& details) {
  auto bytes = base::base64_decode(base64_data);
  if (!bytes) return std::unexpected("Base64 decode error: " + bytes.error());
  // The match is exact, so "PNG" gets no description. The bytes may change here, which is why
  // file_size is taken from them afterwards.
  if (details.format == "png") *bytes = with_png_description(std::move(*bytes), details.prompt);
  if (!plain_extension(details.format)) {
    return std::unexpected("Invalid format: \"" + details.format + "\" is not a plain file extension");
  }
  GalleryItem item;
  item.id = new_id();
  // An id followed by a checked extension holds no slash, so this name will pass media_file's
  // check when the item is opened later.
  item.filename = item.id + "." + details.format;
  const auto folder = dir(app);
  if (!folder) return std::unexpected(folder.error());
  // Written under a temporary name and renamed, so no half-written file ever carries the name.
  const auto path = *folder / "media" / item.filename;
  if (auto written = shell::plugins::write_file_atomically(path, *bytes, kFileMode); !written)
    return std::unexpected("Failed to write gallery file: " + written.error());
  item.media_type = details.media_type;
  item.format = details.format;
  item.prompt = details.prompt;
  item.revised_prompt = details.revised_prompt;
  item.provider = details.provider;
  item.model = details.model;
  item.file_size = bytes->size();
  item.timestamp = usage::now_iso8601();
  item.processing_time_ms = details.processing_time_ms;
  return append_new(app, std::move(item));
}

// Adds nothing of its own: arguments and result pass straight through save_base64.
std::expected<GalleryItem, std::string> save_media(const shell::AppHandle& app, std::string_view base64_data,
                                                   const MediaDetails& details) {
  return save_base64(app, base64_data, details);
}

// Adds a record for a file the caller has already placed in the media folder; the file itself is
// not looked at, and its size is taken on trust from the caller.
std::expected<GalleryItem, std::string> register_file(const shell::AppHandle& app, std::string_view file_name,
                                                      const MediaDetails& details, std::uint64_t file_size) {
  // Checked before the record is made, because media_file would refuse such a name each time the
  // item was used.
  if (!is_plain_name(file_name)) {
    return std::unexpected("Invalid file name: \"" + std::string(file_name) + "\" is not a plain name");
  }
  GalleryItem item;
  item.id = new_id();
  item.media_type = details.media_type;
  item.format = details.format;
  item.prompt = details.prompt;
  item.provider = details.provider;
  item.model = details.model;
  item.file_size = file_size;
  item.timestamp = usage::now_iso8601();
  item.filename = std::string(file_name);
  item.processing_time_ms = details.processing_time_ms;
  return append_new(app, std::move(item));
}

// The media type follows from the extension alone, not from the content. "Holiday.MOV" gives
// extension "mov", prompt "Holiday" and type "video".
std::expected<ImportedFile, std::string> import_file(const shell::AppHandle& app, std::string_view source_path) {
  const fs::path given(source_path);
  const std::string name = given.filename().string();
  std::string extension = "jpg";
  std::string stem = name;
  // A dot in first place does not start an extension: ".hidden" keeps the whole name as its stem
  // and the default extension "jpg".
  if (const auto dot = name.rfind('.'); dot != std::string::npos && dot != 0) {
    extension = name.substr(dot + 1);
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
    stem = name.substr(0, dot);
  }
  static constexpr std::string_view kVideo[] = {"mp4", "mov", "avi", "mkv", "webm"};
  static constexpr std::string_view kAudio[] = {"mp3", "wav", "ogg", "flac", "aac", "m4a"};
  // Extensions found in neither list stay "image". The lists are in lower case, as the extension
  // is by now.
  std::string media_type = "image";
  if (std::ranges::find(kVideo, extension) != std::end(kVideo)) media_type = "video";
  if (std::ranges::find(kAudio, extension) != std::end(kAudio)) media_type = "audio";

  auto source = readable_source(source_path);
  if (!source) return std::unexpected("Failed to copy file: " + source.error());
  std::error_code size_error;
  auto size = fs::file_size(*source, size_error);
  // The size is only information for the record, so failing to read it gives 0 and the import goes
  // on.
  if (size_error) size = 0;

  const auto folder = dir(app);
  if (!folder) return std::unexpected(folder.error());
  // This id names only the file; register_file makes another for the record. An imported item's id
  // therefore differs from its file name, and a path has to be built from `filename`, never from
  // the id.
  const std::string file_name = new_id() + "." + extension;
  const auto destination = *folder / "media" / file_name;
  // Copied before the record is added, so a failed copy adds no item to the index.
  if (auto copied = copy_regular_file(*source, destination); !copied) {
    return std::unexpected("Failed to copy file: " + copied.error());
  }
  // The stem is empty only when the source path has no file name, as with a trailing slash.
  MediaDetails details{.media_type = media_type,
                       .format = extension,
                       .prompt = stem.empty() ? "Imported" : stem,
                       .provider = "local",
                       .model = "import",
                       .processing_time_ms = 0};
  auto item = register_file(app, file_name, details, size);
  if (!item) return std::unexpected(item.error());
  auto shown = path_text(destination);
  if (!shown) return std::unexpected(shown.error());
  return ImportedFile{item->id, std::move(*shown)};
}

std::vector<GalleryItem> list_items(const shell::AppHandle& app) {
  auto items = load_index(app);
  // Newest first. Comparing text gives time order as long as all timestamps share one ISO form;
  // the stable sort keeps items with equal timestamps in index order.
  std::ranges::stable_sort(items, [](const GalleryItem& a, const GalleryItem& b) { return a.timestamp > b.timestamp; });
  return items;
}

std::expected<GalleryItem, std::string> find_item(const shell::AppHandle& app, std::string_view id) {
  for (auto& item : load_index(app)) {
    // The first match wins. Moving out of the list is fine because the list is a temporary that
    // ends with this loop.
    if (item.id == id) return std::move(item);
  }
  return std::unexpected("Gallery item not found: " + std::string(id));
}

// Checks the name only, not whether the file exists. The name comes from the index, and one like
// "../index.jsonl" would lead out of the media folder.
std::expected<fs::path, std::string> media_file(const fs::path& gallery_dir, const GalleryItem& item) {
  if (!is_plain_name(item.filename)) {
    return std::unexpected("Invalid gallery file name: \"" + item.filename + "\" is not a plain name");
  }
  return gallery_dir / "media" / item.filename;
}

std::expected<base::UniqueFd, std::string> open_media_file(const fs::path& gallery_dir, const GalleryItem& item) {
  auto path = media_file(gallery_dir, item);
  if (!path) return std::unexpected(path.error());
  // The name check covers only the last part of the path. This one catches a "media" folder that
  // is itself a link to somewhere else, and the open below refuses a link in the file's own place.
  if (!agent::tools::confine_path(path->parent_path(), gallery_dir))
    return std::unexpected(std::string("the media folder lies outside the gallery"));
  auto opened = base::open_regular_no_follow(*path);
  if (!opened) return std::unexpected(base::os_error_text(opened.error()));
  return std::move(*opened);
}

// Both folders are swept because atomic writes happen in both: the index in the first, media files
// in the second. Without a gallery folder there is nothing to do.
void sweep_stale_files(const shell::AppHandle& app) {
  const auto folder = dir(app);
  if (!folder) return;
  shell::plugins::sweep_stale_temporaries(*folder);
  shell::plugins::sweep_stale_temporaries(*folder / "media");
}

// The path is built from the record alone, so it can name a file that has since been removed.
std::expected<std::string, std::string> item_path(const shell::AppHandle& app, std::string_view id) {
  auto item = find_item(app, id);
  if (!item) return std::unexpected(item.error());
  const auto folder = dir(app);
  if (!folder) return std::unexpected(folder.error());
  auto path = media_file(*folder, *item);
  if (!path) return std::unexpected(path.error());
  return path_text(*path);
}

}  // namespace kestrune::commands::gallery
