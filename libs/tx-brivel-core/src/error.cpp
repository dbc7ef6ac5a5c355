/*
 * Turns an error value into the one line of text that logs and callers show. The kind picks the
 * wording, and it also decides what the two numbers and the detail text mean, so a number has no
 * meaning apart from its kind. The size limit is printed from the frame constant, which keeps the
 * message in step with the check.
 */
#include "tx_brivel_core/error.h"

#include <cstdio>

#include "tx_brivel_core/frame.h"

namespace tx_brivel_core {

std::string BrivelError::display() const {
  const auto n = [](std::uint64_t value) { return std::to_string(value); };
  switch (kind_) {
    case ErrorKind::InvalidMagic: return "invalid magic bytes";
    case ErrorKind::PayloadTooLarge:
      return "payload too large: " + n(first_) + " bytes (max " + n(kMaxPayloadLen) + ")";
    // The first number is the size needed and the second the size at hand, in the order
    // Frame::decode_header passes them.
    case ErrorKind::BufferTooSmall: return "buffer too small: need " + n(first_) + ", have " + n(second_);
    case ErrorKind::UnknownMessageType: {
      // Two digits and the terminating NUL. The mask keeps the value within two digits: code 0x7f
      // prints as 0x7f, code 5 as 0x05.
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(first_ & 0xff));
      return std::string("unknown message type: 0x") + hex;
    }
    case ErrorKind::EncryptionFailed: return "encryption failed";
    case ErrorKind::DecryptionFailed: return "decryption failed: authentication error";
    case ErrorKind::InvalidPublicKey: return "invalid public key";
    case ErrorKind::KeyExchangeIncomplete: return "key exchange not completed";
    case ErrorKind::InvalidCodeFormat: return "invalid brivel code format: " + detail_;
    case ErrorKind::UnknownCodeWord: return "unknown word in code: " + detail_;
    case ErrorKind::NotConnected: return "not connected";
    case ErrorKind::ConnectionClosed: return "connection closed";
    case ErrorKind::ConnectionTimeout: return "connection timeout";
    case ErrorKind::HolePunchFailed: return "hole punch failed after " + n(first_) + " attempts";
    case ErrorKind::StunServersFailed: return "all STUN servers failed";
    case ErrorKind::InvalidStunResponse: return "invalid STUN response";
    case ErrorKind::InvalidState:
      return "invalid session state: expected " + std::string(expected_) + ", got " + detail_;
    case ErrorKind::DeviceNotPaired: return "device not paired";
    case ErrorKind::PairingRejected: return "pairing rejected";
    case ErrorKind::MaxReconnectAttempts: return "max reconnect attempts reached";
    case ErrorKind::Io: return "io error: " + detail_;
    case ErrorKind::WebSocket: return "websocket error: " + detail_;
    case ErrorKind::Json: return "json error: " + detail_;
  }
  // Reached only by a value outside the listed kinds; the switch has no default, so a compiler can
  // warn when a new kind lacks its text.
  return {};
}

}  // namespace tx_brivel_core
