// Templates inside PDFs: the two forms the scan finds in hand-made documents, and the card
// export through a fake generator named by FOLIUM_BIN.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "commands/user_templates/template_pdf.h"
#include "commands/user_templates/template_pdf_scan.h"
#include "commands/user_templates/template_shell.h"

namespace kestrune::commands::user_templates {
namespace {

using nlohmann::json;

// The strings hold braces and escaped quotes, and the last "}" in the description has no partner.
// A scan that counted braces without skipping strings would end the object too early.
const std::string kPayload =
    R"({"format":"TX-TPL-V1","template":{"name":"Mood {board}","description":"say \"hi\" }","prefix":"p",)"
    R"("suffix":"s","author":"a","tags":[]}})";

// Standard base64 with padding, written out here so that the decoder under test is not checked
// against itself.
std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts to unsigned char matter: where char is signed, a byte such as 0xff would widen to
    // a negative number and spoil the bits of its neighbours.
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(v >> shift) & 63];
  }
  // One byte left over gives two characters and "==", two bytes give three characters and "=". For
  // "hi" the result is "aGk=".
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// A minimal PDF whose one page shows `text`, with a binary comment line as real PDFs have.
std::string pdf(const std::string& text) {
  // The text goes in without escaping, so the ")" after it is the character that ends a token
  // placed here.
  return "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n4 0 obj\n<< /Length 9 >>\nstream\n"
         "BT (" + text + ") Tj ET\nendstream\nendobj\n%%EOF\n";
}

TEST(TemplatePdfScan, FindsEitherFormAndSaysWhyNot) {
  const std::string token = "TX-TPL:" + base64(kPayload);
  // Named "token" so that the answer shows which of two payloads was picked when a document holds
  // both.
  const std::string other = R"({"format":"TX-TPL-V1","template":{"name":"token","description":"","prefix":"",)"
                            R"("suffix":"","author":"","tags":[]}})";
  struct Case {
    const char* what;
    std::string document;
    // Found payloads are compared whole, while errors are compared by their start, as the JSON
    // parser may add details after it.
    std::string answer;  // the payload text, or the error's start
    bool found;
  };
  // A plain object that closes settles the answer, so one without a template is an error even with
  // a good token behind it. One that never closes is passed over and the token is used. A token
  // that does not decode to UTF-8 text counts as no template, but one that decodes to the wrong
  // JSON gets its own message. In the long case the 4000 letters alone encode to over 5300
  // characters, so the cut at 4096 falls inside the name.
  const Case cases[] = {
      {"the plain form, braces and quotes inside strings", pdf("x " + kPayload + " y"), kPayload, true},
      {"the plain form keeps its own spacing",
       pdf(R"({"format":"TX-TPL-V1", "template" : {"name":"n","description":"d","prefix":"p","suffix":"s",)"
           R"( "author":"a","tags":[ ]} })"),
       R"({"format":"TX-TPL-V1", "template" : {"name":"n","description":"d","prefix":"p","suffix":"s",)"
       R"( "author":"a","tags":[ ]} })",
       true},
      {"the token form ends at a parenthesis", pdf(token), kPayload, true},
      {"the token form ends at white space and '<'", token + "\n<" + "garbage", kPayload, true},
      {"the token form after a bad plain object that never closes",
       R"({"format":"TX-TPL-V1","template":{"name":")" + std::string(" (") + token + ")", kPayload, true},
      {"the plain form wins over a token", pdf(kPayload) + pdf("TX-TPL:" + base64(other)), kPayload, true},
      {"a token without its padding", "TX-TPL:" + base64(kPayload).substr(0, base64(kPayload).find('=')), kPayload,
       true},
      {"a token that is the rest of the file", "TX-TPL:" + base64(other), other, true},
      {"a plain object without template",
       pdf(R"({"format":"TX-TPL-V1","x":{}})") + pdf(token),
       "Found TX-TPL-V1 marker but JSON invalid: missing field `template`",
       false},
      {"a spaced marker is not the plain form", pdf(R"({"format": "TX-TPL-V1","template":{}})"),
       std::string(kNoTemplateInPdf), false},
      {"neither form", pdf("Hello"), std::string(kNoTemplateInPdf), false},
      {"a character outside base64", pdf("TX-TPL:ab!cd"), std::string(kNoTemplateInPdf), false},
      {"a token of invalid UTF-8", pdf("TX-TPL:" + base64("\xff\xfe{}")), std::string(kNoTemplateInPdf), false},
      {"a token that is not the document", pdf("TX-TPL:" + base64(R"({"format":"TX-TPL-V1"})")),
       "Base64 decoded but JSON invalid: missing field `template`", false},
      {"an unended token is cut at 4096 bytes",
       "TX-TPL:" + base64(R"({"format":"TX-TPL-V1","template":{"name":")" + std::string(4000, 'n') + R"(",)"
                          R"("description":"","prefix":"","suffix":"","author":"","tags":[]}})"),
       "Base64 decoded but JSON invalid: EOF while parsing", false},
      {"a truncated object and no token", R"(%PDF {"format":"TX-TPL-V1","template":{"name":"n")",
       std::string(kNoTemplateInPdf), false},
  };
  for (const auto& c : cases) {
    // All cases fail on the same lines, so the trace is what names the one that went wrong.
    SCOPED_TRACE(c.what);
    auto found = find_template_payload(c.document);
    if (c.found) {
      ASSERT_TRUE(found) << found.error();
      EXPECT_EQ(*found, c.answer);
    } else {
      ASSERT_FALSE(found) << *found;
      EXPECT_TRUE(found.error().starts_with(c.answer)) << found.error();
    }
  }
}

