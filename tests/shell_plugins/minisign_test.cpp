/*
 * Checks key parsing, signature parsing and verification against output of the real minisign
 * program. The suite makes one data file and two key pairs in a temporary folder, and the tests
 * share them. Signatures are made per test, then altered as text to get the failing cases. Parsing
 * and verifying are separate steps: a changed comment or a foreign key still parses and fails in
 * verify(), while broken structure fails in the parser.
 */
#include <gtest/gtest.h>

#include "base/base64.h"
#include "config/bundle_settings.h"
#include "minisign_keys.h"
#include "shell/plugins/minisign.h"

namespace kestrune::shell::plugins::minisign {
namespace {

using base::base64_encode;

class Minisign : public ::testing::Test {
 protected:
  // Runs once for the whole suite, because making each key pair starts an external program. The
  // folder must exist first, since the keys and app.bin are written into it.
  static void SetUpTestSuite() {
    dir_ = new testing::TempDir();
    keys_ = new testing::MinisignKeys(dir_->path(), "release");
    other_keys_ = new testing::MinisignKeys(dir_->path(), "other");
    // The literal is split after \x7f because a hex escape takes every hex digit that follows, and
    // the E of ELF is one. The temporary stream closes at the end of the statement, so the file is
    // complete before a test signs it.
    std::ofstream(dir_->path() / "app.bin", std::ios::binary) << std::string("\x7f" "ELF kestrune 1.0.9");
  }
  // The folder goes last, in reverse order of creation; deleting it removes the key files too.
  static void TearDownTestSuite() {
    delete other_keys_;
    delete keys_;
    delete dir_;
  }

  static std::string data() { return testing::MinisignKeys::read(dir_->path() / "app.bin"); }
  // Dereferences the result without a check, so it relies on the generated key file parsing, which
  // PublicKeyForms asserts.
  static PublicKey key() { return *parse_public_key(keys_->public_key_file()); }

