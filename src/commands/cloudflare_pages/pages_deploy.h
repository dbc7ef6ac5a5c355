#pragma once
// Direct upload of a local folder to a Pages project: the walk, the fingerprints, the missing-file
// check, the upload in batches, the hash registration and the deployment from the manifest.

#include <expected>
#include <filesystem>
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

// The site's files in walk order. Folders whose names begin with "." and "node_modules" are
// skipped (hidden files are kept); a folder link is followed only while its target stays inside
// `directory` and is not a folder the walk is already inside.
std::expected<std::vector<CfSiteFile>, std::string> collect_files(const std::filesystem::path& directory);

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
// Cloudflare is missing and deploys every file on `branch`.
std::expected<CfDeployment, std::string> deploy_directory(const CfClient& client, const std::string& project_name,
                                                          const std::filesystem::path& directory,
                                                          const std::string& branch);

}  // namespace kestrune::commands::cloudflare_pages