TEST(TemplatePdfScan, Base64IsReadLeniently) {
  EXPECT_EQ(decode_token_base64("aGk="), "hi");
  // Line breaks and spaces are skipped and reading stops at "=", so the "!" after it does no harm.
  EXPECT_EQ(decode_token_base64("aG\r\n k=ignored!"), "hi");
  EXPECT_EQ(decode_token_base64("aGk"), "hi");
  EXPECT_EQ(decode_token_base64(""), "");
  // A tab is not among the skipped characters, and "-" from the URL-safe alphabet is refused too.
  EXPECT_FALSE(decode_token_base64("aG\tk"));
  EXPECT_FALSE(decode_token_base64("a-b"));
}

TEST(TemplatePdfScan, ALargeBinaryDocumentIsScannedOnce) {
  std::string document(8 << 20, '\0');
  // Multiplying the index scatters the byte values, yet the document is the same on every run, so
  // a failure can be repeated.
  for (std::size_t i = 0; i < document.size(); ++i) document[i] = static_cast<char>((i * 2654435761u) >> 13);
  // An object that never closes, with a million "{" in its name. Starting again at each brace and
  // reading to the end would take about 5 * 10^11 steps, so the scan has to get past this stretch
  // in one go. The real token comes last and is reached only after all of it.
  document += pdf(R"({"format":"TX-TPL-V1","template":{"name":")" + std::string(1 << 20, '{'));
  document += " TX-TPL:" + base64(kPayload) + "\n";
  auto found = find_template_payload(document);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, kPayload);
}

class TemplatePdfExport : public ::testing::Test {
 protected:
  // Clears the generator settings a developer may have in the environment and puts the test's own
  // bin folder first on the PATH. Tests then set just the variables they need.
  void SetUp() override {
    shell_.env().unset("FOLIUM_BIN").set("PATH", shell_.data().str() + "/bin:/usr/bin:/bin").unset(
        "FAKE_PDF_GEN_MODE");
    // Temporary files go to a folder of this test's own, which lets tmp_is_empty tell whether an
    // export left its card behind. The folder has to exist, since is_empty throws on a missing
    // path.
    shell_.env().set("TMPDIR", (shell_.data().path() / "tmp").string());
    std::filesystem::create_directories(shell_.data().path() / "tmp");
    auto args = testing::template_args("Mood board");
    args["examplePrompt"] = "a harbour";
    made_ = json::parse(shell_.invoke("create_user_template", args).json);
    output_ = (shell_.data().path() / "card.pdf").string();
  }
  // Members in extra are added to the usual arguments and replace those of the same name.
  shell::Reply export_pdf(json extra = json::object()) {
    json args = {{"id", made_["id"]}, {"outputPath", output_}};
    args.update(extra);
    return shell_.invoke("export_template_pdf", args);
  }
  bool tmp_is_empty() const { return std::filesystem::is_empty(shell_.data().path() / "tmp"); }

  testing::TemplateShell shell_;
  json made_;
  std::string output_;
};

TEST_F(TemplatePdfExport, SaysPlainlyWhenNoGeneratorIsInstalled) {
  // The failed export must give the install message and leave no card file behind.
  shell_.env().set("FOLIUM_BIN", "/nowhere/pdf-gen");
  auto reply = export_pdf();
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(json::parse(reply.json), kNoPdfGenerator);
  EXPECT_TRUE(tmp_is_empty());
  EXPECT_FALSE(find_pdf_generator());
}

TEST_F(TemplatePdfExport, FindsTheGeneratorOnThePath) {
  // SetUp put this bin folder first on the PATH, so the script is found there. It stays in place
  // when FOLIUM_BIN is set below, which shows that the variable comes first.
  const auto script = shell_.data().script("bin/pdf-gen", "exit 0");
  EXPECT_EQ(find_pdf_generator(), script.string());
  shell_.env().set("FOLIUM_BIN", KESTRUNE_FAKE_PDF_GEN);
  EXPECT_EQ(find_pdf_generator(), KESTRUNE_FAKE_PDF_GEN);
}

