/*
 * Checks, saves and applies the address that bulk uploads go to. An address given by the user and
 * one read back from disk pass through the same check, then go into the shared bulk upload
 * settings. When the user changes it, the file on disk is updated before the settings, so a failed
 * save or removal leaves the value in use as it was.
 */
#include "commands/vertex_rag/ingest_address.h"

#include <system_error>

#include "base/atomic_file.h"
#include "base/logger.h"
#include "base/no_follow_file.h"
#include "base/utf8.h"
#include "commands/vertex_rag/bulk_upload.h"
#include "net/web_address.h"

namespace kestrune::commands::vertex_rag {
namespace {

bool is_this_machine(std::string_view host) {
  return host == "localhost" || host == "::1" || host.starts_with("127.");
}

// Takes the current settings, changes one field and stores the whole value back, so the other
// upload settings are kept.
void apply(std::optional<std::string> address) {
  auto settings = bulk_upload_settings();
  settings.ingest_address = std::move(address);
  set_bulk_upload_settings(std::move(settings));
}

}  // namespace

std::expected<std::string, std::string> checked_ingest_address(std::string_view address) {
  auto parsed = net::parse_web_address(base::trim_whitespace(address));
  if (!parsed) return std::unexpected("Invalid ingestion service address: " + parsed.error());
  if (parsed->scheme != "https" && !is_this_machine(parsed->host)) {
    return std::unexpected(std::string("Invalid ingestion service address: use https (http only to this machine)"));
  }
  // The parser's href is kept rather than the typed text. One that ends in "/ingest//" comes out
  // ending in "/ingest".
  std::string href = parsed->href;
  while (!href.empty() && href.back() == '/') href.pop_back();
  return href;
}

void load_saved_ingest_address(const std::filesystem::path& data_dir) {
  auto text = base::read_file_no_follow(data_dir / kIngestAddressFile);
  if (!text) return;
  auto saved = records::from_text<IngestAddress>(*text);
  // The saved text is checked again because the file may have been edited by hand. A file that
  // does not parse passes its error on, so the one warning below serves both cases.
  auto address = saved ? checked_ingest_address(saved->address)
                       : std::expected<std::string, std::string>(std::unexpected(saved.error()));
  if (!address) {
    base::logger_for("kestrune_lib")->warn("Ignoring saved ingestion service address: {}", address.error());
    return;
  }
  apply(std::move(*address));
}

std::optional<std::string> rag_get_ingest_address() { return bulk_upload_settings().ingest_address; }

std::expected<void, std::string> rag_set_ingest_address(const IngestAddress& args, shell::AppHandle& app) {
  const auto data_dir = app.app_data_dir();
  if (!data_dir) return std::unexpected(std::string("Failed to get app data dir"));
  const auto path = *data_dir / kIngestAddressFile;
  if (base::trim_whitespace(args.address).empty()) {
    std::error_code error;
    // Removing a file that does not exist sets no error, so clearing an address that was never
    // saved succeeds.
    std::filesystem::remove(path, error);
    if (error) return std::unexpected("Failed to remove the saved address: " + error.message());
    apply(std::nullopt);
    return {};
  }
  auto address = checked_ingest_address(args.address);
  if (!address) return std::unexpected(address.error());
  std::error_code made;
  std::filesystem::create_directories(*data_dir, made);
  if (auto written = base::write_file_atomically(path, records::to_text(IngestAddress{*address})); !written) {
    return std::unexpected("Failed to save the address: " + written.error());
  }
  apply(std::move(*address));
  return {};
}

}  // namespace kestrune::commands::vertex_rag
