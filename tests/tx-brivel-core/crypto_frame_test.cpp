// Known answers for X25519, XChaCha20-Poly1305 and BLAKE3, the sealed layout, the frame codec and
// the protocol errors' texts.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "tx_brivel_core/crypto.h"
#include "tx_brivel_core/frame.h"
#include "tx_brivel_core/messages.h"

namespace tx_brivel_core {
namespace {

// Holds the cryptography and the wire format to fixed outside answers: published vectors, the
// b3sum tool, and exact bytes and error texts. The crypto tests follow the order of use, from a
// secret to its public key, on to a session key agreed by both sides, and then to sealing and
// opening payloads. The frame tests build raw headers and compare how they decode, then check what
// the encoders write. This helper needs at least 2 * N hex digits and ignores any beyond them.
template <std::size_t N>
std::array<std::uint8_t, N> from_hex(std::string_view hex) {
  std::array<std::uint8_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i * 2, 2)), nullptr, 16));
  return out;
}
// Works for any length, unlike from_hex, and drops an odd last digit because the loop needs a full
// pair.
std::string bytes_of_hex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}
std::string chars(std::span<const std::uint8_t> bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// RFC 7748 section 6.1.
constexpr std::string_view kAliceSecret = "7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb";
constexpr std::string_view kAlicePublic = "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a";
constexpr std::string_view kBobSecret = "5dafade0eaed6963904de9d7bc9a6208e7f665b912b9747ce6c2049c571ebee6";
constexpr std::string_view kBobPublic = "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f";
// This is the raw X25519 output that both sides reach. Later tests reuse it simply as 32 bytes of
// hash input or key.
constexpr std::string_view kShared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";

// Has the b3sum command compute the derive-key hash, as a check independent of the library. The
// context is placed in single quotes for the shell, so it must not contain one. The temporary
// file's name differs only by process, so calls within one process must not overlap.
std::string b3sum_derive_key(std::string_view context, std::string_view material) {
  const auto path = std::filesystem::temp_directory_path() / ("b3-" + std::to_string(::getpid()));
  { std::ofstream(path, std::ios::binary) << material; }
  const std::string command = "b3sum --no-names --derive-key '" + std::string(context) + "' " + path.string();
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  // The default output is 32 bytes, so 64 hex digits and a newline fit in one read.
  char line[128] = {};
  std::string out = pipe && std::fgets(line, sizeof line, pipe.get()) ? std::string(line) : std::string();
  std::filesystem::remove(path);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  // If the tool is missing this is empty, and the comparison in the caller fails.
  return out;
}

TEST(BrivelCrypto, X25519KnownAnswers) {
  EXPECT_EQ(hex_encode(keypair_from_secret(from_hex<32>(kAliceSecret)).public_key), kAlicePublic);
  EXPECT_EQ(hex_encode(keypair_from_secret(from_hex<32>(kBobSecret)).public_key), kBobPublic);
  // The session key is BLAKE3 derive-key of the RFC's shared secret under the pairing label.
  const auto expected = blake3_derive_key(kSessionKeyLabel, bytes_of_hex(kShared));
  // Each side joins its own secret with the other's public key, and both must arrive at the same
  // session key.
  auto from_alice = derive_session_key(SecretKey(from_hex<32>(kAliceSecret)), from_hex<32>(kBobPublic));
  auto from_bob = derive_session_key(SecretKey(from_hex<32>(kBobSecret)), from_hex<32>(kAlicePublic));
  ASSERT_TRUE(from_alice && from_bob);
  EXPECT_EQ(from_alice->bytes(), expected);
  EXPECT_EQ(from_bob->bytes(), expected);
}

TEST(BrivelCrypto, ClampedBitsAndLowOrderKeys) {
  auto secret = from_hex<32>(kAliceSecret);
  auto other = secret;
  // X25519 clears the low three bits of byte 0 and the top bit of byte 31 and sets the bit below
  // that. Flipping just these five bits must therefore leave the public key unchanged: byte 0 goes
  // from 0x77 to 0x70, and both clamp to 0x70; byte 31 goes from 0x2a to 0xea, and both clamp to
  // 0x6a.
  other[0] ^= 0x07;
  other[31] ^= 0xC0;
  EXPECT_EQ(keypair_from_secret(secret).public_key, keypair_from_secret(other).public_key);
  // The secret is kept as drawn.
  EXPECT_EQ(keypair_from_secret(other).secret.bytes(), other);
  auto zero = derive_session_key(SecretKey(secret), Bytes32{});
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error().display(), "invalid public key");
  // The coordinate 1 is a point of low order. A clamped secret is a multiple of 8 and sends it to
  // zero, so the result would not depend on the secret at all and has to be refused.
  Bytes32 one{};
  one[0] = 1;
  EXPECT_FALSE(derive_session_key(SecretKey(secret), one));
}