// The page asks this before it opens the Save dialog: found on the PATH or through FOLIUM_BIN,
// or not at all, with the words that say what to install.
TEST_F(TemplatePdfExport, StatusSaysWhetherTheGeneratorIsThereAndWhatToInstall) {
  const auto on_path = (shell_.data().path() / "bin" / "pdf-gen").string();
  struct Case {
    const char* what;
    bool script_on_path;
    const char* folium_bin;  // nullptr: unset
    json answer;
  };
  const Case cases[] = {
      {"nothing installed", false, nullptr, {{"available", false}, {"path", ""}, {"message", kInstallPdfGenerator}}},
      {"FOLIUM_BIN names a missing file", false, "/nowhere/pdf-gen",
       {{"available", false}, {"path", ""}, {"message", kInstallPdfGenerator}}},
      {"pdf-gen on the PATH", true, nullptr, {{"available", true}, {"path", on_path}, {"message", ""}}},
      {"FOLIUM_BIN comes first", true, KESTRUNE_FAKE_PDF_GEN,
       {{"available", true}, {"path", KESTRUNE_FAKE_PDF_GEN}, {"message", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one shell, so the script and the variable are set afresh each round.
    // Removing a script that is not there is no error.
    std::filesystem::remove(on_path);
    if (c.script_on_path) shell_.data().script("bin/pdf-gen", "exit 0");
    if (c.folium_bin)
      shell_.env().set("FOLIUM_BIN", c.folium_bin);
    else
      shell_.env().unset("FOLIUM_BIN");
    auto reply = shell_.invoke("pdf_generator_status", json::object());
    // A missing generator is a normal answer with available set to false, not a refused command.
    ASSERT_TRUE(reply.ok) << reply.json;
    EXPECT_EQ(json::parse(reply.json), c.answer);
  }
}

TEST_F(TemplatePdfExport, ACardMadeByTheGeneratorImportsBack) {
  const auto log = shell_.data().path() / "generator.json";
  // The fake generator writes its arguments and the card it was given to this log. The test needs
  // that because the card file itself is gone once the export returns.
  shell_.env().set("FOLIUM_BIN", KESTRUNE_FAKE_PDF_GEN).set("FAKE_PDF_GEN_LOG", log.string());
  auto reply = export_pdf({{"exampleImageBase64", "aW1n"}});
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(json::parse(reply.json), output_);
  EXPECT_TRUE(tmp_is_empty()) << "the card file is removed";

  std::ifstream in(log);
  auto seen = json::parse(in);
  // The arguments are the flag, the card file and the output path; the middle one is a temporary
  // name, so its value is not compared.
  ASSERT_EQ(seen["args"].size(), 3u);
  EXPECT_EQ(seen["args"][0], "--template-card");
  EXPECT_EQ(seen["args"][2], output_);
  const std::string card = seen["card"];
  // The order of members is checked on the text, since the comparison of parsed objects below
  // ignores it. The names come in alphabetical order, so created_at leads.
  EXPECT_TRUE(card.starts_with("{\n  \"created_at\": ")) << card;
  auto parsed = json::parse(card);
  EXPECT_EQ(parsed, (json{{"created_at", made_["createdAt"]},
                          {"example_image_base64", "aW1n"},
                          {"format", "TX-TPL-V1"},
                          {"primary_color", "#00BCD4"},
                          {"secondary_color", "#1a1a2e"},
                          {"template",
                           {{"author", "ada"},
                            {"description", "Warm stills"},
                            {"example_prompt", "a harbour"},
                            {"name", "Mood board"},
                            {"prefix", "Oil painting of"},
                            {"suffix", "warm light"},
                            {"tags", {"paint", "warm"}}}}}));

  // The reply is a JSON string that holds the payload's own JSON text. One parse takes off the
  // outer layer, and the import gets the text inside.
  auto payload = shell_.invoke("extract_template_from_pdf", {{"pdfPath", output_}});
  ASSERT_TRUE(payload.ok) << payload.json;
  auto imported = shell_.invoke("import_user_template",
                                {{"payloadJson", json::parse(payload.json)}, {"sourcePdfPath", output_}});
  ASSERT_TRUE(imported.ok) << imported.json;
  // The original is still in the store, so the name from the card gets a number.
  EXPECT_EQ(json::parse(imported.json)["name"], "Mood board (2)");
  EXPECT_EQ(json::parse(imported.json)["examplePrompt"], "a harbour");
  EXPECT_TRUE(std::filesystem::is_regular_file(shell_.store_dir() / "imported" / "card.pdf"));
}

TEST_F(TemplatePdfExport, ACardWithoutExamplesHasFewerMembers) {
  UserTemplate plain;
  plain.tags = {};
  const auto card = template_card(plain, std::nullopt);
  // Without an image the card has five members instead of six, and without an example prompt its
  // template has six instead of seven: unset values are left out, not written as null.
  EXPECT_EQ(card.size(), 5u);
  EXPECT_EQ(card["template"].size(), 6u);
}

TEST_F(TemplatePdfExport, AFailingGeneratorShowsItsErrorOutput) {
  shell_.env().set("FOLIUM_BIN", KESTRUNE_FAKE_PDF_GEN).set("FAKE_PDF_GEN_MODE", "fail");
  auto reply = export_pdf();
  EXPECT_FALSE(reply.ok);
  // The generator's error output is passed on as it came, with its final line break.
  EXPECT_EQ(json::parse(reply.json), "folium failed: pdf-gen: cannot lay out the card: font missing\n");
  EXPECT_TRUE(tmp_is_empty());
}

TEST_F(TemplatePdfExport, AHangingGeneratorIsStoppedAtTheTimeOut) {
  shell_.env().set("FOLIUM_BIN", KESTRUNE_FAKE_PDF_GEN).set("FAKE_PDF_GEN_MODE", "hang");
  // Called directly and not through the shell, so that the test can pass a limit of one second.
  // The card file must be removed on this way out as well.
  auto answer = export_template_pdf(shell_.store_dir(), {made_["id"], output_, std::nullopt}, std::chrono::seconds(1));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Failed to run folium: no answer within 1 seconds");
  EXPECT_TRUE(tmp_is_empty());
}

TEST(TemplatePdfExtract, PathsAreResolvedAndMustBeFiles) {
  testing::TemplateShell shell;
  // Neither the extension nor a PDF header is needed: the payload is found in plain text after
  // other words.
  const auto file = shell.data().write("docs/plain.txt", "notes " + kPayload);
  std::filesystem::create_symlink(file, shell.data().path() / "link.pdf");
  // "~" is resolved against HOME, so this has to be set before the commands run. The second path
  // also goes through a symbolic link.
  shell.env().set("HOME", shell.data().str());
  for (const char* path : {"~/docs/plain.txt", "~/link.pdf"}) {
    auto reply = shell.invoke("extract_template_from_pdf", {{"pdfPath", path}});
    ASSERT_TRUE(reply.ok) << path << ": " << reply.json;
    EXPECT_EQ(json::parse(reply.json), kPayload);
  }
  auto missing = shell.invoke("extract_template_from_pdf", {{"pdfPath", "~/gone.pdf"}});
  EXPECT_EQ(json::parse(missing.json), "Failed to read PDF: No such file or directory (os error 2)");
  auto folder = shell.invoke("extract_template_from_pdf", {{"pdfPath", "~/docs"}});
  // A folder is refused with the system's own error text, just as a missing file is.
  EXPECT_EQ(json::parse(folder.json), "Failed to read PDF: Is a directory (os error 21)");
}

// Another program shortening the file while it is scanned: every answer is a result or an
// error, never a fault that ends the process.
TEST(TemplatePdfExtract, AFileShortenedDuringTheScanGivesAnAnswer) {
  testing::TemplateShell shell;
  // The token sits behind 16 MiB of filler, so a scan has a long way to go while the other thread
  // changes the size.
  const auto file = shell.data().write("big.pdf", std::string(16 << 20, 'x') + " TX-TPL:" + base64(kPayload) + "\n");
  // Read before the thread starts, because afterwards the size may be 0 at that moment.
  const auto full_size = std::filesystem::file_size(file);
  std::atomic<bool> done = false;
  // Growing a file after cutting it to 0 fills it with zero bytes, so the token is gone after the
  // first cut and later rounds find no template. Reading a memory-mapped file past its new end
  // raises SIGBUS, the kind of fault this test would reveal.
  std::thread shortener([&] {
    while (!done.load()) {
      ::truncate(file.c_str(), 0);
      ::truncate(file.c_str(), static_cast<off_t>(full_size));
    }
  });
  for (int round = 0; round < 40; ++round) {
    auto reply = shell.invoke("extract_template_from_pdf", {{"pdfPath", file.string()}});
    // Success is possible only while the token is still in the file, so both outcomes are accepted
    // and just the error text is fixed. EXPECT keeps the test going to the join below; leaving
    // early would destroy a running thread and end the process.
    if (!reply.ok) { EXPECT_EQ(json::parse(reply.json), std::string(kNoTemplateInPdf)); }
  }
  // Has to come before join, as the thread loops until it sees this flag.
  done = true;
  shortener.join();
}

}  // namespace
}  // namespace kestrune::commands::user_templates
