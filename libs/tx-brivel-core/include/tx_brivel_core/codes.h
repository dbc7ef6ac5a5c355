#pragma once
// The pairing record a device shows as a QR code: version, device id and public key in padded
// standard base64, its relay endpoint and its display name.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "records/records.h"
#include "tx_brivel_core/crypto.h"
#include "tx_brivel_core/error.h"

namespace tx_brivel_core {

struct QrPairingData {
  std::uint8_t v = 1;
  std::string did;
  std::string pk;
  std::string relay;
  std::string name;

  static QrPairingData make(const Bytes16& device_id, const Bytes32& public_key, std::string relay, std::string name);
  std::string to_json() const;
  // The reader's error text (the caller wraps it as a Json error).
  static std::expected<QrPairingData, std::string> deserialize_json(std::string_view text);
  Result<Bytes16> decode_device_id() const;
  Result<Bytes32> decode_public_key() const;
  friend bool operator==(const QrPairingData&, const QrPairingData&) = default;
};
inline auto describe(kestrune::records::For<QrPairingData> r) {
  using R = QrPairingData;
  return r.record("QrPairingData", r.required("v", &R::v), r.required("did", &R::did), r.required("pk", &R::pk),
                  r.required("relay", &R::relay), r.required("name", &R::name));
}

// The record's JSON text as a QR code (level M, smallest version, 4-module quiet zone) in an SVG
// document at least 200 pixels wide; fails when the text is too long for any QR code.
std::expected<std::string, std::string> render_qr_svg(const QrPairingData& data);

}  // namespace tx_brivel_core
