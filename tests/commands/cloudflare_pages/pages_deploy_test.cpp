// The direct upload against a loopback Cloudflare API v4: the walk with its hidden folders and
// folder links, the fingerprints and content types, the batches, and every refusal of the course.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "base/base64.h"
#include "commands/cloudflare_pages/pages_deploy.h"
#include "fakes/fake_server.h"
#include "support/temp_folder.h"

namespace kestrune::commands::cloudflare_pages {
namespace {

namespace fs = std::filesystem;

const std::string kProjects = "/client/v4/accounts/acct/pages/projects";
const std::string kAssets = "/client/v4/pages/assets";

CfClient client_for(const fakes::FakeServer& server) {
  return CfClient("cf-token", "acct", server.base_url() + "/client/v4");
}

std::string listing(const std::string& names, int page, int total_pages) {
  return R"({"success":true,"result":[)" + names + R"(],"result_info":{"page":)" + std::to_string(page) +
         R"(,"total_pages":)" + std::to_string(total_pages) + "}}";
}

const fakes::Reply kToken = fakes::Reply::json(200, R"({"success":true,"result":{"jwt":"jwt-1"}})");
const fakes::Reply kDeployed = fakes::Reply::json(
    200, R"({"success":true,"result":{"id":"dep-1","url":"https://dep-1.site.pages.dev","environment":"production"}})");

// Answers the check-missing call with every hash it is asked about.
fakes::Reply all_missing(const std::vector<CfSiteFile>& files) {
  nlohmann::json hashes = nlohmann::json::array();
  for (const auto& file : files) hashes.push_back(file.hash);
  return fakes::Reply::json(200, nlohmann::json{{"success", true}, {"result", hashes}}.dump());
}

TEST(PagesWalk, ContentTypesAndFingerprints) {
  const std::pair<std::string_view, std::string_view> types[] = {
      {"LOGO.PNG", "image/png"}, {"README", "application/octet-stream"},
      {"archive.tar.gz", "application/octet-stream"}, {"site.webmanifest", "application/manifest+json"},
      {"app.MJS", "application/javascript"}, {"trailing.", "application/octet-stream"},
      {"a.woff2", "font/woff2"}, {"x.htm", "text/html"}, {"notes.md", "text/markdown"}, {"f.ico", "image/x-icon"}};
  for (const auto& [name, type] : types) EXPECT_EQ(content_type_for(name), type) << name;
  EXPECT_EQ(file_hash(""), "e3b0c44298fc1c149afbf4c8996fb924");
  EXPECT_EQ(file_hash("abc"), "ba7816bf8f01cfea414140de5dae2223");

  testing::TempFolder site;
  site.write("old.site/notes", "n");
  site.write(".htaccess", "deny");
  site.write(".well-known/security.txt", "s");
  site.write(".git/config", "c");
  site.write("node_modules/m/index.js", "m");
  site.write("deep/node_modules_not/x.js", "x");
  site.write("empty.txt", "");
  site.write("back\\slash.css", "s");
  site.write(std::string(".odd\xff") + "/kept.txt", "k");  // not UTF-8: never taken for hidden
  auto files = collect_files(site.path());
  ASSERT_TRUE(files) << files.error();
  std::vector<std::string> paths;
  for (const auto& file : *files) paths.push_back(file.path + " " + file.content_type);
  std::ranges::sort(paths);
  EXPECT_EQ(paths, (std::vector<std::string>{"/.htaccess application/octet-stream",
                                             "/.odd\ufffd/kept.txt text/plain", "/back/slash.css text/css",
                                             "/deep/node_modules_not/x.js application/javascript",
                                             "/empty.txt text/plain", "/old.site/notes application/octet-stream"}));

  fs::create_symlink(site.path() / "nothing-here", site.path() / "broken");
  const auto broken = collect_files(site.path());
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("Failed to read " + (site.path() / "broken").string() + ": ")) << broken.error();
  EXPECT_TRUE(collect_files(site.path() / "missing").error().starts_with("Failed to read dir "));
}

// A deployment is public: links out of the folder (absolute, into a home's keys, relative) are
// skipped and listed, a repository's own folder is never sent, and files named like secrets are
// left out and listed unless they were asked for.
TEST(PagesWalk, SendsOnlyTheSiteItself) {
  testing::TempFolder home;
  home.write(".ssh/id_ed25519", "PRIVATE KEY");
  home.write("passwd", "root:x:0:0");
  testing::TempFolder workspace;
  const auto site = workspace.path() / "a" / "site";
  const auto write = [](const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  };
  write(site / "index.html", "<p>hi</p>");
  write(workspace.path() / "a" / "notes.txt", "beside the site");
  write(site / ".git" / "config", "[remote]");
  write(site / "sub" / ".git", "gitdir: ../.git");
  write(site / ".env", "KEY=1");
  write(site / "api" / ".env.production", "KEY=2");
  write(site / ".htpasswd", "u:hash");
  write(site / "certs" / "server.PEM", "pem");
  write(site / "keys" / "id_rsa", "rsa");
  write(site / "keys" / "id_ed25519.pub", "pub");
  write(site / "id_card.png", "png");
  write(site / "envelope.txt", "kept");
  fs::create_symlink(home.path() / "passwd", site / "passwd.txt");
  fs::create_symlink(home.path() / ".ssh" / "id_ed25519", site / "key.txt");
  fs::create_symlink("../../notes.txt", site / "sub" / "notes.txt");
  fs::create_symlink("index.html", site / "home.html");           // inside: sent
  fs::create_symlink(".git/config", site / "config.txt");         // into the repository folder
  fs::create_symlink(".env", site / "settings.txt");              // a secret by another name
  fs::create_directory_symlink(home.path() / ".ssh", site / "ssh");  // a folder out of the site

  struct Case {
    bool include_secrets;
    std::vector<std::string> sent;
    std::vector<std::string> left_out;
  };
  const std::vector<std::string> skipped = {"/key.txt", "/passwd.txt", "/ssh", "/sub/notes.txt"};
  // A ".pem" is judged by what it holds, and a public key is no secret.
  const std::vector<std::string> secrets = {"/.env", "/.htpasswd", "/api/.env.production", "/keys/id_rsa",
                                            "/settings.txt"};
  for (const auto& c : std::vector<Case>{
           {false,
            {"/certs/server.PEM", "/envelope.txt", "/home.html", "/id_card.png", "/index.html",
             "/keys/id_ed25519.pub"},
            secrets},
           {true,
            {"/.env", "/.htpasswd", "/api/.env.production", "/certs/server.PEM", "/envelope.txt", "/home.html",
             "/id_card.png", "/index.html", "/keys/id_ed25519.pub", "/keys/id_rsa", "/settings.txt"},
            {}},
       }) {
    auto walked = collect_site(site, c.include_secrets);
    ASSERT_TRUE(walked) << walked.error();
    std::vector<std::string> sent;
    for (const auto& file : walked->files) {
      sent.push_back(file.path);
      EXPECT_NE(file.content, "PRIVATE KEY");
      EXPECT_NE(file.content, "[remote]");
    }
    std::ranges::sort(sent);
    std::ranges::sort(walked->skipped);
    std::ranges::sort(walked->left_out);
    EXPECT_EQ(sent, c.sent) << c.include_secrets;
    EXPECT_EQ(walked->skipped, skipped) << c.include_secrets;
    EXPECT_EQ(walked->left_out, c.left_out) << c.include_secrets;
  }
  for (const auto* name : {".env", ".ENV.local", "a.env", "env.prod", ".htpasswd", "htpasswd", "id_rsa", "id_dsa.old",
                           "id_ecdsa_sk", "id_ed25519", "netrc.txt", ".netrc.txt", ".git-credentials.txt"})
    EXPECT_TRUE(is_secret_file_name(name)) << name;
  for (const auto* name : {"env", "env.js", "env.json", "a.env.html", ".environment", "pem.txt", "a.pem",
                           "id_card.png", "id_ed25519.pub", "id_rsa.pub.bak", "my_id_rsa", "netrc.txt.html"})
    EXPECT_FALSE(is_secret_file_name(name)) << name;
}

// A hard link makes a file outside the site one of its files without a link to follow: a file
// with a name the walk did not meet in the site (outside it, in a hidden folder, or a secret's
// name that is left out) is skipped and listed; one whose every name is the site's own is sent.
// The file tools' protected names are left out and listed like the other secrets, whatever their
// case, unless they were asked for.
TEST(PagesWalk, HardLinksAndTheProtectedNames) {
  testing::TempFolder outside;
  const auto key = outside.write("deploy-key", "PRIVATE KEY");
  testing::TempFolder site;
  site.write("index.html", "<p>hi</p>");
  site.write("a.txt", "twice");
  fs::create_hard_link(key, site.path() / "notes.txt");
  fs::create_directories(site.path() / "sub");
  fs::create_hard_link(site.path() / "a.txt", site.path() / "sub" / "b.txt");  // both names inside
  site.write("c.txt", "three names");
  fs::create_hard_link(site.path() / "c.txt", site.path() / "c2.txt");
  fs::create_hard_link(site.path() / "c.txt", site.path() / "sub" / "c3.txt");
  fs::create_symlink("c.txt", site.path() / "c-link.txt");  // a link is no name of its own
  site.write("h.txt", "also hidden");
  fs::create_directories(site.path() / ".private");
  fs::create_hard_link(site.path() / "h.txt", site.path() / ".private" / "h.txt");
  site.write(".env.local", "KEY=1");
  fs::create_hard_link(site.path() / ".env.local", site.path() / "settings.txt");  // a secret's other name
  for (const auto* name : {"server.key", "credentials.json", "config/credentials", "secrets.yaml", "app/tls.key",
                           "certs/site.pem", "Server.KEY", "CREDENTIALS.txt", "Secrets.Yaml"})
    site.write(name, "protected");  // a ".pem" is judged by what it holds: this one is sent
  site.write("keyboard.js", "kept");
  site.write("monkey.keys.css", "kept");
  site.write("my-credentials-guide.html", "kept");

  struct Case {
    bool include_secrets;
    std::vector<std::string> sent;
    std::vector<std::string> skipped;
    std::vector<std::string> left_out;
  };
  const std::vector<std::string> kept = {"/a.txt",      "/c-link.txt",  "/c.txt",
                                         "/c2.txt",     "/certs/site.pem", "/index.html",  "/keyboard.js",
                                         "/monkey.keys.css", "/my-credentials-guide.html", "/sub/b.txt",
                                         "/sub/c3.txt"};
  const std::vector<std::string> protected_names = {
      "/.env.local",   "/CREDENTIALS.txt", "/Secrets.Yaml", "/Server.KEY", "/app/tls.key",
      "/config/credentials", "/credentials.json", "/secrets.yaml", "/server.key"};
  std::vector<std::string> everything = kept;
  everything.insert(everything.end(), protected_names.begin(), protected_names.end());
  everything.push_back("/settings.txt");
  std::ranges::sort(everything);
  for (const auto& c : std::vector<Case>{
           {false, kept, {"/h.txt", "/notes.txt", "/settings.txt"}, protected_names},
           {true, everything, {"/h.txt", "/notes.txt"}, {}},
       }) {
    auto walked = collect_site(site.path(), c.include_secrets);
    ASSERT_TRUE(walked) << walked.error();
    std::vector<std::string> sent;
    for (const auto& file : walked->files) {
      sent.push_back(file.path);
      EXPECT_NE(file.content, "PRIVATE KEY");
      if (file.path.starts_with("/c.") || file.path.starts_with("/c2") || file.path.starts_with("/c-") ||
          file.path == "/sub/c3.txt") {
        EXPECT_EQ(file.content, "three names") << file.path;
          }
    }
    // The walk's order holds: the linked files sit where they were met.
    EXPECT_EQ(walked->files.size(), sent.size());
    std::ranges::sort(sent);
    std::ranges::sort(walked->skipped);
    std::ranges::sort(walked->left_out);
    EXPECT_EQ(sent, c.sent) << c.include_secrets;
    EXPECT_EQ(walked->skipped, c.skipped) << c.include_secrets;
    EXPECT_EQ(walked->left_out, c.left_out) << c.include_secrets;
  }
}

// The site paths of the files a walk sends, sorted.
std::vector<std::string> sorted_sent_paths(const CfSiteWalk& walked) {
  std::vector<std::string> sent;
  for (const auto& file : walked.files) sent.push_back(file.path);
  std::ranges::sort(sent);
  return sent;
}

// The well-known credential files and key stores are left out of a deployment whatever their case
// and folder, and sent when asked for; names that only look alike are sent.
TEST(PagesWalk, CredentialFilesAndKeyStoresAreLeftOut) {
  testing::TempFolder site;
  const std::vector<std::string> credentials = {
      "/.netrc",        "/sub/.netrc",      "/_netrc",        "/.npmrc",      "/.yarnrc.yml",  "/.git-credentials",
      "/.pgpass",       "/.pypirc",         "/.dockercfg",    "/.my.cnf",     "/.s3cfg",       "/.bash_history",
      "/.zsh_history",  "/.psql_history",   "/Server.KEY",    "/CREDENTIALS.txt", "/certs/site.p12", "/site.PFX",
      "/release.jks",   "/app.keystore",    "/putty.ppk",     "/vault.kdbx",  "/a/.NETRC",     "/.Env",
      "/keys/ID_RSA"};
  const std::vector<std::string> look_alikes = {"/netrc.html", "/npmrc.md", "/history.html", "/p12.txt",
                                                "/bash_history.txt", "/jks-guide.html", "/index.html"};
  for (const auto& name : credentials) site.write(name.substr(1), "secret");
  for (const auto& name : look_alikes) site.write(name.substr(1), "page");
  for (const bool include : {false, true}) {
    auto walked = collect_site(site.path(), include);
    ASSERT_TRUE(walked) << walked.error();
    const auto sent = sorted_sent_paths(*walked);
    std::ranges::sort(walked->left_out);
    auto expected_left_out = credentials;
    std::ranges::sort(expected_left_out);
    auto expected_sent = look_alikes;
    if (include) expected_sent.insert(expected_sent.end(), credentials.begin(), credentials.end());
    std::ranges::sort(expected_sent);
    EXPECT_EQ(sent, expected_sent) << include;
    EXPECT_EQ(walked->left_out, include ? std::vector<std::string>{} : expected_left_out) << include;
  }
}

// More files that hold a credential by their name (a shell's per-folder variables, a vault's
// token, infrastructure state, a coin wallet), backup copies of protected names, and files of any
// name that hold a private key anywhere: left out and listed, and sent when asked for; files that
// only look alike are sent.
TEST(PagesWalk, MoreCredentialsBackupCopiesAndPrivateKeysAreLeftOut) {
  // A key has its body: a header alone, or a placeholder between the lines, is none.
  const std::string body = std::string(64, 'A') + "\n" + std::string(64, 'B') + "\n";
  const std::string pem_rsa = "-----BEGIN RSA PRIVATE KEY-----\nMIIEow" + body + "-----END RSA PRIVATE KEY-----\n";
  const std::string pem_pkcs8 = "-----BEGIN PRIVATE KEY-----\nMIIE" + body + "-----END PRIVATE KEY-----";
  const std::string service_account = R"({"type": "service_account", "project_id": "p", "private_key_id": "1a",
  "private_key" : "-----BEGIN PRIVATE KEY-----\nMIIE\n-----END PRIVATE KEY-----\n", "client_email": "a@p.iam"})";
  struct Row {
    std::string path;
    std::string content;
    bool left_out;
  };
  const std::vector<Row> rows = {
      {"/.envrc", "export AWS_SECRET_ACCESS_KEY=x", true},
      {"/sub/.vault-token", "hvs.x", true},
      {"/infra/terraform.tfstate", "{}", true},
      {"/infra/terraform.tfstate.backup", "{}", true},
      {"/Terraform.TFSTATE", "{}", true},
      {"/wallet.dat", "coins", true},
      {"/.npmrc.bak", "//registry/:_authToken=x", true},
      {"/.htpasswd.orig", "u:hash", true},
      {"/id_ed25519.old", "key", true},
      {"/server.key~", "key", true},
      {"/certs/site.pem.bak", "pem", false},
      {"/credentials.json.old", "{}", true},
      {"/.pgpass.bak~", "h:5432:*:u:pw", true},
      {"/Config.Key.ORIG", "key", true},
      // A private key whatever the file is called.
      {"/notes.txt", pem_rsa, true},
      {"/deploy.json", service_account, true},
      {"/ssh.txt", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjE" + body +
                       "-----END OPENSSH PRIVATE KEY-----", true},
      {"/pkcs8.html", "<pre>-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIF" + body +
                          "-----END ENCRYPTED PRIVATE KEY-----</pre>", true},
      {"/ec.txt", "-----BEGIN EC PRIVATE KEY-----\nMHc" + body + "-----END EC PRIVATE KEY-----", true},
      {"/pgp.asc", "-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQ" + body + "=Xk2p\n-----END PGP PRIVATE KEY BLOCK-----",
       true},
      {"/late.txt", std::string(4096 - 10, 'x') + "\n" + pem_pkcs8, true},
      // Headers alone: a library's constants, a tutorial's example.
      {"/pem-lib.js", "const H = '-----BEGIN RSA PRIVATE KEY-----', F = '-----END RSA PRIVATE KEY-----';", false},
      {"/ec-header.txt", "-----BEGIN EC PRIVATE KEY-----\nMHc", false},
      {"/pgp-header.asc", "-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQ", false},
      {"/key.js", "const k = {\"private_key\":\"abc\"};", false},
      // Look-alikes.
      {"/envrc.html", "page", false},
      {"/index.html.bak", "<p>old</p>", false},
      {"/notes.old", "old notes", false},
      {"/tfstate.md", "about state", false},
      {"/wallet.html", "page", false},
      {"/public.txt", "-----BEGIN PUBLIC KEY-----\nMIIB\n-----END PUBLIC KEY-----", false},
      {"/cert.crt", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----", false},
      {"/guide.html", "<p>Keep your private key and your private_key_id safe.</p>", false},
      {"/ids.json", R"({"private_key_id": "1a", "private_keys": 2})", false},
      {"/beyond.txt", std::string(4096, 'x') + pem_rsa, true},
      {"/split.txt", "-----BEGIN RSA\nPRIVATE KEY-----", false},
  };
  testing::TempFolder site;
  for (const auto& row : rows) site.write(row.path.substr(1), row.content);
  // A key under two names of the site: each is judged by what it holds.
  fs::create_hard_link(site.path() / "notes.txt", site.path() / "sub" / "notes-copy.txt");
  for (const bool include : {false, true}) {
    auto walked = collect_site(site.path(), include);
    ASSERT_TRUE(walked) << walked.error();
    const auto sent = sorted_sent_paths(*walked);
    std::ranges::sort(walked->left_out);
    std::vector<std::string> expected_sent, expected_left_out;
    for (const auto& row : rows) (include || !row.left_out ? expected_sent : expected_left_out).push_back(row.path);
    (include ? expected_sent : expected_left_out).push_back("/sub/notes-copy.txt");
    std::ranges::sort(expected_sent);
    std::ranges::sort(expected_left_out);
    EXPECT_EQ(sent, expected_sent) << include;
    EXPECT_EQ(walked->left_out, expected_left_out) << include;
    EXPECT_TRUE(walked->skipped.empty()) << include;
  }
}

// Real keys and certificates, made once: the walk must tell them apart by their structure.
struct KeyMaterial {
  std::string pkcs8_der, encrypted_pkcs8_der, pkcs1_der, sec1_der, ec_pkcs8_der;
  std::string public_key_der, rsa_public_der, certificate_der, certificate_pem, rsa_key_pem;
};

template <class T>
std::string der_of(const T* value, int (*encode)(const T*, unsigned char**)) {
  unsigned char* bytes = nullptr;
  const int length = encode(value, &bytes);
  EXPECT_GT(length, 0);
  std::string out(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(std::max(length, 0)));
  OPENSSL_free(bytes);
  return out;
}

template <class Write>
std::string bio_text(Write write) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  EXPECT_EQ(write(bio.get()), 1);
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(length));
}

