#pragma once
// Relay frames: "BRVL", a type byte, a big-endian 32-bit payload length, the payload. One frame
// travels as one transport message. The Hello payload announces this device to the relay.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tx_brivel_core/crypto.h"
#include "tx_brivel_core/error.h"

namespace tx_brivel_core {

struct AgentMessage;

inline constexpr std::size_t kFrameHeaderLen = 9;
inline constexpr std::uint32_t kMaxPayloadLen = 67'108'864;
inline constexpr std::uint16_t kHelloVersion = 1;
inline constexpr std::size_t kHelloLen = 50;

enum class MessageType : std::uint8_t {
  Hello = 0x01,
  Reserved02 = 0x02,
  Reserved10 = 0x10,
  Reserved11 = 0x11,
  Reserved12 = 0x12,
  Reserved20 = 0x20,
  Reserved21 = 0x21,
  Reserved22 = 0x22,
  Reserved30 = 0x30,
  Reserved31 = 0x31,
  Ping = 0x32,
  Pong = 0x33,
  Task = 0x40,
  Event = 0x41,
  Result = 0x42,
  VoiceChunk = 0x43,
  StatusQuery = 0x44,
  StatusReport = 0x45,
  PermissionRequest = 0x46,
  PermissionResponse = 0x47,
  ToolProxyRequest = 0x48,
  ToolProxyResponse = 0x49,
};

// One of the 22 codes the decoder accepts.
bool is_known_message_type(std::uint8_t code);

struct FrameHeader {
  MessageType type{};
  std::uint32_t payload_len = 0;
};

struct Frame {
  MessageType type{};
  std::string payload;

  // 9 + n bytes in one allocation; the payload is not checked against the limit.
  static std::string encode(MessageType type, std::string_view payload);
  // Reads bytes 0 to 8 only; whether the payload is all there is the receiver's check.
  static Result<FrameHeader> decode_header(std::string_view bytes);
};

std::string encode_hello(const Bytes32& public_key, const Bytes16& discovery_tag, std::uint16_t version);
Bytes16 discovery_tag(const Bytes16& device_id);
MessageType message_type_for(const AgentMessage& message);

}  // namespace tx_brivel_core
