// The pairing record (JSON text, base64 fields, the QR code read back by zbarimg) and the
// identity file.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "tx_brivel_core/codes.h"
#include "tx_brivel_core/identity.h"

namespace tx_brivel_core {
namespace {
namespace fs = std::filesystem;

// Checks the pairing record and the identity file by their exact text, with "ok" standing for
// success in the fault tables. Tests that need files work in a directory TempDir makes before the
// test and removes after it. The QR test renders a record to SVG, has rsvg-convert draw it as PNG
// and zbarimg read it back, so both tools must be installed. The helper here returns what such a
// command prints, or an empty string if the pipe cannot be opened.
std::string run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string out;
  char buffer[4096];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  return out;
}

// Gives a test its own scratch directory in dir_, which is valid from SetUp until TearDown deletes
// it with all its contents.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name together keep test processes that run side by side out of each
    // other's files.
    dir_ = fs::temp_directory_path() / ("brivel-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A crashed run may have left a directory of the same name once its process id is used again,
    // so it is cleared first.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST(QrPairing, RecordTextAndFields) {
  const auto data = QrPairingData::make(Bytes16{}, Bytes32{}, "wss://relay.example", "Desk");
  // Sixteen bytes are 128 bits: 21 characters of 6 bits, one more for the last 2 bits, then two
  // padding signs. The 32-byte key gives 43 characters and one sign in the same way.
  EXPECT_EQ(data.did, std::string(22, 'A') + "==");
  EXPECT_EQ(data.to_json(), R"({"v":1,"did":"AAAAAAAAAAAAAAAAAAAAAA==","pk":")" + std::string(43, 'A') +
                                R"(=","relay":"wss://relay.example","name":"Desk"})");
  EXPECT_EQ(QrPairingData::deserialize_json(data.to_json()).value(), data);

  struct Case {
    std::string json;
    std::string outcome;
  };
  const std::string did = R"("did":"AAAAAAAAAAAAAAAAAAAAAA==")";
  const std::string pk = R"("pk":")" + std::string(43, 'A') + R"(=")";
  const std::string rest = R"("relay":"r","name":"n")";
  // Version 2 with an unknown key still reads, so the version is only held to the range of a byte.
  // Columns count from 1 and name the last character read: in {"v":256 the final 6 is column 8,
  // and in {"v":-1 the 1 is column 7.
  const std::vector<Case> cases = {
      {"{\"v\":2," + did + "," + pk + "," + rest + ",\"x\":[1]}", "ok"},
      {"{\"v\":256," + did + "," + pk + "," + rest + "}", "invalid value: integer `256`, expected u8 at line 1 column 8"},
      {"{\"v\":-1," + did + "," + pk + "," + rest + "}", "invalid value: integer `-1`, expected u8 at line 1 column 7"},
      {"{\"v\":1.5," + did + "," + pk + "," + rest + "}",
       "invalid type: floating point `1.5`, expected u8 at line 1 column 8"},
      {"{\"v\":\"1\"," + did + "," + pk + "," + rest + "}",
       "invalid type: string \"1\", expected u8 at line 1 column 8"},
      {"{\"v\":1," + did + "," + pk + ",\"name\":\"n\"}", "missing field `relay` at line 1 column 103"},
  };
  for (const auto& c : cases) {
    auto read = QrPairingData::deserialize_json(c.json);
    EXPECT_EQ(read ? std::string("ok") : read.error(), c.outcome) << c.json;
  }
}