const KeyMaterial& key_material() {
  static const KeyMaterial made = [] {
    using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
    const Key rsa(EVP_RSA_gen(1024), EVP_PKEY_free);
    const Key ec(EVP_EC_gen("P-256"), EVP_PKEY_free);
    KeyMaterial out;
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, decltype(&PKCS8_PRIV_KEY_INFO_free)> info(EVP_PKEY2PKCS8(rsa.get()),
                                                                                   PKCS8_PRIV_KEY_INFO_free);
    out.pkcs8_der = der_of<PKCS8_PRIV_KEY_INFO>(info.get(), i2d_PKCS8_PRIV_KEY_INFO);
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, decltype(&PKCS8_PRIV_KEY_INFO_free)> ec_info(EVP_PKEY2PKCS8(ec.get()),
                                                                                      PKCS8_PRIV_KEY_INFO_free);
    out.ec_pkcs8_der = der_of<PKCS8_PRIV_KEY_INFO>(ec_info.get(), i2d_PKCS8_PRIV_KEY_INFO);
    out.encrypted_pkcs8_der = bio_text([&](BIO* bio) {
      return i2d_PKCS8PrivateKey_bio(bio, rsa.get(), EVP_aes_128_cbc(), const_cast<char*>("pass"), 4, nullptr,
                                     nullptr);
    });
    out.pkcs1_der = der_of<EVP_PKEY>(rsa.get(), i2d_PrivateKey);
    out.sec1_der = der_of<EVP_PKEY>(ec.get(), i2d_PrivateKey);
    out.public_key_der = der_of<EVP_PKEY>(rsa.get(), i2d_PUBKEY);
    out.rsa_public_der = der_of<EVP_PKEY>(rsa.get(), i2d_PublicKey);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 7);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_set_pubkey(cert.get(), rsa.get());
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("site.example"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
    EXPECT_GT(X509_sign(cert.get(), rsa.get(), EVP_sha256()), 0);
    out.certificate_der = der_of<X509>(cert.get(), i2d_X509);
    out.certificate_pem = bio_text([&](BIO* bio) { return PEM_write_bio_X509(bio, cert.get()); });
    out.rsa_key_pem = bio_text([&](BIO* bio) {
      return PEM_write_bio_PrivateKey_traditional(bio, rsa.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return out;
  }();
  return made;
}

// Every file is judged by all it holds, within the host's own size limit: keys after a
// certificate chain or a long comment, DER keys, private JSON Web Keys, OAuth refresh tokens,
// kubeconfig credentials and a PHP site's database password are left out and listed, as are the
// environment files without their leading dot and the dotless netrc, npmrc and pgpass; each is
// sent when asked for. Certificates, public keys and files that only mention a token are sent.
TEST(PagesWalk, FilesAreJudgedByAllTheyHold) {
  const auto& keys = key_material();
  // The fixtures are the forms they stand for: PKCS#1 is a bare INTEGER list, PKCS#8 names its
  // algorithm after the version.
  ASSERT_EQ(keys.pkcs1_der.substr(4, 4), std::string("\x02\x01\x00\x02", 4));
  ASSERT_EQ(keys.pkcs8_der.substr(4, 4), std::string("\x02\x01\x00\x30", 4));
  std::string chain;
  while (chain.size() < 5200) chain += keys.certificate_pem;
  const std::string comment = [] {
    std::string text;
    while (text.size() < 6 * 1024) text += "# deploy key for the release job, rotated every quarter\n";
    return text;
  }();
  const std::string kubeconfig_head =
      "apiVersion: v1\nkind: Config\nclusters:\n- cluster:\n    server: https://10.0.0.1:6443\n  name: prod\n"
      "contexts:\n- context:\n    cluster: prod\n    user: admin\n  name: prod\ncurrent-context: prod\n";
  // A DigestInfo has EncryptedPrivateKeyInfo's shape, with a digest for its algorithm.
  const std::string digest_info = std::string("\x30\x31\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00"
                                              "\x04\x20", 19) + std::string(32, '\x5a');
  struct Row {
    std::string path;
    std::string content;
    bool left_out;
  };
  const std::vector<Row> rows = {
      {"/haproxy.crt", chain + keys.rsa_key_pem, true},
      {"/deploy_key", comment + "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA" +
                                std::string(100, 'Q') + "\n-----END OPENSSH PRIVATE KEY-----\n", true},
      {"/key.der", keys.pkcs8_der, true},
      {"/keys/ec.bin", keys.ec_pkcs8_der, true},
      {"/rsa-key.der", keys.pkcs1_der, true},
      {"/ec-key", keys.sec1_der, true},
      {"/locked.der", keys.encrypted_pkcs8_der, true},
      {"/kubeconfig", kubeconfig_head + "users:\n- name: admin\n  user:\n    token: eyJhbGciOiJSUzI1NiJ9.e30.c2ln\n",
       true},
      {"/etc/admin.conf", kubeconfig_head + "users:\n- name: admin\n  user:\n    client-certificate-data: LS0tLS1\n"
                                            "    client-key-data: LS0tLS1CRUdJTiBSU0E=\n", true},
      {"/cluster/config", "clusters:\n- name: c\nusers:\n- name: u\n  user:\n    auth-provider:\n      config:\n"
                          "        refresh-token: \"1//0gabc\"\n", true},
      {"/production.env", "DATABASE_URL=postgres://u:p@db/site", true},
      {"/config/Staging.ENV", "API_KEY=x", true},
      {"/env.production", "API_KEY=x", true},
      {"/env.local.bak", "API_KEY=x", true},
      {"/token.json", R"({"token": "ya29.a0Af", "refresh_token": "1//0gLxWq8vR3kT9mP2bN5cZ7", "client_id": "1.apps", "scopes": []})",
       true},
      {"/auth/session.json", R"({"user": "a", "refreshToken" : "AMf-vBxQ9kR2mT7pL4nW8cZ1yH"})", true},
      {"/jwk.json", R"({"kty": "EC", "crv": "P-256", "x": "f83O", "y": "x_FE", "d": "jpsQ"})", true},
      {"/auth/keys.json",
       R"({"keys": [{"kty": "RSA", "n": "0vx7", "e": "AQAB"}, {"kty": "oct", "k": "GawgguFyG", "d": "c2Vj"}]})", true},
      {"/netrc", "machine api.example login u password p", true},
      {"/npmrc", "//registry.npmjs.org/:_authToken=npm_x", true},
      {"/pgpass", "db:5432:*:u:pw", true},
      {"/pgpass.conf", "db:5432:*:u:pw", true},
      {"/.pgpass.conf", "db:5432:*:u:pw", true},
      {"/wp-config.php", "<?php\ndefine( 'DB_NAME', 'site' );\ndefine( 'DB_PASSWORD', 'hunter2' );\n", true},
      {"/old/config-copy.txt", "DEFINE(\"DB_PASSWORD\",\"hunter2\");", true},
      // Kept as before: an example of an environment file is still one by its name.
      {"/.env.example", "API_KEY=", true},
      // Sent: what only looks alike.
      {"/chain.crt", chain, false},
      {"/cert.der", keys.certificate_der, false},
      {"/public.der", keys.public_key_der, false},
      {"/rsa-public.der", keys.rsa_public_der, false},
      {"/digest.bin", digest_info, false},
      {"/short.bin", std::string("\x30\x06\x02\x01\x01\x02\x01\x00", 8), false},
      {"/api.json",
       R"({"note": "Send the refresh_token you got at sign-in", "token_count": 12, "refresh_token": null,)"
       R"( "refreshToken": "", "token": "public-demo", "d": "not a key"})", false},
      {"/jwks.json", R"({"keys": [{"kty": "RSA", "kid": "1", "use": "sig", "n": "0vx7", "e": "AQAB"}]})", false},
      {"/site.json", R"({"keys": [{"kty": "EC", "x": "f83O", "y": "x_FE"}], "icon": {"d": "M0 0h24v24H0z"}})", false},
      {"/keys.js", R"(export const jwk = {"kty": "EC", "crv": "P-256", "d": "jpsQ"};)", true},
      {"/ci/workflow.yml", "jobs:\n  build:\n    steps:\n      - uses: actions/checkout@v4\n        with:\n"
                                "          token: ${{ secrets.GITHUB_TOKEN }}\n", false},
      {"/kubeconfig-exec.yaml", kubeconfig_head + "users:\n- name: admin\n  user:\n    exec:\n      command: aws\n"
                                                  "      args: [eks, get-token]\n    token: \"\"\n", false},
      {"/docs.php",
       "<?php echo 'Set DB_PASSWORD in wp-config.php'; $p = getenv('DB_PASSWORD'); undefine('DB_PASSWORD');", false},
      {"/env.js", "window.env = {apiBase: '/api'};", false},
      {"/assets/env.css", "body{}", false},
      {"/environment.html", "<p>env</p>", false},
      {"/pgpass.html", "<p>How pgpass works</p>", false},
      {"/netrc.txt.html", "<p>netrc</p>", false},
  };
  testing::TempFolder site;
  for (const auto& row : rows) site.write(row.path.substr(1), row.content);
  for (const bool include : {false, true}) {
    auto walked = collect_site(site.path(), include);
    ASSERT_TRUE(walked) << walked.error();
    const auto sent = sorted_sent_paths(*walked);
    std::ranges::sort(walked->left_out);
    std::vector<std::string> expected_sent, expected_left_out;
    for (const auto& row : rows) (include || !row.left_out ? expected_sent : expected_left_out).push_back(row.path);
    std::ranges::sort(expected_sent);
    std::ranges::sort(expected_left_out);
    EXPECT_EQ(sent, expected_sent) << include;
    EXPECT_EQ(walked->left_out, expected_left_out) << include;
  }
}

// The host takes files up to 25 MiB: a larger one fails the deployment before it is read (a sparse
// file of 200 MB costs no disk here) and before any asset request; one of exactly 25 MiB is sent.
TEST(PagesDeploy, AFileOverTheHostsLimitIsRefusedBeforeItIsRead) {
  testing::TempFolder site;
  site.write("index.html", "<p>hi</p>");
  const auto sized = [&](const std::string& name, std::uintmax_t bytes) {
    const auto file = site.write(name, "");
    fs::resize_file(file, bytes);
  };
  sized("media/exact.bin", kMaxSiteFileBytes);
  auto walked = collect_site(site.path());
  ASSERT_TRUE(walked) << walked.error();
  EXPECT_EQ(walked->files.size(), 2U);

  sized("media/movie.mp4", 200'000'000);
  walked = collect_site(site.path());
  ASSERT_FALSE(walked);
  EXPECT_EQ(walked.error(),
            "File too large to deploy: /media/movie.mp4 (190.7 MiB). Cloudflare Pages accepts files up to 25 MiB.");

  fakes::FakeServer cf;
  cf.on("GET", kProjects, fakes::Reply::json(200, R"({"result":[{"name":"site"}]})"));
  cf.on("GET", kProjects + "/site/upload-token", kToken);
  auto deployed = deploy_site(client_for(cf), "site", site.path(), "main", false);
  ASSERT_FALSE(deployed);
  EXPECT_EQ(deployed.error(), walked.error());
  EXPECT_TRUE(cf.requests_to("GET", kProjects + "/site/upload-token").empty());
}

TEST(PagesDeploy, UploadsTheMissingFilesInBatchesAndDeploysTheManifest) {
  testing::TempFolder site;
  testing::TempFolder outside;
  outside.write("secret.txt", "not for the public");
  for (int i = 0; i < 117; ++i) site.write("pages/f" + std::to_string(i) + ".txt", "file " + std::to_string(i));
  site.write(".nojekyll", "");
  site.write("real/r.css", "body{}");
  site.write(".well-known/skip.txt", "hidden folder");
  site.write("node_modules/dep.js", "module");
  fs::create_directory_symlink(site.path() / "real", site.path() / "linked");  // inside: followed
  fs::create_directory_symlink(site.path(), site.path() / "real" / "loop");   // a cycle: ended
  fs::create_directory_symlink(outside.path(), site.path() / "out");          // outside: not followed
  auto files = collect_files(site.path());
  ASSERT_TRUE(files) << files.error();
  ASSERT_EQ(files->size(), 120u);

  fakes::FakeServer cf;
  // The project is on the second page of the listing: no creation.
  cf.on("GET", kProjects, {fakes::Reply::json(200, listing(R"({"name":"other"})", 1, 2)),
                           fakes::Reply::json(200, listing(R"({"name":"site"})", 2, 2))});
  cf.on("GET", kProjects + "/site/upload-token", kToken);
  cf.on("POST", kAssets + "/check-missing", all_missing(*files));
  cf.on("POST", kAssets + "/upload", fakes::Reply::json(200, R"({"success":true})"));
  cf.on("POST", kAssets + "/upsert-hashes", fakes::Reply::json(200, R"({"success":true})"));
  cf.on("POST", kProjects + "/site/deployments", kDeployed);

  auto deployed = deploy_site(client_for(cf), "site", site.path(), "preview", false);
  ASSERT_TRUE(deployed) << deployed.error();
  EXPECT_EQ(deployed->deployment.id, "dep-1");
  EXPECT_EQ(cf.requests_to("POST", kProjects).size(), 0u);
  const auto listed = cf.requests_to("GET", kProjects);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].target, kProjects + "?page=2");

  const auto uploads = cf.requests_to("POST", kAssets + "/upload");
  ASSERT_EQ(uploads.size(), 3u);
  std::vector<std::size_t> sizes;
  std::size_t css_entries = 0;
  for (const auto& upload : uploads) {
    EXPECT_EQ(upload.header("Authorization"), "Bearer jwt-1");
    EXPECT_EQ(upload.header("Content-Type"), "application/json");
    const auto batch = nlohmann::json::parse(upload.body);
    sizes.push_back(batch.size());
    for (const auto& entry : batch) {
      EXPECT_EQ(entry.size(), 4u);
      EXPECT_EQ(entry["base64"], true);
      if (entry["metadata"]["contentType"] == "text/css") {
        ++css_entries;
        EXPECT_EQ(entry["key"], file_hash("body{}"));
        EXPECT_EQ(entry["value"], base::base64_encode("body{}"));
      }
    }
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{50, 50, 20}));
  EXPECT_EQ(css_entries, 2u);  // one content, two paths: both sent

  for (const auto* path : {"/check-missing", "/upsert-hashes"}) {
    const auto sent = cf.requests_to("POST", kAssets + path);
    ASSERT_EQ(sent.size(), 1u) << path;
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer jwt-1");
    EXPECT_EQ(nlohmann::json::parse(sent[0].body)["hashes"].size(), 120u);
  }
  const auto created = cf.requests_to("POST", kProjects + "/site/deployments");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].header("Authorization"), "Bearer cf-token");
  std::map<std::string, std::string> fields;
  for (const auto& part : created[0].files) fields[part.name] = part.content;
  EXPECT_EQ(fields["branch"], "preview");
  const auto manifest = nlohmann::json::parse(fields["manifest"]);
  EXPECT_EQ(manifest.size(), 120u);
  EXPECT_EQ(manifest["/linked/r.css"], manifest["/real/r.css"]);
  EXPECT_EQ(manifest["/.nojekyll"], file_hash(""));
  for (const auto& [path, hash] : manifest.items()) {
    EXPECT_FALSE(path.starts_with("/out") || path.starts_with("/.well-known") || path.starts_with("/node_modules") ||
                 path.find("/loop/") != std::string::npos)
        << path;
  }
  // The fake groups parts by name, so their order is checked on the built form.
  const auto form = deployment_form(*files, "preview");
  ASSERT_EQ(form.size(), 2u);
  EXPECT_EQ(form[0].name, "manifest");
  EXPECT_EQ(form[1].name, "branch");
  EXPECT_FALSE(form[0].filename || form[0].content_type || form[1].filename || form[1].content_type);
}

