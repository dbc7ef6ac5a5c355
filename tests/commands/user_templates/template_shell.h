#pragma once
// A headless application whose data folder is a fresh temporary folder, for the template
// commands, with the store file's place in it.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "commands/account_shell.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::testing {

class TemplateShell {
 public:
  TemplateShell() {
    env_.set("XDG_DATA_HOME", data_.str());
    app_ = make_account_shell();
  }

  shell::Reply invoke(std::string_view command, nlohmann::json payload = nlohmann::json::object()) {
    return app_.invoke(command, std::move(payload));
  }
  shell::AppHandle& app() { return app_.shell->app(); }

  std::filesystem::path store_dir() const { return data_.path() / "com.trellion.kestrune" / "templates"; }
  std::filesystem::path store_file() const { return store_dir() / "user_templates.json"; }

  std::string store_text() const {
    std::ifstream in(store_file(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void write_store(const std::string& text) const {
    std::filesystem::create_directories(store_dir());
    std::ofstream(store_file(), std::ios::binary) << text;
  }

  const TempFolder& data() const { return data_; }
  ScopedEnv& env() { return env_; }

 private:
  TempFolder data_;
  ScopedEnv env_;
  AccountShell app_;
};

// The arguments of create_user_template for a template named `name`.
inline nlohmann::json template_args(const std::string& name) {
  return {{"name", name},       {"description", "Warm stills"}, {"prefix", "Oil painting of"},
          {"suffix", "warm light"}, {"author", "ada"},          {"tags", {"paint", "warm"}}};
}

}  // namespace kestrune::testing
