#include "commands/cloudflare_pages/pages_deploy.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <unordered_set>

#include "base/base64.h"
#include "base/glob.h"
#include "base/http_reason.h"
#include "base/real_path.h"
#include "base/unique_fd.h"
#include "base/utf8.h"
#include "commands/cloudflare_pages/site_secrets.h"
#include "commands/scanner/file_blocks.h"
#include "tool_file_ops/path_policy.h"

namespace kestrune::commands::cloudflare_pages {
namespace {

namespace fs = std::filesystem;

// Few enough that a site's large files spread over the threads, enough that handing out blocks
// costs nothing beside judging them.
constexpr std::size_t kFilesJudgedTogether = 8;

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// A backup copy's name without its ending ("id_rsa.bak", ".npmrc.orig", "server.key~"), `name`
// itself when it has none; one copy of a copy is still a copy.
std::string_view without_backup_ending(std::string_view name) {
  for (bool stripped = true; stripped;) {
    stripped = false;
    for (std::string_view ending : {".bak", ".orig", ".old", "~"}) {
      if (name.size() > ending.size() && lower(name.substr(name.size() - ending.size())) == ending) {
        name.remove_suffix(ending.size());
        stripped = true;
      }
    }
  }
  return name;
}

// An SSH public key ("id_ed25519.pub"): the site may publish it; the private key beside it is not.
bool is_public_key_name(std::string_view lowered_name) {
  return lowered_name.starts_with("id_") && lowered_name.ends_with(".pub");
}

struct ProtectedPattern {
  base::GlobPattern glob;
  bool names_ssh_keys = false;  // "**/id_rsa*": not for a public key
};

// The file tools' own protected patterns (keys, credentials, environment files), on site paths.
// A ".pem" may be a certificate chain the site serves: what it holds decides, as for any file.
const std::vector<ProtectedPattern>& protected_patterns() {
  static const std::vector<ProtectedPattern> patterns = [] {
    std::vector<ProtectedPattern> compiled;
    for (auto text : tool_file_ops::builtin_denied_patterns()) {
      if (text == "**/*.pem") continue;
      if (auto glob = base::GlobPattern::compile(text, base::GlobSyntax::Toolkit))
        compiled.push_back({std::move(*glob), text.starts_with("**/id_")});
    }
    return compiled;
  }();
  return patterns;
}

// Without case: a site is served to anyone, and "Server.KEY" is a key as much as "server.key" is.
// The patterns themselves are all lower case.
bool is_protected_site_path(std::string_view site_path) {
  const std::string text = lower(site_path);
  const std::string original(without_backup_ending(text));
  const bool public_key = is_public_key_name(original.substr(original.rfind('/') + 1));
  return std::ranges::any_of(protected_patterns(), [&](const ProtectedPattern& p) {
    if (public_key && p.names_ssh_keys) return false;
    return p.glob.matches(text) || p.glob.matches(original);
  });
}

std::string mebibytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

// One file opened for the walk: what is judged (its link count, its size) is what is then read.
struct OpenedFile {
  base::UniqueFd fd;
  struct stat info {};
};

std::expected<OpenedFile, std::string> open_file(const fs::path& path) {
  // Not blocking on a named pipe: it reads as empty.
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return std::unexpected(std::string(std::strerror(errno)));
  OpenedFile file{std::move(fd), {}};
  if (::fstat(file.fd.get(), &file.info) != 0) return std::unexpected(std::string(std::strerror(errno)));
  return file;
}

// Reads to the end; stops with `over` set once more than the host's limit came (a file that grew
// after it was judged).
std::expected<std::string, std::string> read_whole(const OpenedFile& file, bool& over) {
  std::string content;
  if (S_ISREG(file.info.st_mode)) content.reserve(static_cast<std::size_t>(file.info.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(file.fd.get(), buffer, sizeof buffer);
    if (got == 0) return content;
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return content;  // a pipe nobody writes to
      return std::unexpected(std::string(std::strerror(errno)));
    }
    content.append(buffer, static_cast<std::size_t>(got));
    if (content.size() > kMaxSiteFileBytes) {
      over = true;
      return content;
    }
  }
}

std::string too_large(const std::string& site_path, std::uint64_t size) {
  return "File too large to deploy: " + site_path + " (" + mebibytes(size) +
         " MiB). Cloudflare Pages accepts files up to 25 MiB.";
}

class Walk {
 public:
  explicit Walk(const fs::path& base) : base_(base) {
    std::error_code error;
    root_ = fs::weakly_canonical(base, error);
    if (error) root_ = base;
  }

