// The Quillet client: link reading, the note fetched from a loopback Quillet service, and the
// opening of ciphertext sealed by Node.js's crypto (AES-256-GCM under SHA-256 of the link's key);
// and the key import command on top of it.
#include <gtest/gtest.h>

#include "commands/area_shell.h"
#include "commands/keys/key_command_table.h"
#include "commands/secure_notes/quillet.h"
#include "fakes/fake_server.h"
#include "support/scoped_env.h"

namespace kestrune::commands::secure_notes::quillet {
namespace {

const std::string kId = "0123456789abcdef0123456789ABCDEF";
const std::string kKey = "00112233445566778899AABBCCDDEEFF";
const std::string kToken = std::string(32, 'a') + std::string(32, 'F');
const std::string kIv = "0f0e0d0c0b0a090807060504";
// Sealed by Node.js: createCipheriv("aes-256-gcm", sha256(hex(kKey)), hex(kIv)), tag appended.
const std::string kSealed = "e976b2b3e45ea109d19436fc14af1729416e9b4597b0f954d72d9da38f8518338703f77de52461ea6ed6cd";
const std::string kSealedNotUtf8 = "65e3deb9134cbc04899ee5c6703ac33e086a96";  // bytes ff fe 41
const std::string kSealedEmpty = "ef5e717246b188d84a3bf46cf280e88c";
const std::string kPlain = "sk-ant-secret 42\n  spaced  ";

std::string describe(const std::expected<QuilletLink, QuilletError>& link) {
  if (!link) return link.error().text();
  if (const auto* secure = std::get_if<SecureLink>(&*link)) return "secure " + secure->id + " " + secure->key;
  return "legacy " + std::get<LegacyLink>(*link).token;
}

TEST(QuilletLinks, BothFormsAndTheirRefusals) {
  const std::string invalid = "invalid token: expected 64-char hex string";
  const std::pair<std::string, std::string> cases[] = {
      {"https://q.example/n/" + kId + "#" + kKey, "secure " + kId + " " + kKey},
      {"https://q.example/n/" + kId + "//#" + kKey, "secure " + kId + " " + kKey},
      {kId + "#" + kKey, "secure " + kId + " " + kKey},
      {"  https://q.example/n/" + kId + "#" + kKey, "secure " + kId + " " + kKey},
      {"https://q.example/n/" + kId + "#" + kKey + " ", invalid},
      {"https://q.example/n/" + kId + "#" + kKey.substr(1), invalid},
      {"https://q.example/note/" + kToken, "legacy " + kToken},
      {"https://q.example/note/" + kToken + "/", "legacy " + kToken},
      {kToken, "legacy " + kToken},
      {"HTTPS://q.example/note/" + kToken, invalid},
      {" https://q.example/note/" + kToken, invalid},
      {"https://q.example/note/" + kToken + "?x=1", invalid},
      {"https://q.example/note/" + kToken + "/view", invalid},
      {kToken + "\n", invalid},
      {"https://q.example/" + kToken + "#short", invalid},
      {"https://q.example/" + kToken.substr(0, 63) + "g", invalid},
  };
  for (const auto& [link, expected] : cases) EXPECT_EQ(describe(parse_link(link)), expected) << link;
}

TEST(QuilletSealed, OpensWhatNodeSealedAndRefusesTheRest) {
  EXPECT_EQ(decrypt_note(kSealed, kIv, kKey).value(), kPlain);
  EXPECT_EQ(decrypt_note(kSealedEmpty, kIv, kKey).value(), "");
  const std::string decryption = "decryption failed: wrong key or tampered data";
  std::string tampered_tag = kSealed;
  tampered_tag.back() = tampered_tag.back() == '0' ? '1' : '0';
  std::string tampered_text = kSealed;
  tampered_text[0] = tampered_text[0] == '0' ? '1' : '0';
  const std::tuple<std::string, std::string, std::string, std::string> cases[] = {
      {kSealed, kIv, "ffeeddccbbaa99887766554433221100", decryption},
      {tampered_tag, kIv, kKey, decryption},
      {tampered_text, kIv, kKey, decryption},
      {kSealedNotUtf8, kIv, kKey, decryption},
      {kSealed, kIv + "00000000", kKey, decryption},
      {"00ff", kIv, kKey, decryption},
      {kSealed + "0", kIv, kKey, "invalid hex: Odd number of digits"},
      {kSealed, "0f0e0d0c0b0a09080706050x", kKey, "invalid hex: Invalid character 'x' at position 23"},
      {kSealed, kIv, "0g", "invalid hex: Invalid character 'g' at position 1"},
      {kSealed, kIv, "00\u00e9", "invalid hex: Invalid character '\u00e9' at position 2"},  // whole, not one byte
      {kSealed, kIv, "abc", "invalid hex: Odd number of digits"},
  };
  for (const auto& [sealed, iv, key, expected] : cases) {
    const auto opened = decrypt_note(sealed, iv, key);
    ASSERT_FALSE(opened) << expected;
    EXPECT_EQ(opened.error().text(), expected);
  }
}

TEST(QuilletFetch, NotesFromTheServiceAndTheImportCommand) {
  fakes::FakeServer quillet;
  const std::string consume = "/api/v1/note/" + kId + "/consume";
  quillet.on("GET", consume,
             {fakes::Reply::json(200, R"({"encrypted":")" + kSealed + R"(","iv":")" + kIv +
                                          R"(","views_remaining":0,"destroyed":true,"extra":1})"),
              fakes::Reply::json(410, R"({"error":"gone"})"), fakes::Reply::json(200, R"({"encrypted":"00"})"),
              fakes::Reply::text(500, "boom"), fakes::Reply::text(201, "made")});
  quillet.on("GET", "/api/note/" + kToken,
             {fakes::Reply::json(200, R"({"title":null,"content":" plain\ttext ","view_count":1})"),
              fakes::Reply::json(404, "{}"), fakes::Reply::json(200, "<html>")});
  const auto base = quillet.base_url();
  const auto secure = "https://q.example/n/" + kId + "#" + kKey;
  const auto text = [&](const std::string& link) {
    auto note = fetch_note(link, base);
    return note ? "ok:" + *note : note.error().text();
  };
  EXPECT_EQ(text(secure), "ok:" + kPlain);
  EXPECT_EQ(text(secure), "HTTP 410: note not found or already destroyed");
  // A note that is not the record says its status and that it was not understood, never the
  // decoder's words.
  EXPECT_EQ(text(secure), "JSON parse error: 200 OK: the answer was not understood (unexpected JSON)");
  EXPECT_EQ(text(secure), "HTTP 500: boom");
  EXPECT_EQ(text(secure), "HTTP 201: made");
  EXPECT_EQ(text(kToken), "ok: plain\ttext ");
  EXPECT_EQ(text(kToken), "HTTP 404: note not found or already destroyed");
  EXPECT_EQ(text(kToken), "JSON parse error: 200 OK: the answer was not understood (an HTML page)");
  // The key stays on this side of the "#".
  for (const auto& request : quillet.requests()) EXPECT_EQ(request.target.find(kKey), std::string::npos);

  std::string nowhere;
  {
    fakes::FakeServer gone;
    nowhere = gone.base_url();
  }
  EXPECT_TRUE(fetch_note(kToken, nowhere).error().text().starts_with("network error: "));

  testing::ScopedEnv env;
  env.set("KESTRUNE_QUILLET_BASE_URL", base);
  quillet.on("GET", "/api/note/" + kToken, fakes::Reply::json(200, R"({"content":"sk-live-1"})"));
  auto app = testing::make_area_shell({keys::kCommands});
  EXPECT_EQ(app.invoke("import_quillet_key", {{"url", "https://q.example/note/" + kToken}}).json, R"("sk-live-1")");
  EXPECT_EQ(app.invoke("import_quillet_key", {{"url", "not a link"}}).json,
            R"("Quillet import failed: invalid token: expected 64-char hex string")");
  EXPECT_FALSE(app.invoke("import_quillet_key", {{"url", 5}}).ok);
}

}  // namespace
}  // namespace kestrune::commands::secure_notes::quillet
