#pragma once
// The openers of the store. Each returns a fully opened Database (both clients connected,
// namespace and database selected, every schema step run) or an error text; a failed open
// leaves no client open.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "db/config.h"
#include "db/database.h"

namespace kestrune::db {

inline constexpr const char* kDefaultNamespace = "kestrune";
inline constexpr const char* kRegistryFile = "kestrune.db";
inline constexpr const char* kMemoryFile = "kestrune_memory.db";

// The two RocksDB stores kestrune.db and kestrune_memory.db in `data_dir`, opened once.
std::expected<Database, std::string> db_open_embedded(const std::filesystem::path& data_dir);

// Two fresh in-memory stores; path ":memory:".
std::expected<Database, std::string> db_connect_memory();

// An external server: thirteen steps, each given 10 s; path "external:" + the address.
std::expected<Database, std::string> db_connect_external(const std::string& address, const std::string& ns,
                                                         const ExternalAuth& auth);

// Signs `client` in as `auth` says: nothing, a token, or a root user falling back to a user
// of `ns`. No time-out of its own.
std::expected<void, std::string> db_external_sign_in(surreal::Client& client, const ExternalAuth& auth,
                                                     const std::string& ns);

}  // namespace kestrune::db