TEST(QrPairing, FieldDecoding) {
  // Leaves the other fields at their defaults, since the two decoders are tested on did and pk
  // alone.
  auto with = [](std::string did, std::string pk) {
    QrPairingData data;
    data.did = std::move(did);
    data.pk = std::move(pk);
    return data;
  };
  const std::string good_did = "AAECAwQFBgcICQoLDA0ODw==";
  const std::string good_pk = std::string(43, 'A') + "=";
  struct Case {
    QrPairingData data;
    std::string outcome;
  };
  // Line breaks and missing padding are refused as bad base64. The length is checked after that:
  // 20 characters without padding decode cleanly to 15 bytes, and 42 characters plus "==" to 31,
  // so these rows get the length message instead.
  const std::vector<Case> cases = {
      {with(good_did, good_pk), "ok"},
      {with("AAECAwQFBgcI\nCQoLDA0ODw==", good_pk), "invalid brivel code format: invalid base64 device id"},
      {with("AAECAwQFBgcICQoLDA0ODw", good_pk), "invalid brivel code format: invalid base64 device id"},
      {with("AAECAwQFBgcICQoLDA0O", good_pk), "invalid brivel code format: device id must be 16 bytes"},
      {with(good_did, std::string(43, 'A')), "invalid brivel code format: invalid base64 public key"},
      {with(good_did, std::string(40, 'A') + "AA=="), "invalid brivel code format: public key must be 32 bytes"},
  };
  for (const auto& c : cases) {
    auto pk = c.data.decode_public_key();
    auto did = c.data.decode_device_id();
    // The key's error is looked at first, but no row spoils both fields, so the order does not
    // affect the outcome.
    const std::string outcome = !pk ? pk.error().display() : !did ? did.error().display() : "ok";
    EXPECT_EQ(outcome, c.outcome) << c.data.did << " " << c.data.pk;
  }
  EXPECT_EQ(hex_encode(with(good_did, good_pk).decode_device_id().value()), "000102030405060708090a0b0c0d0e0f");
}

TEST_F(TempDir, QrCodeReadsBack) {
  Bytes16 id{};
  Bytes32 key{};
  // The largest value is 31 * 7 = 217, so the bytes are all distinct and none wraps.
  for (std::size_t i = 0; i < 32; ++i) key[i] = static_cast<std::uint8_t>(i * 7);
  // The second name needs JSON escapes and multi-byte UTF-8, and the third makes the record long
  // enough to need a larger code.
  const std::vector<std::string> names = {"Desk", "Zoë's \"laptop\" ☕", std::string(300, 'n')};
  for (const auto& name : names) {
    const auto data = QrPairingData::make(id, key, "wss://relay.example/v1", name);
    auto svg = render_qr_svg(data);
    ASSERT_TRUE(svg) << svg.error();
    ASSERT_TRUE(svg->starts_with(R"(<?xml version="1.0" standalone="yes"?><svg xmlns="http://www.w3.org/2000/svg")"));
    const auto width_at = svg->find("width=\"") + 7;
    // std::stoi stops at the closing quote, so the rest of the document after the number does no
    // harm.
    const int width = std::stoi(svg->substr(width_at));
    const auto height_at = svg->find("height=\"") + 8;
    EXPECT_EQ(std::stoi(svg->substr(height_at)), width);
    EXPECT_GE(width, 200);
    EXPECT_NE(svg->find("viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(width) + "\""), std::string::npos);
    // The module size divides the width.
    const auto h_at = svg->find('h', svg->find(" d=\"M"));
    // The number after the first h in the path data is the length of its first horizontal run,
    // taken here as the module size.
    const int module = std::stoi(svg->substr(h_at + 1));
    EXPECT_EQ(width % module, 0);
    EXPECT_EQ(svg->find('\n'), std::string::npos);

    const auto svg_path = dir_ / "code.svg";
    const auto png_path = dir_ / "code.png";
    { std::ofstream(svg_path) << *svg; }
    // The block above closes the stream, so the SVG is fully written before rsvg-convert opens it.
    ASSERT_EQ(std::system(("rsvg-convert -w 800 -h 800 -o " + png_path.string() + " " + svg_path.string()).c_str()), 0);
    const auto read = run("zbarimg --quiet --raw -Sbinary " + png_path.string() + " 2>/dev/null");
    // Nothing is trimmed from the output, so the bytes read from the picture must match the JSON
    // exactly, UTF-8 included.
    EXPECT_EQ(read, data.to_json()) << name;
  }
  // The largest QR code holds 2953 bytes in byte mode, so a record with a 3000-byte name cannot
  // fit and rendering must return an error.
  EXPECT_FALSE(render_qr_svg(QrPairingData::make(id, key, "r", std::string(3000, 'x'))));
}

TEST_F(TempDir, IdentityFileCreatedAndLoaded) {
  // Neither parent directory exists yet, so load_or_create has to make them along with the file.
  const auto path = dir_ / ".kestrune" / "brivel" / "identity.json";
  auto created = IdentityFile::load_or_create(path, "Desk");
  ASSERT_TRUE(created) << created.error().display();
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The file holds the secret key in plain hex, so only its owner may read or write it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "{\n  \"device_id\": \"" + hex_encode(created->device_id) + "\",\n  \"secret_key\": \"" +
                      hex_encode(created->keys.secret.bytes()) + "\",\n  \"display_name\": \"Desk\"\n}");
  // The name passed in counts only when the file is created; a later load returns the stored one.
  auto loaded = IdentityFile::load_or_create(path, "Other");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->device_id, created->device_id);
  EXPECT_EQ(loaded->keys.public_key, created->keys.public_key);
  EXPECT_EQ(loaded->display_name, "Desk");
}