TEST(PagesDeploy, RefusalsStopTheCourse) {
  testing::TempFolder site;
  site.write("index.html", "<p>hi</p>");
  site.write("b.css", "b");
  testing::TempFolder hidden_only;
  hidden_only.write(".git/HEAD", "ref");
  hidden_only.write("node_modules/x/y.js", "y");

  struct Case {
    std::string name;
    std::vector<std::pair<std::string, fakes::Reply>> routes;
    const testing::TempFolder* folder;
    std::string expected;
    std::vector<std::string> never;  // paths no request may reach
  };
  const auto upload_failing = fakes::Reply::text(413, "too big");
  const Case cases[] = {
      {"missing project, empty folder",
       {{"POST " + kProjects, fakes::Reply::json(200, R"({"result":{"name":"site"}})")}},
       &hidden_only,
       "No files found in directory to deploy.",
       {kProjects + "/site/upload-token"}},
      {"no jwt",
       {{"GET " + kProjects + "/site/upload-token", fakes::Reply::json(200, R"({"result":{"jwt":5}})")}},
       &site,
       "No JWT in upload token response",
       {kAssets + "/check-missing"}},
      {"token refused",
       {{"GET " + kProjects + "/site/upload-token",
         fakes::Reply::json(403, R"({"success":false,"errors":[{"message":"Authentication error"}]})")}},
       &site,
       "Cloudflare API error (403 Forbidden): Authentication error",
       {kAssets + "/check-missing"}},
      {"upload refused",
       {{"GET " + kProjects + "/site/upload-token", kToken},
        {"POST " + kAssets + "/check-missing",
         fakes::Reply::json(200, nlohmann::json{{"result", {file_hash("b")}}}.dump())},
        {"POST " + kAssets + "/upload", upload_failing}},
       &site,
       "CF upload failed 413 Content Too Large: too big",
       {kAssets + "/upsert-hashes", kProjects + "/site/deployments"}},
      {"upsert refused",
       {{"GET " + kProjects + "/site/upload-token", kToken},
        {"POST " + kAssets + "/check-missing", fakes::Reply::json(200, R"({"result":{"not":"an array"}})")},
        {"POST " + kAssets + "/upsert-hashes", fakes::Reply::text(500, "")}},
       &site,
       "CF upsert hashes 500 Internal Server Error: ",
       {kAssets + "/upload", kProjects + "/site/deployments"}},
      // Tokens an answer echoes are hidden: the API token, and the upload token on the asset calls.
      {"token refused, the API token echoed",
       {{"GET " + kProjects + "/site/upload-token",
         fakes::Reply::json(403, R"({"success":false,"errors":[{"message":"token cf-token lacks Pages:Edit"}]})")}},
       &site,
       "Cloudflare API error (403 Forbidden): token *** lacks Pages:Edit",
       {kAssets + "/check-missing"}},
      {"check-missing says it failed under a 200, the upload token echoed",
       {{"GET " + kProjects + "/site/upload-token", kToken},
        {"POST " + kAssets + "/check-missing",
         fakes::Reply::json(200, R"({"success":false,"errors":[{"message":"jwt-1 expired"}],"result":[]})")}},
       &site,
       "Cloudflare API error (200 OK): *** expired",
       {kAssets + "/upload", kAssets + "/upsert-hashes", kProjects + "/site/deployments"}},
      {"upload refused, the upload token echoed",
       {{"GET " + kProjects + "/site/upload-token", kToken},
        {"POST " + kAssets + "/check-missing",
         fakes::Reply::json(200, nlohmann::json{{"result", {file_hash("b")}}}.dump())},
        {"POST " + kAssets + "/upload",
         fakes::Reply::json(401, R"({"success":false,"errors":[{"code":8000000,"message":"bad jwt jwt-1"}],)"
                                 R"("echo":"jwt-1"})")}},
       &site,
       "CF upload failed 401 Unauthorized: bad jwt ***",
       {kAssets + "/upsert-hashes", kProjects + "/site/deployments"}},
      {"upsert refused in plain text, the upload token echoed",
       {{"GET " + kProjects + "/site/upload-token", kToken},
        {"POST " + kAssets + "/check-missing", fakes::Reply::json(200, R"({"result":[]})")},
        {"POST " + kAssets + "/upsert-hashes", fakes::Reply::text(401, "Bearer jwt-1 rejected")}},
       &site,
       "CF upsert hashes 401 Unauthorized: Bearer *** rejected",
       {kAssets + "/upload", kProjects + "/site/deployments"}},
      {"deployment unreadable",
       {{"GET " + kProjects + "/site/upload-token", kToken},
        {"POST " + kAssets + "/check-missing", fakes::Reply::json(200, R"({"result":[]})")},
        {"POST " + kAssets + "/upsert-hashes", fakes::Reply::json(200, "{}")},
        {"POST " + kProjects + "/site/deployments",
         fakes::Reply::json(200, R"({"result":{"id":"d","url":"u","environment":null}})")}},
       &site,
       "CF parse deployment: 200 OK: the answer was not understood (unexpected JSON)",
       {kAssets + "/upload"}},
  };
  for (const auto& c : cases) {
    fakes::FakeServer cf;
    cf.on("GET", kProjects, fakes::Reply::json(200, R"({"result":[]})"));
    if (c.name != "missing project, empty folder")
      cf.on("GET", kProjects, fakes::Reply::json(200, R"({"result":[{"name":"site"}]})"));
    for (const auto& [route, reply] : c.routes) {
      const auto space = route.find(' ');
      cf.on(route.substr(0, space), route.substr(space + 1), reply);
    }
    auto deployed = deploy_site(client_for(cf), "site", c.folder->path(), "main", false);
    ASSERT_FALSE(deployed) << c.name;
    EXPECT_TRUE(deployed.error().starts_with(c.expected)) << c.name << ": " << deployed.error();
    // The decoder's words never follow.
    if (c.name == "deployment unreadable") {
      EXPECT_EQ(deployed.error(), c.expected);
    }
    for (const auto& path : c.never) EXPECT_TRUE(cf.requests_to("POST", path).empty() && cf.requests_to("GET", path).empty()) << c.name << " " << path;
    if (c.name == "missing project, empty folder") {
      const auto created = cf.requests_to("POST", kProjects);
      ASSERT_EQ(created.size(), 1u);
      EXPECT_EQ(nlohmann::json::parse(created[0].body)["production_branch"], "main");
    }
    if (c.name == "upload refused") {
      const auto uploads = cf.requests_to("POST", kAssets + "/upload");
      ASSERT_EQ(uploads.size(), 1u);
      EXPECT_EQ(nlohmann::json::parse(uploads[0].body).size(), 1u);
    }
  }
}

}  // namespace
}  // namespace kestrune::commands::cloudflare_pages
