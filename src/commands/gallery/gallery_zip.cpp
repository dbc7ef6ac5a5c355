/*
 * Builds a ZIP of gallery media in a fresh temporary folder and answers the archive's path. An
 * export picks records from the index, turns their prompts into entry names and hands libzip one
 * callback source per file. Adding an entry reads no media: the callback opens, reads and closes
 * the files while zip_close runs, so a file is probed once beforehand and must still open then.
 * The state behind a source lives on the heap and is freed by the callback itself once the source
 * exists.
 */
#include "commands/gallery/gallery_zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "base/no_follow_file.h"
#include "base/utf8.h"
#include "commands/gallery/gallery_store.h"
#include "platform/paths.h"

namespace kestrune::commands::gallery {
namespace fs = std::filesystem;

namespace {

// ICU's Alphabetic property reaches beyond ASCII, and the N mask takes decimal digits, letter
// numbers and other numbers, so "é", "7" and "½" all pass.
bool alphanumeric(UChar32 c) {
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
}

// The smallest valid archive: an end-of-central-directory record with no entries.
constexpr std::string_view kEmptyArchive(
    "PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);

// 1980-01-01 00:00:00, the earliest DOS date.
constexpr zip_uint16_t kDosTime = 0;
// A DOS date keeps the years since 1980 from bit 9, the month from bit 5 and the day in the low
// five bits; 0, 1 and 1 give 33.
constexpr zip_uint16_t kDosDate = (1 << 5) | 1;

struct Selected {
  GalleryItem item;
  // Has no extension and at most 60 characters, which is up to 240 bytes of UTF-8.
  std::string stem;
};

// One entry's bytes, read when the archive is written: the file is opened then, without
// following links, and closed as soon as it is read, so no descriptor is held per entry.
struct EntrySource {
  fs::path gallery_dir;
  GalleryItem item;
  base::UniqueFd fd;
  // Keeps the last failure until libzip asks for it with ZIP_SOURCE_ERROR. It needs zip_error_init
  // before the first command and zip_error_fini before the state is deleted.
  zip_error_t error{};
};

zip_int64_t fail_with(EntrySource& source, int zip_code, int system_code) {
  zip_error_set(&source.error, zip_code, system_code);
  return -1;
}

// What the answer means depends on the command: a byte count for READ (0 at the end of the file),
// a bitmap for SUPPORTS, and -1 for a failure whose cause waits in `error`.
zip_int64_t entry_callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto& source = *static_cast<EntrySource*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN: {
      auto opened = open_media_file(source.gallery_dir, source.item);
      // open_media_file answers text alone, so the system code is taken from errno, with ELOOP
      // when that is 0.
      if (!opened) return fail_with(source, ZIP_ER_OPEN, errno ? errno : ELOOP);
      source.fd = std::move(*opened);
      return 0;
    }
    case ZIP_SOURCE_READ:
      for (;;) {
        const ssize_t got = ::read(source.fd.get(), data, length);
        if (got >= 0) return got;
        if (errno != EINTR) return fail_with(source, ZIP_ER_READ, errno);
      }
    case ZIP_SOURCE_CLOSE:
      source.fd.reset();
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = static_cast<zip_stat_t*>(data);
      // No field is marked valid, so libzip gets no size from here and finds the length by reading
      // to the end.
      zip_stat_init(stat);
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&source.error, data, length);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&source.error);
      // Last command of a source's life; `source` refers to nothing after this.
      delete &source;
      return 0;
    // Seek and tell are not listed, so libzip reads the source as a stream from front to back. The
    // -1 ends the argument list.
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      return fail_with(source, ZIP_ER_OPNOTSUPP, 0);
  }
}

// A folder only this user can enter, for one archive: the shared temporary folder is open to
// everybody, and an archive there could be read or replaced by another user.
std::expected<fs::path, std::string> private_folder(const fs::path& parent, const std::string& name) {
  const auto folder = parent / name;
  // mkdir fails with EEXIST when the name is taken, even by a link, so the folder answered is one
  // this call made. The parent must exist already.
  if (::mkdir(folder.c_str(), 0700) != 0) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  return folder;
}

// Names numbered "{stem}_{n}.{format}" after the first; skips numbers a different prompt
// already produced so that no two entries share a name.
class EntryNames {
 public:
  // The count is kept per stem and format, so "cat.png" and "cat.jpg" number apart. With stems
  // "cat_1", "cat", "cat" and format "png", the third call first tries "cat_1.png", finds it used
  // and answers "cat_2.png".
  std::string next(const std::string& stem, const std::string& format) {
    const std::string base = stem + "." + format;
    auto& count = counts_[base];
    std::string name = count == 0 ? base : stem + "_" + std::to_string(count) + "." + format;
    ++count;
    while (used_.contains(name)) name = stem + "_" + std::to_string(count++) + "." + format;
    used_.insert(name);
    return name;
  }

 private:
  std::map<std::string, std::size_t> counts_;
  std::set<std::string> used_;
};

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

}  // namespace

