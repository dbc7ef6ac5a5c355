/*
 * Packs a device's id, public key, relay and name into pairing data, turns that into JSON and
 * draws the JSON as a QR code in SVG. The way back parses the text first and decodes the two
 * base64 fields only when a caller asks, so data that parsed well can still hold a malformed id or
 * key. Both decoders share one template that insists on the exact byte count.
 */
#include "tx_brivel_core/codes.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include <qrencode.h>

#include "base/base64.h"

namespace tx_brivel_core {
namespace {

// The two messages keep text that is not base64 apart from base64 of the wrong length. The size
// test has to precede the copy, which reads N bytes whatever was decoded: with N = 32 and 16
// decoded bytes it would run past the end.
template <std::size_t N>
Result<std::array<std::uint8_t, N>> decode_field(std::string_view text, const char* bad, const char* wrong_size) {
  auto bytes = kestrune::base::base64_decode(text);
  if (!bytes) return std::unexpected(BrivelError::invalid_code_format(bad));
  if (bytes->size() != N) return std::unexpected(BrivelError::invalid_code_format(wrong_size));
  std::array<std::uint8_t, N> out{};
  std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes->data()), N, out.begin());
  return out;
}

std::string_view chars(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

QrPairingData QrPairingData::make(const Bytes16& device_id, const Bytes32& public_key, std::string relay,
                                  std::string name) {
  QrPairingData data;
  data.v = 1;
  data.did = kestrune::base::base64_encode(chars(device_id));
  data.pk = kestrune::base::base64_encode(chars(public_key));
  data.relay = std::move(relay);
  data.name = std::move(name);
  return data;
}

std::string QrPairingData::to_json() const { return kestrune::records::to_text(*this); }

std::expected<QrPairingData, std::string> QrPairingData::deserialize_json(std::string_view text) {
  return kestrune::records::from_text<QrPairingData>(text);
}

Result<Bytes16> QrPairingData::decode_device_id() const {
  return decode_field<16>(did, "invalid base64 device id", "device id must be 16 bytes");
}

Result<Bytes32> QrPairingData::decode_public_key() const {
  return decode_field<32>(pk, "invalid base64 public key", "public key must be 32 bytes");
}

std::expected<std::string, std::string> render_qr_svg(const QrPairingData& data) {
  const auto text = data.to_json();
  // The encoder splits the text into numeric, alphanumeric and byte segments for the shortest
  // stream; version 0 asks for the smallest that fits. JSON text holds no NUL byte.
  std::unique_ptr<QRcode, void (*)(QRcode*)> code(QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1),
                                                  QRcode_free);
  if (!code) {
    if (errno == ERANGE) return std::unexpected(std::string("pairing data too long for a QR code"));
    return std::unexpected(std::string("QR encoding failed"));
  }
  const int modules = code->width;
  // Four light modules on each side make the quiet zone a scanner needs; the + 4 in the
  // coordinates below must match it.
  const int side = modules + 8;
  // Rounds up to whole pixels per module, so the image is at least 200 pixels wide: 21 modules
  // give side 29, size (200 + 28) / 29 = 7 and 203 pixels.
  const int size = std::max(1, (200 + side - 1) / side);
  const int pixels = side * size;
  const auto px = std::to_string(pixels);
  const auto s = std::to_string(size);
  std::string svg;
  svg.reserve(256 + static_cast<std::size_t>(modules) * modules * 12);
  svg += R"(<?xml version="1.0" standalone="yes"?>)";
  svg += R"(<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width=")" + px + R"(" height=")" + px +
         R"(" viewBox="0 0 )" + px + " " + px + R"(" shape-rendering="crispEdges">)";
  svg += R"(<rect x="0" y="0" width=")" + px + R"(" height=")" + px + R"(" fill="#fff"/>)";
  svg += R"(<path fill="#000" d=")";
  for (int row = 0; row < modules; ++row) {
    for (int col = 0; col < modules; ++col) {
      // The lowest bit of a libqrencode module tells dark from light; the higher bits describe its
      // role in the symbol.
      if (!(code->data[row * modules + col] & 1)) continue;
      const auto x = std::to_string((col + 4) * size);
      const auto y = std::to_string((row + 4) * size);
      // One closed square per dark module: move to its corner, go right and down by its size, then
      // back to the starting x and y.
      svg += "M" + x + " " + y + "h" + s + "v" + s + "H" + x + "V" + y;
    }
  }
  svg += R"("/></svg>)";
  return svg;
}

}  // namespace tx_brivel_core
