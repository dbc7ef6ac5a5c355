#include "base/git_login_files.h"

#include <fnmatch.h>

#include <algorithm>
#include <utility>

#include "base/address_user_info.h"
#include "base/proxy_environment.h"
#include "base/real_path.h"

namespace kestrune::base {
namespace {

// The last two components of a path, a trailing "/" left out.
std::pair<std::string_view, std::string_view> last_two(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  const auto slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::string_view parent = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
  if (const auto before = parent.rfind('/'); before != std::string_view::npos) parent.remove_prefix(before + 1);
  return {last, parent};
}

// A component as bash matches it against a name: a glob, whose wildcards match no leading ".", or
// the name itself.
bool component_is(std::string_view component, const char* name) {
  return ::fnmatch(std::string(component).c_str(), name, FNM_PERIOD) == 0;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view trimmed(std::string_view text) {
  text.remove_prefix(std::min(text.find_first_not_of(" \t\r"), text.size()));
  while (!text.empty() && std::string_view(" \t\r").contains(text.back())) text.remove_suffix(1);
  return text;
}

// A line of git's settings as a key and its value: a file's "key = value" (a section's name
// left out), a listing's "section.key=value", `git config --get-regexp`'s "section.key value",
// each after git's origin and scope columns. The key in lower case; the value without the blanks
// and the quotes around it.
struct SettingLine {
  std::string key;
  std::string_view value;
};

SettingLine setting_line(std::string_view line) {
  std::string_view body = line;
  if (const auto tab = body.rfind('\t'); tab != std::string_view::npos) body.remove_prefix(tab + 1);
  body = trimmed(body);
  const auto key_end = std::min(body.find_first_of("= \t"), body.size());
  std::string_view value = body.substr(key_end);
  value.remove_prefix(std::min(value.find_first_not_of(" \t="), value.size()));
  value = trimmed(value);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return {lower(body.substr(0, key_end)), value};
}

bool key_is(const std::string& key, std::string_view name) {
  return key == name || (key.ends_with(name) && key[key.size() - name.size() - 1] == '.');
}

// The value a line of git's settings gives a ".proxy" key; with `values_only`, the whole of a
// line that sets no key.
std::string_view proxy_value(std::string_view line, bool values_only) {
  const SettingLine setting = setting_line(line);
  if (key_is(setting.key, "proxy")) return setting.value;
  if (!values_only) return {};
  std::string_view value = trimmed(line);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return value;
}

// What of a line's setting is a credential by its key: an http.extraHeader's value after the
// header's name (every request sends it: a token, a signature), a sendemail.smtpPass whole.
std::string_view credential_value(std::string_view line) {
  const SettingLine setting = setting_line(line);
  std::string_view value = setting.value;
  if (key_is(setting.key, "extraheader")) {
    if (const auto colon = value.find(':'); colon != std::string_view::npos) value = trimmed(value.substr(colon + 1));
    return value;
  }
  if (key_is(setting.key, "smtppass")) return value;
  return {};
}

// `line` with the value of each "password=" in it, to the end of its word, as "***": what a
// credential helper's text writes out, and what git's credential protocol prints.
std::string without_passwords(std::string line) {
  constexpr std::string_view kKey = "password=";
  constexpr std::string_view kWordEnd = " \t\r\"'\\;&|)}";
  for (auto at = line.find(kKey); at != std::string::npos; at = line.find(kKey, at + kKey.size())) {
    const std::size_t from = at + kKey.size();
    const std::size_t to = std::min(line.find_first_of(kWordEnd, from), line.size());
    if (to > from) line.replace(from, to - from, "***");
  }
  return line;
}

}  // namespace

bool names_credential_store(std::string_view path) {
  const auto [last, parent] = last_two(path);
  return component_is(last, ".git-credentials") || (component_is(last, "credentials") && component_is(parent, "git"));
}

bool names_git_login_file(std::string_view path) {
  if (names_credential_store(path)) return true;
  const auto [last, parent] = last_two(path);
  if (last == ".gitconfig" || last == ".gitmodules") return true;
  if (last == "config" && parent == "git") return true;
  return (last == "config" || last == "config.worktree") && names_git_folder(path);
}

std::string hide_git_logins(std::string_view text, bool values_only) {
  const std::string addresses = hide_address_user_info(text);
  const std::string_view all = addresses;
  std::string out;
  for (std::size_t start = 0; start < all.size();) {
    const auto end = std::min(all.find('\n', start), all.size());
    const std::string_view line = all.substr(start, end - start);
    std::string shown(line);
    if (const std::string_view value = proxy_value(line, values_only); !value.empty() && holds_proxy_login(value)) {
      const auto at = static_cast<std::size_t>(value.data() - line.data());
      shown = std::string(line.substr(0, at)) + masked_proxy_address(value) + std::string(line.substr(at + value.size()));
    } else if (const std::string_view credential = credential_value(line); !credential.empty()) {
      const auto at = static_cast<std::size_t>(credential.data() - line.data());
      shown = std::string(line.substr(0, at)) + "***" + std::string(line.substr(at + credential.size()));
    }
    out.append(without_passwords(std::move(shown)));
    if (end < all.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace kestrune::base