TEST(BrivelCrypto, Blake3AgainstB3sum) {
  EXPECT_EQ(hex_encode(blake3_hash("")), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
  const std::string material = bytes_of_hex(kShared);
  EXPECT_EQ(hex_encode(blake3_derive_key(kSessionKeyLabel, material)), b3sum_derive_key(kSessionKeyLabel, material));
  // These are the same 16 bytes as the hex id given to discovery_tag below.
  const std::string id(16, '\x5a');
  EXPECT_EQ(hex_encode(blake3_derive_key(kDiscoveryLabel, id)), b3sum_derive_key(kDiscoveryLabel, id));
  // The tag is the first 16 bytes of the 32-byte derived key, hence the first 32 of its hex
  // digits.
  EXPECT_EQ(hex_encode(discovery_tag(from_hex<16>("5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a"))),
            b3sum_derive_key(kDiscoveryLabel, id).substr(0, 32));
}

TEST(BrivelCrypto, XChaChaKnownAnswerAndSealedLayout) {
  // The CFRG draft's key, nonce and text without associated data; ciphertext and tag from
  // @noble/ciphers.
  SessionKey key(from_hex<32>("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f"));
  const std::string nonce = bytes_of_hex("404142434445464748494a4b4c4d4e4f5051525354555657");
  // A sealed payload is the 24-byte nonce, the ciphertext and the 16-byte tag in one string, so
  // decrypt_payload needs nothing but the key beside it.
  const std::string sealed =
      nonce + bytes_of_hex(
                  "bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb731c7f1b0b4aa6440bf3a82f4eda7e39ae64"
                  "c6708c54c216cb96b72e1213b4522f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f76b2383565d3fff921f966"
                  "4c97637da9768812f615c68b13b52ef7e62efbf45089db18f9c8a3f0e41e5f");
  auto plain = decrypt_payload(key, sealed);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain,
            "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen "
            "would be it.");

  auto empty = encrypt_payload(key, "");
  ASSERT_TRUE(empty);
  // An empty text still costs 24 bytes of nonce and 16 of tag. The five letters of "hello" make it
  // 45, so no padding is added.
  EXPECT_EQ(empty->size(), 40u);
  EXPECT_EQ(decrypt_payload(key, *empty).value(), "");
  auto first = encrypt_payload(key, "hello");
  auto second = encrypt_payload(key, "hello");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size(), 45u);
  // Equal texts must seal differently because each call takes a new nonce; using one twice under
  // the same key would give away how the two texts differ.
  EXPECT_NE(*first, *second);
  EXPECT_EQ(decrypt_payload(key, *second).value(), "hello");
}

TEST(BrivelCrypto, OpeningRefusesAnyChange) {
  SessionKey key(from_hex<32>(kShared));
  SessionKey other(from_hex<32>(kAliceSecret));
  auto sealed = encrypt_payload(key, "the payload").value();
  // At 39 bytes the input is one short of nonce and tag together. It must be refused before
  // anything is sliced out of it, with the same text as a failed tag.
  EXPECT_EQ(decrypt_payload(key, sealed.substr(0, 39)).error().display(), "decryption failed: authentication error");
  EXPECT_FALSE(decrypt_payload(other, sealed));
  // The 11-byte text seals to 51 bytes, so the flipped bit passes through the nonce (0 to 23), the
  // ciphertext (24 to 34) and the tag (35 to 50). A change in any of them must fail.
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    auto changed = sealed;
    changed[i] ^= 0x01;
    EXPECT_FALSE(decrypt_payload(key, changed)) << "byte " << i;
  }
}

