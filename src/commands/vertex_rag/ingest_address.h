#pragma once
// The ingestion service's address as the user sets it on the Corpora tab. It is saved in the
// application data folder and read at start; a saved address wins over the one the environment
// gives. Since the request carries a Google identity token, only https is taken, or http to this
// machine (a service run locally).

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "records/records.h"
#include "shell/app_handle.h"

namespace kestrune::commands::vertex_rag {

inline constexpr std::string_view kIngestAddressFile = "rag_ingest.json";

// The command's argument and the saved file's content alike.
struct IngestAddress {
  std::string address;
};
inline auto describe(records::For<IngestAddress> r) {
  return r.record("RagIngestAddress", r.required("address", &IngestAddress::address));
}

// The address with its trailing "/" removed, or the refusal text.
std::expected<std::string, std::string> checked_ingest_address(std::string_view address);

// Applies the address saved in `data_dir`, if any; a file that cannot be read or holds no valid
// address changes nothing.
void load_saved_ingest_address(const std::filesystem::path& data_dir);

// The address a bulk upload goes to now, none when none is set.
std::optional<std::string> rag_get_ingest_address();

// Saves and applies `address`; an empty (or blank) one removes the saved address and leaves
// bulk uploads without one.
std::expected<void, std::string> rag_set_ingest_address(const IngestAddress& args, shell::AppHandle& app);

}  // namespace kestrune::commands::vertex_rag