// A separator is only remembered when met and written before the next kept character, which is why
// none lands at either end: " a, cat! " becomes "a_cat". Text with nothing to keep gives an empty
// string.
std::string sanitize_stem(std::string_view text, std::size_t max_chars) {
  std::string replaced;
  bool pending_separator = false;
  std::int32_t offset = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (offset < length) {
    UChar32 c;
    const auto start = offset;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), offset, length, c);
    // U8_NEXT sets `c` negative for malformed UTF-8, so bad bytes act as a separator and the
    // result stays valid.
    if (c >= 0 && (c == '-' || alphanumeric(c))) {
      if (pending_separator && !replaced.empty()) replaced += '_';
      pending_separator = false;
      replaced.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
    } else {
      pending_separator = true;
    }
  }
  // Cut at `max_chars` characters.
  std::size_t chars = 0;
  // Counts code points and moves by whole sequences, so the cut never splits a character. It comes
  // after the separators are placed and may end on one: "a cat" cut at 2 is "a_".
  std::int32_t cut = 0;
  const auto total = static_cast<std::int32_t>(replaced.size());
  while (cut < total && chars < max_chars) {
    U8_FWD_1(reinterpret_cast<const std::uint8_t*>(replaced.data()), cut, total);
    ++chars;
  }
  replaced.resize(static_cast<std::size_t>(cut));
  return replaced;
}

// Empty `ids` selects the whole gallery; repeated ids count once and unknown ones are ignored.
// Entries follow the index order, not that of `ids`.
std::expected<std::string, std::string> zip_gallery_export(const shell::AppHandle& app,
                                                           const std::vector<std::string>& ids) {
  const auto items = load_index(app);
  const auto folder = dir(app);
  if (!folder) return std::unexpected(folder.error());
  const std::set<std::string, std::less<>> wanted(ids.begin(), ids.end());
  std::vector<Selected> selected;
  for (const auto& item : items) {
    if (!wanted.empty() && !wanted.contains(item.id)) continue;
    if (!media_file(*folder, item)) continue;
    selected.push_back({item, sanitize_stem(item.prompt, 60)});
  }
  if (selected.empty()) return std::unexpected(std::string("No items to export"));

  fs::path temp = "/tmp";
  if (auto tmpdir = base::utf8_env("TMPDIR")) temp = *tmpdir;
  const std::string name = "gallery_export_" + new_id();
  auto private_dir = private_folder(temp, name);
  if (!private_dir) return std::unexpected("Failed to create zip: " + private_dir.error());
  const auto path = *private_dir / (name + ".zip");
  // Use this for every failure from here on: it removes the folder with whatever the archive has
  // left in it.
  const auto fail = [&](std::string text) -> std::expected<std::string, std::string> {
    std::error_code ignored;
    fs::remove_all(*private_dir, ignored);
    return std::unexpected(std::move(text));
  };
  // Created owner-only; libzip keeps the mode of the file it replaces.
  if (auto written = base::write_file_no_follow(path, kEmptyArchive, 0600); !written)
    return fail("Failed to create zip: " + std::error_code(written.error(), std::generic_category()).message());

  int open_error = 0;
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open(path.c_str(), ZIP_TRUNCATE, &open_error));
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, open_error);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return fail("Failed to create zip: " + text);
  }
  EntryNames names;
  std::size_t entries = 0;
  // The probe's descriptor closes at once. A file that disappears between here and zip_close fails
  // the whole export instead of being skipped.
  for (const auto& chosen : selected) {
    // An unreadable file, a link or anything but a regular file is skipped.
    if (!open_media_file(*folder, chosen.item)) continue;
    auto* state = new EntrySource{*folder, chosen.item, {}, {}};
    zip_error_init(&state->error);
    zip_source_t* source = zip_source_function(archive.get(), entry_callback, state);
    // Without a source libzip will never send ZIP_SOURCE_FREE, so the state is released by hand.
    if (!source) {
      zip_error_fini(&state->error);
      delete state;
      return fail(std::string("Zip write error: ") + zip_strerror(archive.get()));
    }
    // Named only after the probe, so skipped files use up no numbers.
    const std::string entry = names.next(chosen.stem, chosen.item.format);
    const zip_int64_t index = zip_file_add(archive.get(), entry.c_str(), source, ZIP_FL_ENC_UTF_8);
    // The archive owns the source only once the add succeeds. Until then zip_source_free must
    // release it, which also deletes `state` through the callback; after that, freeing it here
    // would be a double free.
    if (index < 0) {
      zip_source_free(source);
      return fail(std::string("Zip entry error: ") + zip_strerror(archive.get()));
    }
    const auto at = static_cast<zip_uint64_t>(index);
    // The upper 16 bits of the attributes carry the Unix mode, here a regular file with 0644.
    if (zip_set_file_compression(archive.get(), at, ZIP_CM_DEFLATE, 6) != 0 ||
        zip_file_set_dostime(archive.get(), at, kDosTime, kDosDate, 0) != 0 ||
        zip_file_set_external_attributes(archive.get(), at, 0, ZIP_OPSYS_UNIX, (0100644u) << 16) != 0) {
      return fail(std::string("Zip entry error: ") + zip_strerror(archive.get()));
    }
    ++entries;
  }
  // zip_close deletes the file of an archive without entries, so it is not called then; the handle
  // is discarded, which leaves the file on disk untouched.
  if (entries > 0) {
    // Success frees the handle, hence the release below; after a failure it is still valid for
    // zip_strerror and for ZipCloser.
    if (zip_close(archive.get()) != 0) return fail(std::string("Zip finish error: ") + zip_strerror(archive.get()));
    archive.release();
  }
  // With no entries the empty archive written above stands.
  return path.string();
}

}  // namespace kestrune::commands::gallery
