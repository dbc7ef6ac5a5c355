#pragma once
// The page's files, built into the program: each entry one Brotli stream, keyed by its exact
// path ("/index.html", "/assets/index-1a2B3c4D.js"), with the script hashes that the content
// security policy admits. Read-only constant data: any number of threads may read at once.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::config {

struct AssetEntry {
  std::string_view path;
  std::span<const std::uint8_t> stored;  // the Brotli stream
  std::size_t decoded_size = 0;           // what the stream decodes to; a hint for the buffer
};

// One source of the policy: "'sha256-" + Base64(SHA-256 of the script) + "'".
struct PolicyHash {
  enum class Kind : std::uint8_t { Script = 0 };
  Kind kind = Kind::Script;
  std::string_view text;
};

struct PageHashes {
  std::string_view path;
  std::span<const PolicyHash> hashes;
};

class EmbeddedAssetTable {
 public:
  // `assets` and `pages` sorted by path in byte order.
  EmbeddedAssetTable(std::span<const AssetEntry> assets, std::span<const PolicyHash> global_hashes,
                     std::span<const PageHashes> pages)
      : assets_(assets), global_hashes_(global_hashes), pages_(pages) {}

  // A hook for the shell's start; the table needs nothing.
  void start_hook() const {}

  // The decoded bytes of the entry stored under exactly `path`; nothing when no entry has
  // that path or its stream does not decode. Decodes afresh on every call.
  std::optional<std::string> lookup_asset(std::string_view path) const;

  // Every entry once, in index order, with its stored (compressed) bytes.
  std::span<const AssetEntry> list_assets() const { return assets_; }

  // The global hashes, then the page's own when `path` is an HTML entry with inline scripts.
  std::vector<PolicyHash> script_hashes_for(std::string_view path) const;

 private:
  std::span<const AssetEntry> assets_;
  std::span<const PolicyHash> global_hashes_;
  std::span<const PageHashes> pages_;
};

// Decodes one complete Brotli stream; nothing when it is damaged, cut short or followed by
// other bytes.
std::optional<std::string> brotli_decode(std::span<const std::uint8_t> stream,
                                         std::size_t size_hint);

// The table made from the page's build output when the program was built.
const EmbeddedAssetTable& embedded_asset_table();

}  // namespace kestrune::config
