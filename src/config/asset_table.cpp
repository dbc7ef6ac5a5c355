/*
 * Finds a page file in the sorted entries by binary search and unpacks its Brotli stream into a
 * fresh string, and gathers the script hashes for a path the same way. Both look-ups rely on the
 * byte order of the spans given to the constructor. The returned hashes are copies whose text
 * still points at the table's characters, so those must outlive the result.
 */
#include "config/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace kestrune::config {

std::optional<std::string> brotli_decode(std::span<const std::uint8_t> stream,
                                         std::size_t size_hint) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  std::string out;
  // The floor of 64 keeps the doubling below effective: a hint of 0 gives 64, 128, 256 and so on,
  // while a size of 0 would stay 0 and the loop would never end.
  out.resize(std::max<std::size_t>(size_hint, 64));
  const std::uint8_t* next_in = stream.data();
  std::size_t available_in = stream.size();
  std::size_t total = 0;
  while (true) {
    // Worked out anew on each pass, because resize() may move the buffer.
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data()) + total;
    std::size_t available_out = out.size() - total;
    BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    total = out.size() - available_out;
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return std::nullopt;  // bytes after the end of the stream
        out.resize(total);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        out.resize(out.size() * 2);
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the stream is cut short
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

std::optional<std::string> EmbeddedAssetTable::lookup_asset(std::string_view path) const {
  auto found = std::ranges::lower_bound(assets_, path, {}, &AssetEntry::path);
  // The search yields the first path not less than the one asked for, so "/index.htm" can land on
  // "/index.html"; only equality makes it a hit.
  if (found == assets_.end() || found->path != path) return std::nullopt;
  return brotli_decode(found->stored, found->decoded_size);
}

std::vector<PolicyHash> EmbeddedAssetTable::script_hashes_for(std::string_view path) const {
  std::vector<PolicyHash> hashes(global_hashes_.begin(), global_hashes_.end());
  auto page = std::ranges::lower_bound(pages_, path, {}, &PageHashes::path);
  if (page != pages_.end() && page->path == path) {
    hashes.insert(hashes.end(), page->hashes.begin(), page->hashes.end());
  }
  return hashes;
}

}  // namespace kestrune::config
