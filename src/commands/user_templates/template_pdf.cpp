/*
 * Gets templates out of PDF files and makes PDF cards from stored templates. Extraction resolves
 * the path, reads the whole file and leaves the search to find_template_payload. Export loads the
 * template, builds its JSON card, looks up the generator, writes the card to a private temporary
 * file and runs the generator on it. These steps run in that order so that a missing template,
 * unwritable text or missing generator ends the export before anything is put on disk.
 */
#include "commands/user_templates/template_pdf.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/os_errors.h"
#include "base/unique_fd.h"
#include "base/utf8.h"
#include "commands/user_templates/template_commands.h"
#include "commands/user_templates/template_files.h"
#include "commands/user_templates/template_pdf_scan.h"
#include "platform/paths.h"
#include "process/child_process.h"

namespace kestrune::commands::user_templates {
namespace {

constexpr std::chrono::seconds kWhichTimeout{10};

// An id goes into the card's file name only when it cannot change the folder.
std::string file_name_safe(const std::string& id) {
  // Other characters are dropped, not replaced: "../a b" becomes "ab". An empty result is fine, as
  // mkstemps still makes the file name unique.
  std::string out;
  for (const char c : id)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')
      out.push_back(c);
  return out;
}

// A folder only this user can enter, and in it the card file, both removed on destruction.
class PrivateCardFile {
 public:
  // Each member is set as soon as its folder or file exists, so the destructor also cleans up when
  // a later step fails. Meant to be called once per object, as a second call would overwrite the
  // names still to be removed.
  std::expected<std::string, std::string> write(const std::string& id, std::string_view text) {
    std::string folder_template = (platform::temp_dir() / "krn_tpl_XXXXXX").string();
    if (::mkdtemp(folder_template.data()) == nullptr) return std::unexpected(base::os_error_numbered(errno));
    folder_ = folder_template;
    std::string file_template = folder_ + "/tpl_export_" + file_name_safe(id) + "_XXXXXX.json";
    // 5 is the length of ".json": mkstemps expects the six X's directly before a suffix of that
    // length and replaces them in the string itself.
    base::UniqueFd fd(::mkstemps(file_template.data(), 5));
    if (!fd) return std::unexpected(base::os_error_numbered(errno));
    file_ = file_template;
    // A single write may take fewer bytes than asked, so the loop goes on from what has been
    // written; an interrupted call is simply repeated.
    for (std::size_t written = 0; written < text.size();) {
      const ssize_t n = ::write(fd.get(), text.data() + written, text.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(base::os_error_numbered(errno));
      written += static_cast<std::size_t>(n);
    }
    return file_;
  }
  // The file goes first because rmdir removes only an empty folder. An empty name means that step
  // was never reached.
  ~PrivateCardFile() {
    if (!file_.empty()) ::unlink(file_.c_str());
    if (!folder_.empty()) ::rmdir(folder_.c_str());
  }

 private:
  std::string folder_, file_;
};

}  // namespace

std::expected<std::string, std::string> extract_template_from_pdf(const std::string& pdf_path) {
  auto resolved = resolve_readable_file(pdf_path);
  if (!resolved) return std::unexpected("Failed to read PDF: " + resolved.error());
  // Read rather than mapped: another program may shorten the file while it is scanned, and a
  // mapping's pages past the new end fault (SIGBUS) where a read just ends early.
  auto bytes = read_file_bytes(*resolved);
  if (!bytes) return std::unexpected("Failed to read PDF: " + base::os_error_numbered(bytes.error()));
  return find_template_payload(*bytes);
}

nlohmann::json template_card(const UserTemplate& t, const std::optional<std::string>& example_image_base64) {
  nlohmann::json content = {{"author", t.author}, {"description", t.description}, {"name", t.name},
                            {"prefix", t.prefix}, {"suffix", t.suffix},           {"tags", t.tags}};
  // Without an example prompt the key is left out altogether instead of being written as null; the
  // image below is handled the same way.
  if (t.example_prompt) content["example_prompt"] = *t.example_prompt;
  nlohmann::json card = {{"created_at", t.created_at},
                         {"format", kExportFormat},
                         {"primary_color", "#00BCD4"},
                         {"secondary_color", "#1a1a2e"},
                         {"template", std::move(content)}};
  if (example_image_base64) card["example_image_base64"] = *example_image_base64;
  return card;
}

std::optional<std::string> find_pdf_generator() {
  // A variable that is empty or names nothing on disk is not an error: the search simply moves on
  // to `which`.
  if (auto configured = base::utf8_env("FOLIUM_BIN")) {
    struct stat info {};
    if (!configured->empty() && ::stat(configured->c_str(), &info) == 0) return configured;
  }
  const std::vector<std::string> args = {"pdf-gen"};
  process::RunOptions options;
  options.timeout = kWhichTimeout;
  auto which = process::run("which", args, options);
  if (!which || !which->succeeded()) return std::nullopt;
  // Trimming removes the newline that `which` prints after the path. The trimmed text is copied
  // into a string at once, before the temporary it came from is gone.
  auto path = std::string(base::trim_whitespace(base::to_utf8_lossy(which->out.bytes)));
  if (path.empty()) return std::nullopt;
  return path;
}

PdfGeneratorStatus pdf_generator_status() {
  // Exactly one of path and message is filled, matching `available`.
  if (auto path = find_pdf_generator()) return {true, std::move(*path), ""};
  return {false, "", std::string(kInstallPdfGenerator)};
}

std::expected<std::string, std::string> export_template_pdf(const std::filesystem::path& dir,
                                                            const ExportTemplatePdfArgs& args,
                                                            std::chrono::milliseconds timeout) {
  auto found = get_template(dir, args.id);
  if (!found) return std::unexpected(found.error());
  std::string card_text;
  try {
    card_text = template_card(*found, args.example_image_base64).dump(2);
  } catch (const nlohmann::json::exception&) {
    // Writing JSON fails only on a text that is not UTF-8.
    return std::unexpected(std::string("JSON error: text contains invalid UTF-8 characters"));
  }
  auto generator = find_pdf_generator();
  if (!generator) return std::unexpected(std::string(kNoPdfGenerator));

  // Declared here so that it lives until the function returns: the card stays on disk while the
  // generator runs and is removed on success and on each error below.
  PrivateCardFile card;
  auto card_path = card.write(found->id, card_text);
  if (!card_path) return std::unexpected("Failed to write temp JSON: " + card_path.error());
  const std::vector<std::string> generator_args = {"--template-card", *card_path,
                                                   resolve_output_path(args.output_path).string()};
  process::RunOptions options;
  options.timeout = timeout;
  auto run = process::run(*generator, generator_args, options);
  if (!run) return std::unexpected("Failed to run folium: " + run.error());
  // Checked before the general failure so that the message can name the limit. The default two
  // minutes reads "120 seconds"; a part of a second is cut off, so 1500 ms reads "1 seconds".
  if (run->ending == process::Ending::TimedOut) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
    return std::unexpected("Failed to run folium: no answer within " + std::to_string(seconds) + " seconds");
  }
  if (!run->succeeded()) {
    // The generator's own error output is the preferred explanation; the description of how the
    // process ended stands in when it printed none.
    auto error_output = base::to_utf8_lossy(run->err.bytes);
    return std::unexpected("folium failed: " + (error_output.empty() ? run->describe() : error_output));
  }
  return args.output_path;
}

}  // namespace kestrune::commands::user_templates
