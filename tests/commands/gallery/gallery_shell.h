/*
 * Drives gallery commands for tests and exposes the folders they work on. Commands go through
 * invoke; ok and refused build on it, checking the outcome and parsing the reply, and save builds
 * on ok. The path accessors spell out where the gallery keeps its index and media, so a test can
 * change or inspect files without the application. The environment has to be set before the
 * application is made, which the constructor sees to.
 */
#pragma once
// A headless application whose data folder is a fresh temporary folder, with the gallery's
// places in it and a one-pixel PNG to save.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "commands/media_shell.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::testing {

// A valid 1x1 RGB PNG (69 bytes).
inline constexpr std::string_view kPixelPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC";

// A file that cannot be opened reads as an empty string, the same as an empty file, so test for
// existence separately where the difference matters.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
// Creates missing parent folders and replaces earlier contents. The stream is a temporary that
// closes at the end of its statement, so the bytes are written out before a test goes on to use
// the file.
inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

class GalleryShell {
 public:
  GalleryShell() {
    // Both variables must point into the temporary folder before make_media_shell runs; otherwise
    // the application could pick up the user's own folders.
    env_.set("XDG_DATA_HOME", data_.str());
    env_.set("TMPDIR", (data_.path() / "tmp").string());
    std::filesystem::create_directories(data_.path() / "tmp");
    app_ = make_media_shell();
  }

  shell::Reply invoke(std::string_view command, nlohmann::json payload = nlohmann::json::object()) {
    return app_.invoke(command, std::move(payload));
  }
  nlohmann::json ok(std::string_view command, nlohmann::json args = nlohmann::json::object()) {
    auto reply = invoke(command, std::move(args));
    // EXPECT is used because ASSERT needs a function that returns void. A failed command is
    // recorded and its error text is returned as the value, so the test carries on.
    EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
    return nlohmann::json::parse(reply.json);
  }
  std::string refused(std::string_view command, nlohmann::json args = nlohmann::json::object()) {
    auto reply = invoke(command, std::move(args));
    EXPECT_FALSE(reply.ok) << command << " answered " << reply.json;
    // An error reply is a JSON string, returned here without its quotes. A command that succeeded
    // by mistake gives an empty string, which no expected message matches.
    return reply.ok ? "" : nlohmann::json::parse(reply.json).get<std::string>();
  }
  // Saves through the page's command; answers the record.
  nlohmann::json save(std::string prompt, std::string_view base64 = kPixelPng, std::string format = "png",
                      std::string media_type = "image") {
    return ok("save_to_gallery", {{"base64Data", base64},
                                  {"format", format},
                                  {"mediaType", media_type},
                                  {"prompt", prompt},
                                  {"provider", "xai"},
                                  {"model", "grok-imagine-image"},
                                  {"processingTimeMs", 12}});
  }

  shell::AppHandle& app() { return app_.shell->app(); }
  state::AppState& state() { return *app_.state; }
  std::filesystem::path gallery() const { return data_.path() / "com.trellion.kestrune" / "gallery"; }
  std::filesystem::path media() const { return gallery() / "media"; }
  std::filesystem::path index() const { return gallery() / "index.jsonl"; }
  std::filesystem::path temp() const { return data_.path() / "tmp"; }
  const TempFolder& data() const { return data_; }
  ScopedEnv& env() { return env_; }

 private:
  // Members are destroyed in reverse order, so the application goes first, while the environment
  // settings and the folder are still in place.
  TempFolder data_;
  ScopedEnv env_;
  AccountShell app_;
};

}  // namespace kestrune::testing
