#pragma once
// Key pairs and signatures made with Debian's minisign, in a folder of their own.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "plugin_shell.h"

namespace kestrune::testing {

class MinisignKeys {
 public:
  explicit MinisignKeys(const std::filesystem::path& folder, const std::string& name = "key")
      : public_key_(folder / (name + ".pub")), secret_key_(folder / (name + ".key")) {
    run_program("minisign -G -W -f -p '" + public_key_.string() + "' -s '" + secret_key_.string() + "' 2>&1");
  }

  // The public key file's text.
  std::string public_key_file() const { return read(public_key_); }

  // Signs `path` and returns the text of its .minisig; `legacy` makes the older Ed form.
  std::string sign(const std::filesystem::path& path, bool legacy = false,
                   const std::string& trusted_comment = "kestrune test") const {
    run_program("minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + secret_key_.string() +
                "' -m '" + path.string() + "' -t '" + trusted_comment + "' 2>&1");
    return read(path.string() + ".minisig");
  }

  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path public_key_, secret_key_;
};

}  // namespace kestrune::testing