  std::expected<void, std::string> folder(const fs::path& dir, const std::string& relative) {
    std::error_code error;
    auto real = fs::weakly_canonical(dir, error);
    if (error) real = dir;
    inside_.push_back(real);
    auto walked = entries(dir, relative);
    inside_.pop_back();
    return walked;
  }

  bool include_secrets = false;
  const std::set<std::string>* include_paths = nullptr;
  CfSiteWalk site;

  // Whether the user asked for this file to be sent whatever it is named or holds.
  bool asked_for(const std::string& site_path) const {
    return include_secrets || (include_paths != nullptr && include_paths->contains(site_path));
  }

  void leave_out(const std::string& site_path, std::string reason) {
    site.left_out.push_back(site_path);
    site.left_out_reasons[site_path] = std::move(reason);
  }

  // The first secret the file holds, unless it was asked for.
  std::optional<SecretFinding> secret_in(const CfSiteFile& file) const {
    if (asked_for(file.path)) return std::nullopt;
    return find_secret(file.path, file.content);
  }

  // Every file read is judged by what it holds, a few at once on the worker pool: three rule sets
  // read each file whole, and one file's verdict needs no other's. The files sent keep the walk's
  // order.
  void leave_out_secrets() {
    std::vector<std::optional<SecretFinding>> found(site.files.size());
    scanner::for_each_block(site.files.size(), kFilesJudgedTogether, [&](std::size_t, std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) found[i] = secret_in(site.files[i]);
    });
    std::vector<CfSiteFile> kept;
    kept.reserve(site.files.size());
    for (std::size_t i = 0; i < site.files.size(); ++i) {
      if (found[i]) leave_out(site.files[i].path, std::move(found[i]->reason));
      else kept.push_back(std::move(site.files[i]));
    }
    site.files = std::move(kept);
  }

