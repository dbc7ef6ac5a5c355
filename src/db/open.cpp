#include "db/open.h"

#include <future>

#include "base/logger.h"
#include "db/schema.h"
#include "db/surreal/masked_address.h"

namespace kestrune::db {
namespace {

std::shared_ptr<spdlog::logger> db_log() { return base::logger_for("kestrune_lib::db"); }
std::shared_ptr<spdlog::logger> lib_log() { return base::logger_for("kestrune_lib"); }

std::expected<std::shared_ptr<surreal::Client>, std::string> open_client(const std::string& address,
                                                                           const std::string& database) {
  auto client = surreal::Client::connect(address);
  if (!client) return std::unexpected(client.error().message);
  if (auto used = (*client)->use(kDefaultNamespace, database); !used) {
    (*client)->close();
    return std::unexpected(used.error().message);
  }
  return *client;
}

// One client of a store pair on its database with its schema; closes it on failure.
std::expected<std::shared_ptr<surreal::Client>, std::string> open_with_schema(const std::string& address,
                                                                                const std::string& database,
                                                                                SchemaResult (*define)(surreal::Client&)) {
  auto client = open_client(address, database);
  if (!client) return client;
  if (auto defined = define(**client); !defined) {
    (*client)->close();
    return std::unexpected(defined.error());
  }
  // A restarted host opens an in-memory store empty again; a file store keeps its schema.
  if (address.starts_with("mem:")) (*client)->on_restarted(define);
  return client;
}

// Opens both clients of a store pair with their schema, side by side; the registry's error
// comes first. Closes what it opened on failure.
std::expected<Database, std::string> open_pair(const std::string& registry_address, const std::string& memory_address,
                                               std::string path) {
  auto memory_opening = std::async(std::launch::async, [&memory_address] {
    return open_with_schema(memory_address, "memory", define_memory_database);
  });
  auto registry = open_with_schema(registry_address, "registry", define_registry_schema);
  auto memory = memory_opening.get();
  if (!registry || !memory) {
    if (registry) (*registry)->close();
    if (memory) (*memory)->close();
    return std::unexpected(!registry ? registry.error() : memory.error());
  }
  return Database(std::move(path), *registry, *memory);
}

}  // namespace

std::expected<Database, std::string> db_open_embedded(const std::filesystem::path& data_dir) {
  const auto registry_path = data_dir / kRegistryFile;
  const auto memory_path = data_dir / kMemoryFile;
  if (registry_path.has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(registry_path.parent_path(), error);
    if (error) return std::unexpected(error.message());
  }
  auto database = open_pair("rocksdb:" + registry_path.string(), "rocksdb:" + memory_path.string(),
                            registry_path.string());
  if (database) db_log()->info("SurrealDB connected at {}", registry_path.string());
  return database;
}

std::expected<Database, std::string> db_connect_memory() {
  auto database = open_pair("mem://", "mem://", ":memory:");
  if (database) db_log()->info("SurrealDB connected (in-memory fallback)");
  return database;
}

std::expected<Database, std::string> Database::try_init(const DbConfig& config, const std::filesystem::path& data_dir) {
  if (config.mode == DbMode::external && config.external_url) {
    const std::string ns = config.external_namespace.value_or(kDefaultNamespace);
    auto external = db_connect_external(*config.external_url, ns, config.external_auth);
    if (external) {
      lib_log()->info("SurrealDB connected externally to {}", surreal::masked_address(*config.external_url));
      return external;
    }
    lib_log()->error("External DB connection failed: {}, falling back to embedded", external.error());
  }

  auto embedded = db_open_embedded(data_dir);
  if (embedded) {
    lib_log()->info("SurrealDB initialized successfully");
    return embedded;
  }
  const std::string e1 = embedded.error();
  lib_log()->error("SurrealDB RocksDB init failed (DB may be locked by another instance): {}", e1);
  lib_log()->warn("Falling back to in-memory SurrealDB \xE2\x80\x94 code graph data will not persist this session");

  auto first = db_connect_memory();
  if (first) return first;
  const std::string e2 = first.error();
  lib_log()->error("SurrealDB in-memory fallback also failed: {}", e2);
  lib_log()->error(
      "App will run with degraded functionality \xE2\x80\x94 code graph, embeddings, and memory features unavailable");

  auto second = db_connect_memory();
  if (second) return second;
  const std::string e3 = second.error();
  lib_log()->error("Final memory DB attempt failed: {}", e3);
  return std::unexpected("SurrealDB completely unavailable after 3 attempts: RocksDB=" + e1 + ", Mem1=" + e2 +
                         ", Mem2=" + e3);
}

}  // namespace kestrune::db