// Lays out the nine header bytes: four of magic, one of type, and the length with its highest byte
// first, so 300 ends in 01 2c.
std::string header(std::uint8_t type, std::uint32_t length, std::string magic = "BRVL") {
  std::string out = magic;
  out += static_cast<char>(type);
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(length >> shift);
  return out;
}

TEST(BrivelFrame, HeaderDecodingTable) {
  struct Case {
    std::string bytes;
    std::string outcome;
  };
  std::vector<Case> cases;
  // These runs of B do not begin with the magic either, so the size is shown to be checked before
  // the magic.
  for (std::size_t n = 0; n <= 8; ++n) {
    cases.push_back({std::string(n, 'B'), "buffer too small: need 9, have " + std::to_string(n)});
  }
  cases.push_back({"XXXX" + std::string(1, '\x40') + std::string(4, '\0'), "invalid magic bytes"});
  cases.push_back({"BRV", "buffer too small: need 9, have 3"});
  // These codes belong to no message type. The text prints them as two lower-case hex digits,
  // which with the ending zero fill the three-byte buffer.
  for (std::uint8_t code : {0x00, 0x03, 0x13, 0x34, 0x4A, 0xFF}) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", code);
    cases.push_back({header(code, 0), std::string("unknown message type: 0x") + hex});
  }
  // The type is checked before the length.
  cases.push_back({header(0x05, 67'108'865), "unknown message type: 0x05"});
  // The limit of 64 MiB, 67108864 bytes, is itself allowed and one byte more is refused. No
  // payload is needed, as only the header is decoded.
  cases.push_back({header(0x40, 67'108'865), "payload too large: 67108865 bytes (max 67108864)"});
  cases.push_back({header(0x40, 67'108'864), "ok 64 67108864"});
  cases.push_back({header(0x40, 67'108'863), "ok 64 67108863"});
  cases.push_back({header(0x33, 0), "ok 51 0"});
  // The header announces seven payload bytes but just three follow. decode_header must still
  // succeed, so a reader can learn the length before the payload has arrived.
  for (std::uint8_t code : {0x02, 0x10, 0x22, 0x30, 0x31, 0x01, 0x49}) {
    cases.push_back({header(code, 7) + "xyz", "ok " + std::to_string(code) + " 7"});
  }
  for (const auto& c : cases) {
    auto decoded = Frame::decode_header(c.bytes);
    const std::string outcome =
        decoded ? "ok " + std::to_string(static_cast<int>(decoded->type)) + " " + std::to_string(decoded->payload_len)
                : decoded.error().display();
    EXPECT_EQ(outcome, c.outcome) << testing::PrintToString(c.bytes);
  }
}

TEST(BrivelFrame, EncodingAndHello) {
  // The length 9 is spelled out because the literal holds zero bytes, at which a plain C string
  // would end.
  EXPECT_EQ(Frame::encode(MessageType::Pong, ""), std::string("BRVL\x33\0\0\0\0", 9));
  const auto frame = Frame::encode(MessageType::Event, std::string(300, 'p'));
  ASSERT_EQ(frame.size(), 309u);
  // 300 is 0x012c, so the length bytes are 00 00 01 2c after the type byte 0x41.
  EXPECT_EQ(frame.substr(4, 5), std::string("\x41\0\0\x01\x2c", 5));
  auto decoded = Frame::decode_header(frame + "trailing");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->payload_len, 300u);

  Bytes32 key{};
  Bytes16 tag{};
  // The key runs from 100 to 131 and the tag from 0 to 15, so swapped or shifted fields would
  // show.
  for (std::size_t i = 0; i < 32; ++i) key[i] = static_cast<std::uint8_t>(100 + i);
  for (std::size_t i = 0; i < 16; ++i) tag[i] = static_cast<std::uint8_t>(i);
  const auto hello = encode_hello(key, tag, kHelloVersion);
  // Fifty bytes are a 2-byte version with its high byte first, the 16-byte tag and the 32-byte
  // key. The tag comes before the key on the wire although the arguments are given the other way
  // round.
  ASSERT_EQ(hello.size(), 50u);
  EXPECT_EQ(hello.substr(0, 2), std::string("\0\x01", 2));
  EXPECT_EQ(hello.substr(2, 16), chars(tag));
  EXPECT_EQ(hello.substr(18), chars(key));
}