 private:
  std::expected<void, std::string> entries(const fs::path& dir, const std::string& relative) {
    std::error_code error;
    fs::directory_iterator it(dir, error);
    if (error) return std::unexpected("Failed to read dir " + dir.string() + ": " + error.message());
    for (; it != fs::directory_iterator(); it.increment(error)) {
      if (error) return std::unexpected("Dir entry error: " + error.message());
      const auto& entry = *it;
      const auto raw_name = entry.path().filename().string();
      // Site paths use "/" only: a "\" in a name separates too.
      auto name = base::to_utf8_lossy(raw_name);
      std::ranges::replace(name, '\\', '/');
      const auto child = relative.empty() ? name : relative + "/" + name;
      std::error_code kind_error;
      if (entry.is_directory(kind_error)) {
        // A name that is not UTF-8 is never taken for a hidden or module folder.
        if (base::is_valid_utf8(raw_name) && (raw_name.starts_with('.') || raw_name == "node_modules")) continue;
        if (entry.is_symlink(kind_error) && !follows(entry.path())) {
          std::error_code real_error;
          const auto real = fs::canonical(entry.path(), real_error);
          if (!real_error && !base::path_inside(real, root_)) site.skipped.push_back("/" + child);
          continue;
        }
        if (auto walked = folder(entry.path(), child); !walked) return walked;
        continue;
      }
      // A file is sent by where it really is: a link out of the site folder is not followed,
      // nor one into a repository's own folder.
      std::error_code real_error;
      const auto real = fs::canonical(entry.path(), real_error);
      if (!real_error) {
        if (!base::path_inside(real, root_)) {
          site.skipped.push_back("/" + child);
          continue;
        }
        if (raw_name == ".git" || base::names_git_folder(real.lexically_relative(root_).string())) continue;
      }
      const std::string real_site_path =
          real_error ? std::string() : "/" + base::to_utf8_lossy(real.lexically_relative(root_).string());
      if (!asked_for("/" + child) &&
          (is_secret_file_name(raw_name) || is_protected_site_path("/" + child) ||
           (!real_error && (is_secret_file_name(real.filename().string()) || is_protected_site_path(real_site_path))))) {
        leave_out("/" + child, std::string(kSecretNameReason));
        continue;
      }
      auto opened = open_file(entry.path());
      if (!opened) return std::unexpected("Failed to read " + entry.path().string() + ": " + opened.error());
      // Another name of the same file may lie anywhere on the disk: a file with more than one
      // link is judged once the walk has counted the site's own names of it.
      if (S_ISREG(opened->info.st_mode) && opened->info.st_nlink > 1) {
        const Inode inode{opened->info.st_dev, opened->info.st_ino};
        if (!real_error) site_names_[inode].insert(real);
        linked_.push_back({site.files.size(), entry.path(), "/" + child, inode});
        site.files.emplace_back();  // filled in or dropped by finish()
        continue;
      }
      auto file = read_site_file(*opened, entry.path(), "/" + child);
      if (!file) return std::unexpected(file.error());
      site.files.push_back(std::move(*file));  // judged by what it holds once the walk is done
    }
    if (error) return std::unexpected("Dir entry error: " + error.message());
    return {};
  }

 public:
  // After the walk: a file with several links is sent when every one of its names lies in the
  // site (the walk met them all); one with a name elsewhere is skipped and listed.
  std::expected<void, std::string> finish() {
    for (const auto& linked : linked_) {
      auto opened = open_file(linked.path);
      if (!opened) return std::unexpected("Failed to read " + linked.path.string() + ": " + opened.error());
      const auto& info = opened->info;
      // The name now leads to another file, or the file gained a name since it was counted.
      const bool same = S_ISREG(info.st_mode) && Inode{info.st_dev, info.st_ino} == linked.inode;
      const auto names = site_names_.find(linked.inode);
      if (!same || names == site_names_.end() || names->second.size() < info.st_nlink) {
        site.skipped.push_back(linked.site_path);
        continue;
      }
      auto file = read_site_file(*opened, linked.path, linked.site_path);
      if (!file) return std::unexpected(file.error());
      site.files[linked.index] = std::move(*file);
    }
    // A place never filled in is a dropped link's: every file that is read has its site path.
    std::erase_if(site.files, [](const CfSiteFile& file) { return file.path.empty(); });
    leave_out_secrets();
    return {};
  }

 private:
  struct Inode {
    dev_t device;
    ino_t number;
    auto operator<=>(const Inode&) const = default;
  };
  struct LinkedFile {
    std::size_t index;  // its place in the walk's order
    fs::path path;
    std::string site_path;
    Inode inode;
  };

  static std::expected<CfSiteFile, std::string> read_site_file(const OpenedFile& opened, const fs::path& path,
                                                               const std::string& site_path) {
    // Refused before a byte is read: the host would refuse it anyway.
    const auto size = static_cast<std::uint64_t>(opened.info.st_size);
    if (S_ISREG(opened.info.st_mode) && size > kMaxSiteFileBytes) return std::unexpected(too_large(site_path, size));
    bool over = false;
    auto content = read_whole(opened, over);
    if (!content) return std::unexpected("Failed to read " + path.string() + ": " + content.error());
    if (over) return std::unexpected(too_large(site_path, content->size()));
    CfSiteFile file;
    file.path = site_path;
    file.hash = file_hash(*content);
    file.content_type = std::string(content_type_for(site_path.substr(site_path.rfind('/') + 1)));
    file.content = std::move(*content);
    return file;
  }

