#pragma once
// The one error of the relay protocol: 23 kinds with fixed lowercase texts. Wrapped errors (I/O,
// the WebSocket client, the JSON reader) keep their own text after the kind's prefix.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tx_brivel_core {

enum class ErrorKind : std::uint8_t {
  InvalidMagic,
  PayloadTooLarge,
  BufferTooSmall,
  UnknownMessageType,
  EncryptionFailed,
  DecryptionFailed,
  InvalidPublicKey,
  KeyExchangeIncomplete,
  InvalidCodeFormat,
  UnknownCodeWord,
  NotConnected,
  ConnectionClosed,
  ConnectionTimeout,
  HolePunchFailed,
  StunServersFailed,
  InvalidStunResponse,
  InvalidState,
  DeviceNotPaired,
  PairingRejected,
  MaxReconnectAttempts,
  Io,
  WebSocket,
  Json,
};

class BrivelError {
 public:
  static BrivelError invalid_magic() { return BrivelError(ErrorKind::InvalidMagic); }
  static BrivelError payload_too_large(std::uint32_t length) {
    return BrivelError(ErrorKind::PayloadTooLarge, {}, length);
  }
  static BrivelError buffer_too_small(std::size_t need, std::size_t have) {
    return BrivelError(ErrorKind::BufferTooSmall, {}, need, have);
  }
  static BrivelError unknown_message_type(std::uint8_t type) {
    return BrivelError(ErrorKind::UnknownMessageType, {}, type);
  }
  static BrivelError encryption_failed() { return BrivelError(ErrorKind::EncryptionFailed); }
  static BrivelError decryption_failed() { return BrivelError(ErrorKind::DecryptionFailed); }
  static BrivelError invalid_public_key() { return BrivelError(ErrorKind::InvalidPublicKey); }
  static BrivelError key_exchange_incomplete() { return BrivelError(ErrorKind::KeyExchangeIncomplete); }
  static BrivelError invalid_code_format(std::string detail) {
    return BrivelError(ErrorKind::InvalidCodeFormat, std::move(detail));
  }
  static BrivelError unknown_code_word(std::string word) {
    return BrivelError(ErrorKind::UnknownCodeWord, std::move(word));
  }
  static BrivelError not_connected() { return BrivelError(ErrorKind::NotConnected); }
  static BrivelError connection_closed() { return BrivelError(ErrorKind::ConnectionClosed); }
  static BrivelError connection_timeout() { return BrivelError(ErrorKind::ConnectionTimeout); }
  static BrivelError hole_punch_failed(std::uint32_t attempts) {
    return BrivelError(ErrorKind::HolePunchFailed, {}, attempts);
  }
  static BrivelError stun_servers_failed() { return BrivelError(ErrorKind::StunServersFailed); }
  static BrivelError invalid_stun_response() { return BrivelError(ErrorKind::InvalidStunResponse); }
  // `expected` is a static description ("Connected or Transferring"), `got` a state's text name.
  static BrivelError invalid_state(std::string_view expected, std::string got) {
    BrivelError error(ErrorKind::InvalidState, std::move(got));
    error.expected_ = expected;
    return error;
  }
  static BrivelError device_not_paired() { return BrivelError(ErrorKind::DeviceNotPaired); }
  static BrivelError pairing_rejected() { return BrivelError(ErrorKind::PairingRejected); }
  static BrivelError max_reconnect_attempts() { return BrivelError(ErrorKind::MaxReconnectAttempts); }
  // The wrapped error's own text.
  static BrivelError io(std::string text) { return BrivelError(ErrorKind::Io, std::move(text)); }
  static BrivelError websocket(std::string text) { return BrivelError(ErrorKind::WebSocket, std::move(text)); }
  static BrivelError json(std::string text) { return BrivelError(ErrorKind::Json, std::move(text)); }

  ErrorKind kind() const { return kind_; }
  // The detail, word, state name or wrapped error's text; empty for the other kinds.
  const std::string& detail() const { return detail_; }
  std::string display() const;

  friend bool operator==(const BrivelError&, const BrivelError&) = default;

 private:
  explicit BrivelError(ErrorKind kind, std::string detail = {}, std::uint64_t first = 0, std::uint64_t second = 0)
      : kind_(kind), detail_(std::move(detail)), first_(first), second_(second) {}

  ErrorKind kind_;
  std::string detail_;
  std::string_view expected_;
  std::uint64_t first_ = 0;
  std::uint64_t second_ = 0;
};

template <class T>
using Result = std::expected<T, BrivelError>;

}  // namespace tx_brivel_core
