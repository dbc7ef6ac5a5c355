#pragma once
// Direct upload of a local folder to a Pages project: the walk, the fingerprints, the missing-file
// check, the upload in batches, the hash registration and the deployment from the manifest.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commands/cloudflare_pages/cf_client.h"

namespace kestrune::commands::cloudflare_pages {

struct CfSiteFile {
  std::string path;  // "/index.html": the site path, "/" separated
  std::string hash;  // the first 32 hex digits of the content's SHA-256
  std::string content;
  std::string content_type;
};

// Files sent per upload request.
inline constexpr std::size_t kUploadBatchSize = 50;
// The largest file Cloudflare Pages takes (25 MiB).
inline constexpr std::uint64_t kMaxSiteFileBytes = 25ULL * 1024 * 1024;

// What a walk of the site folder sends, and the site paths it did not send.
struct CfSiteWalk {
  std::vector<CfSiteFile> files;
  std::vector<std::string> skipped;   // links whose target lies outside the folder, hard-linked files
  std::vector<std::string> left_out;  // files named like secrets or holding a key, unless asked for
  std::map<std::string, std::string> left_out_reasons;  // why, for each path of left_out
};

// Why a file named like a secret was left out.
inline constexpr std::string_view kSecretNameReason = "is named like a secret file";

// The site's files in walk order. Folders whose names begin with "." and "node_modules" are
// skipped (hidden files are kept); a folder link is followed only while its target stays inside
// `directory` and is not a folder the walk is already inside. A deployment is public: a file
// whose real path lies outside `directory` is skipped, and so is a regular file with more hard
// links than the walk met names of it in the site (another name lies elsewhere, or is one the
// walk does not send); nothing in a ".git" folder or named ".git" is sent; files named like
// secrets (see is_secret_file_name) or matching the file tools' protected patterns (a ".pem" and a
// public "id_*.pub" are judged by what they hold), both without case and a backup copy's ending,
// and files that hold a private key or a credential anywhere in them (see find_secret in
// site_secrets.h) whatever their name, are left out with the reason, unless
// `include_secret_files`, or unless their site path is one of `include_paths` (the user's choice of
// single files a previous walk left out). A file larger than kMaxSiteFileBytes fails the walk
// before it is read.
std::expected<CfSiteWalk, std::string> collect_site(const std::filesystem::path& directory,
                                                    bool include_secret_files = false,
                                                    const std::set<std::string>& include_paths = {});
// The files of collect_site with secrets left out.
std::expected<std::vector<CfSiteFile>, std::string> collect_files(const std::filesystem::path& directory);

// Without case: ".env", ".env.*", "*.env" and "env.*", the well-known credential files
// (".htpasswd", ".netrc" and "netrc", ".npmrc" and "npmrc", ".git-credentials", ".pgpass" and
// "pgpass" with their "*.conf" and other endings, ".pypirc", ".dockercfg", ".my.cnf", ".envrc",
// ".vault-token", "terraform.tfstate" and its ".backup", "wallet.dat", ...), shell and prompt
// histories (".bash_history", ...), key stores and private keys ("*.pem", "*.p12", "*.pfx",
// "*.jks", "*.keystore", "*.ppk", ...) and SSH key files ("id_rsa", "id_ed25519.pub", ...); and a
// backup copy of any of them (ending in ".bak", ".orig", ".old" or "~"). An "env.*" or "pgpass.*"
// that ends as a page, script or style (".html", ".htm", ".js", ".mjs", ".cjs", ".css", ".md") is
// the site's own.
bool is_secret_file_name(std::string_view name);

// The first 32 lower-case hex digits of the SHA-256 of `bytes`.
std::string file_hash(std::string_view bytes);
// The content type of a lower-cased extension; "application/octet-stream" when unknown.
std::string_view mime_for_extension(std::string_view extension);
// The content type of a file name by its last extension.
std::string_view content_type_for(std::string_view file_name);

// The JSON array of one upload batch's entries.
std::string upload_batch_body(const std::vector<const CfSiteFile*>& batch);

// The deployment's form: "manifest" (site path to hash, compact JSON), then "branch".
std::vector<net::FormPart> deployment_form(const std::vector<CfSiteFile>& files, const std::string& branch);

// Creates the project (production branch `branch`) when it is not listed, then uploads what
// Cloudflare is missing and deploys every file of collect_site on `branch`; the answer lists what
// was not sent, and why.
std::expected<CfSiteDeployment, std::string> deploy_site(const CfClient& client, const std::string& project_name,
                                                         const std::filesystem::path& directory,
                                                         const std::string& branch, bool include_secret_files,
                                                         const std::set<std::string>& include_paths = {});

// The lines an answer adds for what a deployment did not send ("" when it sent everything):
// "Left out (not deployed): /a (why); /b (why)" and "Skipped (...): /c".
std::string not_sent_text(const CfSiteDeployment& deployed);

}  // namespace kestrune::commands::cloudflare_pages