  // A deployment is public: a folder link may not reach past the site folder, nor back into a
  // folder the walk is inside (a cycle).
  bool follows(const fs::path& link) const {
    std::error_code error;
    const auto target = fs::canonical(link, error);
    if (error) return false;
    auto at = target.begin();
    for (const auto& part : root_) {
      if (part.empty()) continue;
      if (at == target.end() || *at != part) return false;
      ++at;
    }
    return std::ranges::find(inside_, target) == inside_.end();
  }

  fs::path base_;
  fs::path root_;
  std::vector<fs::path> inside_;
  // The real names inside the site of each file with several links, and those files in walk order.
  std::map<Inode, std::set<fs::path>> site_names_;
  std::vector<LinkedFile> linked_;
};

std::string hashes_body(const std::vector<CfSiteFile>& files) {
  nlohmann::json hashes = nlohmann::json::array();
  for (const auto& file : files) hashes.push_back(file.hash);
  return nlohmann::json{{"hashes", std::move(hashes)}}.dump();
}

}  // namespace

std::string file_hash(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(32, '0');
  for (std::size_t i = 0; i < 16; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 0xf];
  }
  return out;
}

std::string_view mime_for_extension(std::string_view extension) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html"},
      {"htm", "text/html"},
      {"css", "text/css"},
      {"js", "application/javascript"},
      {"mjs", "application/javascript"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"xml", "application/xml"},
      {"txt", "text/plain"},
      {"md", "text/markdown"},
      {"webmanifest", "application/manifest+json"},
  };
  for (const auto& [known, type] : kTypes)
    if (known == extension) return type;
  return "application/octet-stream";
}

std::string_view content_type_for(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return mime_for_extension({});
  return mime_for_extension(lower(file_name.substr(dot + 1)));
}

bool is_secret_file_name(std::string_view name) {
  // Where tools keep a login, a registry's token, a database's password, a vault's token, a
  // shell's per-folder variables, infrastructure state with its outputs' secrets, a coin wallet or
  // what was typed at a prompt.
  static constexpr std::string_view kCredentialFiles[] = {
      ".htpasswd",    ".netrc",  "_netrc",      ".npmrc",          ".yarnrc",          ".yarnrc.yml", ".git-credentials",
      ".pgpass",      ".pypirc", ".dockercfg",  ".my.cnf",         ".mylogin.cnf",     ".s3cfg",      ".boto",
      ".history",     ".envrc",  ".vault-token", "terraform.tfstate", "terraform.tfstate.backup", "wallet.dat",
      "netrc",        "npmrc",   "pgpass",      "htpasswd",        "git-credentials"};
  // Key stores and private keys by their extension; a ".pem" is judged by what it holds.
  static constexpr std::string_view kKeyStores[] = {".p12", ".pfx",      ".pkcs12", ".p8",  ".jks",
                                                    ".bks", ".keystore", ".ppk",    ".kdbx", ".keytab"};
  const std::string whole = lower(name);
  const std::string text(without_backup_ending(whole));
  if (text.starts_with(".env.") || text.ends_with(".env")) return true;
  // "env.production", "pgpass.conf", "netrc.txt": the same files without their dot, a copy for
  // one setting or under a further ending; a page, script or style of that name is the site's own.
  const std::string_view ending = std::string_view(text).substr(text.rfind('.') + 1);
  const auto named_for = [&](std::string_view stem) {
    if (text.size() <= stem.size() || !text.starts_with(stem) || text[stem.size()] != '.') return false;
    static constexpr std::string_view kSiteOwn[] = {"html", "htm", "js", "mjs", "cjs", "css", "md"};
    return std::ranges::find(kSiteOwn, ending) == std::end(kSiteOwn);
  };
  // An "env.*" the site serves as a type of its own ("env.json") is its settings, not a secret.
  if (named_for("env") && mime_for_extension(ending) == "application/octet-stream") return true;
  if (std::ranges::any_of(kCredentialFiles, [&](std::string_view known) { return text == known || named_for(known); }))
    return true;
  // .bash_history, .zsh_history, .psql_history, .python_history, ...
  if (text.starts_with('.') && text.ends_with("_history")) return true;
  if (std::ranges::any_of(kKeyStores, [&](std::string_view end) { return text.ends_with(end); })) return true;
  for (std::string_view key : {"id_rsa", "id_dsa", "id_ecdsa", "id_ed25519"})
    if (text.starts_with(key) && !is_public_key_name(text)) return true;
  return false;
}

