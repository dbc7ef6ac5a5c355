#include "commands/gallery/gallery_zip.h"

#include <fcntl.h>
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

#include "base/utf8.h"
#include "commands/gallery/gallery_store.h"
#include "platform/paths.h"

namespace kestrune::commands::gallery {
namespace fs = std::filesystem;

namespace {

bool alphanumeric(UChar32 c) {
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
}

// The smallest valid archive: an end-of-central-directory record with no entries.
constexpr std::string_view kEmptyArchive(
    "PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);

// 1980-01-01 00:00:00, the earliest DOS date.
constexpr zip_uint16_t kDosTime = 0;
constexpr zip_uint16_t kDosDate = (1 << 5) | 1;

struct Selected {
  fs::path file;
  std::string stem;
  std::string format;
};

// Names numbered "{stem}_{n}.{format}" after the first; skips numbers a different prompt
// already produced so that no two entries share a name.
class EntryNames {
 public:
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

std::string sanitize_stem(std::string_view text, std::size_t max_chars) {
  std::string replaced;
  bool pending_separator = false;
  std::int32_t offset = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (offset < length) {
    UChar32 c;
    const auto start = offset;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), offset, length, c);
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
  std::int32_t cut = 0;
  const auto total = static_cast<std::int32_t>(replaced.size());
  while (cut < total && chars < max_chars) {
    U8_FWD_1(reinterpret_cast<const std::uint8_t*>(replaced.data()), cut, total);
    ++chars;
  }
  replaced.resize(static_cast<std::size_t>(cut));
  return replaced;
}

std::expected<std::string, std::string> zip_gallery_export(const shell::AppHandle& app,
                                                           const std::vector<std::string>& ids) {
  const auto items = load_index(app);
  const auto folder = dir(app);
  if (!folder) return std::unexpected(folder.error());
  const std::set<std::string, std::less<>> wanted(ids.begin(), ids.end());
  std::vector<Selected> selected;
  for (const auto& item : items) {
    if (!wanted.empty() && !wanted.contains(item.id)) continue;
    auto file = media_file(*folder, item);
    if (!file) continue;
    selected.push_back({std::move(*file), sanitize_stem(item.prompt, 60), item.format});
  }
  if (selected.empty()) return std::unexpected(std::string("No items to export"));

  fs::path temp = "/tmp";
  if (auto tmpdir = base::utf8_env("TMPDIR")) temp = *tmpdir;
  const auto path = temp / ("gallery_export_" + new_id() + ".zip");
  const auto fail = [&](std::string text) -> std::expected<std::string, std::string> {
    std::error_code ignored;
    fs::remove(path, ignored);
    return std::unexpected(std::move(text));
  };
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected("Failed to create zip: " + std::error_code(errno, std::generic_category()).message());
    out << kEmptyArchive;
    out.close();
    if (!out) return fail("Failed to create zip: write failed");
  }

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
  for (const auto& item : selected) {
    // An unreadable file is skipped; libzip reads the file itself when the archive closes.
    if (!std::ifstream(item.file, std::ios::binary)) continue;
    std::error_code status_error;
    if (fs::status(item.file, status_error).type() != fs::file_type::regular) continue;
    zip_source_t* source = zip_source_file(archive.get(), item.file.c_str(), 0, -1);
    if (!source) return fail(std::string("Zip write error: ") + zip_strerror(archive.get()));
    const std::string name = names.next(item.stem, item.format);
    const zip_int64_t index = zip_file_add(archive.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      return fail(std::string("Zip entry error: ") + zip_strerror(archive.get()));
    }
    const auto at = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive.get(), at, ZIP_CM_DEFLATE, 6) != 0 ||
        zip_file_set_dostime(archive.get(), at, kDosTime, kDosDate, 0) != 0 ||
        zip_file_set_external_attributes(archive.get(), at, 0, ZIP_OPSYS_UNIX, (0100644u) << 16) != 0) {
      return fail(std::string("Zip entry error: ") + zip_strerror(archive.get()));
    }
    ++entries;
  }
  if (entries > 0) {
    if (zip_close(archive.get()) != 0) return fail(std::string("Zip finish error: ") + zip_strerror(archive.get()));
    archive.release();
  }
  // With no entries the empty archive written above stands.
  return path.string();
}

}  // namespace kestrune::commands::gallery