  static testing::TempDir* dir_;
  static testing::MinisignKeys* keys_;
  static testing::MinisignKeys* other_keys_;
};
testing::TempDir* Minisign::dir_ = nullptr;
testing::MinisignKeys* Minisign::keys_ = nullptr;
testing::MinisignKeys* Minisign::other_keys_ = nullptr;

TEST_F(Minisign, PublicKeyForms) {
  std::string file = keys_->public_key_file();
  auto from_file = parse_public_key(file);
  ASSERT_TRUE(from_file) << from_file.error();
  EXPECT_NE(file.find(from_file->key_id_hex()), std::string::npos) << "the comment names the key id";
  // The whole file wrapped in Base64 once more must give the same key as the plain text.
  auto from_base64 = parse_public_key(base64_encode(file));
  ASSERT_TRUE(from_base64);
  EXPECT_EQ(from_base64->key, from_file->key);
  // The second line holds the key: 2 bytes of algorithm, 8 of key id and 32 of key make 42 bytes,
  // which is 56 Base64 characters without padding.
  std::string key_line = file.substr(file.find('\n') + 1, 56);
  auto from_line = parse_public_key(key_line);
  ASSERT_TRUE(from_line);
  EXPECT_EQ(from_line->key_id, from_file->key_id);

  auto builtin = parse_public_key(config::kUpdaterPublicKey);
  ASSERT_TRUE(builtin) << builtin.error();
  // Pins the built-in key by its id, so replacing kUpdaterPublicKey means changing this line as
  // well.
  EXPECT_EQ(builtin->key_id_hex(), "E477CC0E0B311EF2");

  PublicKey small;
  // The last byte is the most significant: 01 02 followed by zeros is the number 0x0201, printed
  // as "201". Generated ids seldom start with zeros, so a fixed one covers this.
  small.key_id = {0x01, 0x02, 0, 0, 0, 0, 0, 0x00};
  EXPECT_EQ(small.key_id_hex(), "201") << "no leading zeros, as minisign prints it";
  EXPECT_EQ(PublicKey{}.key_id_hex(), "0");

  // The 55-character key is one short of a full Base64 group. The last entry is valid Base64
  // outside, but its key line AAAA decodes to just 3 bytes.
  for (const std::string& bad : {std::string(), std::string("not a key"), key_line.substr(0, 55),
                                base64_encode("untrusted comment: x\nAAAA\n")}) {
    EXPECT_FALSE(parse_public_key(bad)) << bad;
  }
}

TEST_F(Minisign, Verification) {
  // All signatures of app.bin are read from the same .minisig path, so each text is kept in a
  // string before the next call.
  std::string signature_file = keys_->sign(dir_->path() / "app.bin");
  std::string legacy_file = keys_->sign(dir_->path() / "app.bin", /*legacy=*/true);
  std::string foreign_file = other_keys_->sign(dir_->path() / "app.bin");
  std::string tampered_comment = signature_file;
  // The replacement has the same 13 characters in length, so the layout of the file stays intact
  // and the comment's text is the one thing that differs.
  tampered_comment.replace(tampered_comment.find("kestrune test"), 13, "kestrune TEST");

  struct Case {
    std::string name;
    std::string signature;
    std::string data;
    std::string error;  // empty: valid
  };
  std::string altered = data();
  // Flips the lowest bit of the last byte: the final '9' (0x39) becomes '8' (0x38), with the
  // length unchanged.
  altered.back() ^= 1;
  for (const auto& c : {
           Case{"prehashed", signature_file, data(), ""},
           Case{"prehashed, as Base64", base64_encode(signature_file), data(), ""},
           Case{"legacy", legacy_file, data(), ""},
           Case{"altered data", signature_file, altered, "the signature does not match the data"},
           Case{"legacy, altered data", legacy_file, altered, "the signature does not match the data"},
           Case{"empty data", signature_file, "", "the signature does not match the data"},
           Case{"another key", foreign_file, data(), "the signature was made with another key than"},
           Case{"altered trusted comment", tampered_comment, data(), "the signature's trusted comment has been altered"},
       }) {
    auto signature = parse_signature(c.signature);
    // Every case must parse, the failing ones too; otherwise the error would not come from
    // verify().
    ASSERT_TRUE(signature) << c.name << ": " << signature.error();
    auto verified = verify(key(), *signature, c.data);
    if (c.error.empty()) {
      EXPECT_TRUE(verified) << c.name << ": " << verified.error();
    } else {
      ASSERT_FALSE(verified) << c.name;
      // Compares the beginning only, since the message about another key goes on after "than".
      EXPECT_TRUE(verified.error().starts_with(c.error)) << c.name << ": " << verified.error();
    }
  }
  EXPECT_TRUE(parse_signature(signature_file)->prehashed);
  EXPECT_FALSE(parse_signature(legacy_file)->prehashed);
}

TEST_F(Minisign, MalformedSignatures) {
  std::string good = keys_->sign(dir_->path() / "app.bin");
  std::string cut = good.substr(0, good.find("trusted comment"));
  std::string bad_line = good;
  // Overwrites the start of the signature line with characters outside the Base64 alphabet and
  // keeps its length.
  bad_line.replace(bad_line.find('\n') + 1, 4, "!!!!");
  PublicKey small;
  small.key_id = {0x01, 0x02, 0, 0, 0, 0, 0, 0x00};
  EXPECT_EQ(small.key_id_hex(), "201") << "no leading zeros, as minisign prints it";
  EXPECT_EQ(PublicKey{}.key_id_hex(), "0");

  // The last entry decodes as Base64 but holds a comment line and no signature.
  for (const std::string& bad : {std::string(), std::string("garbage"), cut, bad_line,
                                 base64_encode("untrusted comment: x\n")}) {
    EXPECT_FALSE(parse_signature(bad)) << bad;
  }
}

}  // namespace
}  // namespace kestrune::shell::plugins::minisign