std::expected<CfSiteWalk, std::string> collect_site(const fs::path& directory, bool include_secret_files,
                                                    const std::set<std::string>& include_paths) {
  Walk walk(directory);
  walk.include_secrets = include_secret_files;
  walk.include_paths = &include_paths;
  if (auto walked = walk.folder(directory, ""); !walked) return std::unexpected(walked.error());
  if (auto finished = walk.finish(); !finished) return std::unexpected(finished.error());
  return std::move(walk.site);
}

std::expected<std::vector<CfSiteFile>, std::string> collect_files(const fs::path& directory) {
  auto site = collect_site(directory);
  if (!site) return std::unexpected(site.error());
  return std::move(site->files);
}

std::string upload_batch_body(const std::vector<const CfSiteFile*>& batch) {
  std::size_t size = 2;
  for (const auto* file : batch) size += file->content.size() / 3 * 4 + 160;
  std::string body;
  body.reserve(size);
  body += '[';
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const auto& file = *batch[i];
    if (i > 0) body += ',';
    // Hashes and content types come from fixed alphabets: nothing to escape.
    body += R"({"key":")";
    body += file.hash;
    body += R"(","value":")";
    body += base::base64_encode(file.content);
    body += R"(","metadata":{"contentType":")";
    body += file.content_type;
    body += R"("},"base64":true})";
  }
  body += ']';
  return body;
}

std::vector<net::FormPart> deployment_form(const std::vector<CfSiteFile>& files, const std::string& branch) {
  nlohmann::json manifest = nlohmann::json::object();
  for (const auto& file : files) manifest[file.path] = file.hash;
  return {net::FormPart{.name = "manifest", .data = manifest.dump()}, net::FormPart{.name = "branch", .data = branch}};
}

