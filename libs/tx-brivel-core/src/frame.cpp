/*
 * Writes and reads the header in front of each relay frame: the magic "BRVL", one type byte and a
 * big-endian 32-bit payload length. Decoding looks at the header alone, so the caller must still
 * check that the payload has arrived in full. The Hello payload and the mapping from a message to
 * its type byte are built here too.
 */
#include "tx_brivel_core/frame.h"

#include <algorithm>
#include <cstring>

#include "tx_brivel_core/messages.h"

namespace tx_brivel_core {

// A code missing from this list makes decode_header refuse the frame, so a new message type has to
// be added here as well.
bool is_known_message_type(std::uint8_t code) {
  switch (code) {
    case 0x01: case 0x02: case 0x10: case 0x11: case 0x12: case 0x20: case 0x21: case 0x22: case 0x30:
    case 0x31: case 0x32: case 0x33: case 0x40: case 0x41: case 0x42: case 0x43: case 0x44: case 0x45:
    case 0x46: case 0x47: case 0x48: case 0x49:
      return true;
    default: return false;
  }
}

std::string Frame::encode(MessageType type, std::string_view payload) {
  std::string out(kFrameHeaderLen + payload.size(), '\0');
  const auto n = static_cast<std::uint32_t>(payload.size());
  out[0] = 'B';
  out[1] = 'R';
  // The length goes out highest byte first: a payload of 300 bytes is 0x0000012C and is written as
  // 00 00 01 2C.
  out[2] = 'V';
  out[3] = 'L';
  out[4] = static_cast<char>(type);
  out[5] = static_cast<char>(n >> 24);
  out[6] = static_cast<char>(n >> 16);
  out[7] = static_cast<char>(n >> 8);
  out[8] = static_cast<char>(n);
  if (!payload.empty()) std::memcpy(out.data() + kFrameHeaderLen, payload.data(), payload.size());
  return out;
}

Result<FrameHeader> Frame::decode_header(std::string_view bytes) {
  // Comes first because the reads below index into the header without further tests.
  if (bytes.size() < kFrameHeaderLen) return std::unexpected(BrivelError::buffer_too_small(kFrameHeaderLen, bytes.size()));
  if (bytes.substr(0, 4) != "BRVL") return std::unexpected(BrivelError::invalid_magic());
  const auto code = static_cast<std::uint8_t>(bytes[4]);
  if (!is_known_message_type(code)) return std::unexpected(BrivelError::unknown_message_type(code));
  // The inner cast to an unsigned byte matters where char is signed: 0x80 would otherwise widen to
  // 0xFFFFFF80 and spoil the other length bytes.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])); };
  const std::uint32_t length = byte(5) << 24 | byte(6) << 16 | byte(7) << 8 | byte(8);
  if (length > kMaxPayloadLen) return std::unexpected(BrivelError::payload_too_large(length));
  return FrameHeader{static_cast<MessageType>(code), length};
}

// Version in bytes 0 and 1, high byte first, the tag in 2 to 17 and the public key in 18 to 49, so
// kHelloLen must cover 50 bytes.
std::string encode_hello(const Bytes32& public_key, const Bytes16& discovery_tag, std::uint16_t version) {
  std::string out(kHelloLen, '\0');
  out[0] = static_cast<char>(version >> 8);
  out[1] = static_cast<char>(version);
  std::memcpy(out.data() + 2, discovery_tag.data(), discovery_tag.size());
  std::memcpy(out.data() + 18, public_key.data(), public_key.size());
  return out;
}

// The same device id gives the same tag each time, while the id cannot be worked out from it. The
// first 16 of the 32 derived bytes are kept.
Bytes16 discovery_tag(const Bytes16& device_id) {
  const auto full =
      blake3_derive_key(kDiscoveryLabel, {reinterpret_cast<const char*>(device_id.data()), device_id.size()});
  Bytes16 tag{};
  std::copy_n(full.begin(), tag.size(), tag.begin());
  return tag;
}

MessageType message_type_for(const AgentMessage& message) {
  // Indexed by the alternative the message holds, so the order here must follow the order of its
  // alternatives, as must kTags in message_tag.
  static constexpr MessageType kTypes[] = {
      MessageType::Task,          MessageType::Event,        MessageType::Result,
      MessageType::PermissionRequest, MessageType::PermissionResponse, MessageType::StatusQuery,
      MessageType::StatusReport,  MessageType::VoiceChunk,   MessageType::ToolProxyRequest,
      MessageType::ToolProxyResponse,
  };
  return kTypes[message.index()];
}

}  // namespace tx_brivel_core