TEST(BrivelFrame, MessageKindsMapToTheirCodes) {
  const std::vector<std::pair<AgentMessage, MessageType>> kinds = {
      {AgentTask{}, MessageType::Task},
      {AgentEvent{}, MessageType::Event},
      {AgentResult{}, MessageType::Result},
      {PermissionRequest{}, MessageType::PermissionRequest},
      {PermissionResponse{}, MessageType::PermissionResponse},
      {StatusQuery{}, MessageType::StatusQuery},
      {StatusReport{}, MessageType::StatusReport},
      {VoiceChunk{}, MessageType::VoiceChunk},
      {ToolProxyRequest{}, MessageType::ToolProxyRequest},
      {ToolProxyResponse{}, MessageType::ToolProxyResponse},
  };
  for (const auto& [message, type] : kinds) EXPECT_EQ(message_type_for(message), type) << message_tag(message);
  // The table above compares names and would still pass if the numbers behind them moved; these
  // two lines pin actual wire codes.
  EXPECT_EQ(static_cast<int>(message_type_for(VoiceChunk{})), 0x43);
  EXPECT_EQ(static_cast<int>(message_type_for(PermissionRequest{})), 0x46);
}

TEST(BrivelError, Texts) {
  // payload_too_large is given only the offending length and adds the maximum itself. Unknown
  // types keep a leading zero, so 0x0A prints as 0x0a.
  const std::vector<std::pair<BrivelError, std::string>> texts = {
      {BrivelError::invalid_magic(), "invalid magic bytes"},
      {BrivelError::payload_too_large(67'108'865), "payload too large: 67108865 bytes (max 67108864)"},
      {BrivelError::buffer_too_small(9, 0), "buffer too small: need 9, have 0"},
      {BrivelError::unknown_message_type(0x0A), "unknown message type: 0x0a"},
      {BrivelError::unknown_message_type(0xFF), "unknown message type: 0xff"},
      {BrivelError::encryption_failed(), "encryption failed"},
      {BrivelError::decryption_failed(), "decryption failed: authentication error"},
      {BrivelError::invalid_public_key(), "invalid public key"},
      {BrivelError::key_exchange_incomplete(), "key exchange not completed"},
      {BrivelError::invalid_code_format("odd hex length"), "invalid brivel code format: odd hex length"},
      {BrivelError::unknown_code_word("zebra"), "unknown word in code: zebra"},
      {BrivelError::not_connected(), "not connected"},
      {BrivelError::connection_closed(), "connection closed"},
      {BrivelError::connection_timeout(), "connection timeout"},
      {BrivelError::hole_punch_failed(3), "hole punch failed after 3 attempts"},
      {BrivelError::stun_servers_failed(), "all STUN servers failed"},
      {BrivelError::invalid_stun_response(), "invalid STUN response"},
      {BrivelError::invalid_state("Connected or Transferring", "paired"),
       "invalid session state: expected Connected or Transferring, got paired"},
      {BrivelError::device_not_paired(), "device not paired"},
      {BrivelError::pairing_rejected(), "pairing rejected"},
      {BrivelError::max_reconnect_attempts(), "max reconnect attempts reached"},
      {BrivelError::io("No such file or directory"), "io error: No such file or directory"},
      {BrivelError::websocket("refused"), "websocket error: refused"},
      {BrivelError::json("EOF while parsing a value at line 1 column 0"),
       "json error: EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& [error, text] : texts) EXPECT_EQ(error.display(), text);
}

}  // namespace
}  // namespace tx_brivel_core