std::expected<CfSiteDeployment, std::string> deploy_site(const CfClient& client, const std::string& project_name,
                                                         const fs::path& directory, const std::string& branch,
                                                         bool include_secret_files,
                                                         const std::set<std::string>& include_paths) {
  auto projects = list_all_projects(client);
  if (!projects) return std::unexpected(projects.error());
  if (std::ranges::none_of(*projects, [&](const CfProject& p) { return p.name == project_name; })) {
    if (auto created = create_project(client, project_name, branch); !created) return std::unexpected(created.error());
  }
  auto site = collect_site(directory, include_secret_files, include_paths);
  if (!site) return std::unexpected(site.error());
  auto* files = &site->files;
  if (files->empty()) return std::unexpected(std::string("No files found in directory to deploy."));
  const auto project = project_path(project_name);

  auto token_answer = cf_exchange(client, client.auth(net::Request{.url = client.url(project + "/upload-token")}));
  if (!token_answer) return std::unexpected("CF upload token: " + token_answer.error().message);
  auto token_body = client.check(*token_answer);
  if (!token_body) return std::unexpected(token_body.error());
  std::string jwt;
  if (token_body->is_object() && token_body->contains("result") && (*token_body)["result"].is_object() &&
      (*token_body)["result"].contains("jwt") && (*token_body)["result"]["jwt"].is_string()) {
    jwt = (*token_body)["result"]["jwt"].get<std::string>();
  } else {
    return std::unexpected(std::string("No JWT in upload token response"));
  }

  const auto hashes = hashes_body(*files);
  auto missing_answer = cf_exchange(
      client, client.auth(net::json_request("POST", client.api_url("/pages/assets/check-missing"), hashes), jwt));
  if (!missing_answer) return std::unexpected("CF check-missing: " + missing_answer.error().message);
  auto missing_body = client.check(*missing_answer, jwt);
  if (!missing_body) return std::unexpected(missing_body.error());
  std::unordered_set<std::string> missing;
  if (missing_body->is_object()) {
    const auto result = missing_body->find("result");
    if (result != missing_body->end() && result->is_array())
      for (const auto& hash : *result)
        if (hash.is_string()) missing.insert(hash.get<std::string>());
  }

  std::vector<const CfSiteFile*> upload;
  for (const auto& file : *files)
    if (missing.contains(file.hash)) upload.push_back(&file);
  for (std::size_t start = 0; start < upload.size(); start += kUploadBatchSize) {
    const std::vector<const CfSiteFile*> batch(upload.begin() + static_cast<std::ptrdiff_t>(start),
                                               upload.begin() + static_cast<std::ptrdiff_t>(
                                                                    std::min(upload.size(), start + kUploadBatchSize)));
    auto answer = cf_exchange(client, client.auth(
        net::json_request("POST", client.api_url("/pages/assets/upload"), upload_batch_body(batch)), jwt));
    if (!answer) return std::unexpected("CF upload batch: " + answer.error().message);
    if (answer->status < 200 || answer->status > 299)
      return std::unexpected("CF upload failed " + status_text(answer->status) + ": " + client.refusal(*answer, jwt));
  }

  auto upsert = cf_exchange(
      client, client.auth(net::json_request("POST", client.api_url("/pages/assets/upsert-hashes"), hashes), jwt));
  if (!upsert) return std::unexpected("CF upsert hashes: " + upsert.error().message);
  if (upsert->status < 200 || upsert->status > 299)
    return std::unexpected("CF upsert hashes " + status_text(upsert->status) + ": " + client.refusal(*upsert, jwt));

  net::Request create{.method = "POST", .url = client.url(project + "/deployments"),
                      .form = deployment_form(*files, branch)};
  auto created = cf_exchange(client, client.auth(std::move(create)));
  if (!created) return std::unexpected("CF create deployment: " + created.error().message);
  auto created_body = client.check(*created);
  if (!created_body) return std::unexpected(created_body.error());
  nlohmann::json result;
  if (created_body->is_object() && created_body->contains("result")) result = (*created_body)["result"];
  auto deployment = read_deployment(result);
  if (!deployment) {
    return std::unexpected("CF parse deployment: " + base::not_understood_text(created->status, created->body));
  }
  return CfSiteDeployment{.deployment = std::move(*deployment),
                          .skipped_files = std::move(site->skipped),
                          .left_out_files = std::move(site->left_out),
                          .left_out_reasons = std::move(site->left_out_reasons)};
}

std::string not_sent_text(const CfSiteDeployment& deployed) {
  // In path order, whatever order the folder was read in.
  const auto sorted = [](std::vector<std::string> paths) {
    std::ranges::sort(paths);
    return paths;
  };
  std::string out;
  if (!deployed.left_out_files.empty()) {
    out += "Left out (not deployed): ";
    const auto left_out = sorted(deployed.left_out_files);
    for (std::size_t i = 0; i < left_out.size(); ++i) {
      if (i > 0) out += "; ";
      out += left_out[i];
      if (const auto reason = deployed.left_out_reasons.find(left_out[i]); reason != deployed.left_out_reasons.end())
        out += " (" + reason->second + ")";
    }
  }
  if (!deployed.skipped_files.empty()) {
    if (!out.empty()) out += '\n';
    out += "Skipped (not deployed; a link out of the folder or a file with another name elsewhere): ";
    const auto skipped = sorted(deployed.skipped_files);
    for (std::size_t i = 0; i < skipped.size(); ++i) out += (i > 0 ? ", " : "") + skipped[i];
  }
  return out;
}

}  // namespace kestrune::commands::cloudflare_pages