TEST_F(TempDir, IdentityFileFaults) {
  const auto path = dir_ / "identity.json";
  const std::string secret(64, 'a');
  // extra is pasted in unescaped after secret_key, so it must start with its own comma.
  const auto file = [&](std::string device_id, std::string secret_key, std::string extra = {}) {
    return R"({"device_id":")" + device_id + R"(","secret_key":")" + secret_key + "\"" + extra +
           R"(,"display_name":"n"})";
  };
  struct Case {
    std::string text;
    std::string outcome;
  };
  // Thirty digits make 15 bytes, and 31 cannot pair up. The "g0", " 0" and "+0" rows have the
  // right length and test the digits themselves; a lenient number parser would take the last two.
  // Two é are four bytes, which also brings that id to 32. The row without display_name shows that
  // the JSON is checked before the short hex strings.
  const std::vector<Case> cases = {
      {file(std::string(32, 'A'), secret, R"(,"x":1)"), "ok"},
      {file(std::string(30, 'a'), secret), "invalid brivel code format: expected 16 bytes, got 15"},
      {file(std::string(31, 'a'), secret), "invalid brivel code format: odd hex length"},
      {file(std::string(30, 'a') + "g0", secret), "invalid brivel code format: invalid hex"},
      {file(std::string(30, 'a') + " 0", secret), "invalid brivel code format: invalid hex"},
      {file(std::string(30, 'a') + "+0", secret), "invalid brivel code format: invalid hex"},
      {file(std::string(32, 'a'), std::string(62, 'a')), "invalid brivel code format: expected 32 bytes, got 31"},
      {R"({"device_id":"aa","secret_key":"bb"})", "json error: missing field `display_name` at line 1 column 36"},
      {"{\"device_id\":\"" + std::string(28, 'a') + "\xc3\xa9\xc3\xa9\",\"secret_key\":\"" + secret +
           "\",\"display_name\":\"n\"}",
       "invalid brivel code format: invalid hex"},
  };
  for (const auto& c : cases) {
    { std::ofstream(path, std::ios::trunc) << c.text; }
    auto loaded = IdentityFile::load_or_create(path, "n");
    EXPECT_EQ(loaded ? std::string("ok") : loaded.error().display(), c.outcome) << c.text;
    // A file that fails to load is left as it was.
    std::ifstream in(path);
    // The row that loads is compared too, so reading must not rewrite the file and lose the
    // unknown key x.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), c.text);
  }
  // Upper-case digits are accepted on input, while hex_encode writes lower case.
  EXPECT_EQ(hex_encode(decode_hex16(std::string(32, 'A')).value()), std::string(32, 'a'));
}

}  // namespace
}  // namespace tx_brivel_core
