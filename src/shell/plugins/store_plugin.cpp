/*
 * Keeps key-value stores in memory and mirrors them to JSON files. The plugin maps a path to a
 * number and the number to a shared store; loading creates that pair, and later commands on the
 * store name the number. Value commands run at once under the store's lock, and those that change
 * it mark it dirty, which starts or restarts a delayed save unless that is switched off. Explicit
 * saves and reloads run on the blocking pool. The plugin's lock may be held while a store's lock
 * is taken, and no store calls back into the plugin.
 */
#include "shell/plugins/store_plugin.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "runtime/task_pool.h"
#include "runtime/timer.h"
#include "shell/app_handle.h"
#include "shell/plugins/atomic_file.h"
#include "shell/plugins/plugin_support.h"

namespace kestrune::shell::plugins {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Rid = std::uint64_t;

constexpr std::chrono::milliseconds kDefaultAutoSave{100};

// A relative path of plain components: nothing absolute, no "..", no empty name.
std::expected<fs::path, std::string> store_file(const fs::path& folder, const std::string& path) {
  fs::path relative(path);
  bool plain = !path.empty() && relative.is_relative() && !relative.has_root_name();
  // Works on the text's components alone: "ui/state.json" passes; "../x" and "./x" do not, nor
  // does "ui/", whose last component is empty.
  for (const auto& part : relative) {
    if (part == ".." || part == "." || part.empty()) plain = false;
  }
  if (!plain || path.find('\0') != std::string::npos) {
    return std::unexpected("store path must be a relative file path inside the data folder: " + path);
  }
  return folder / relative;
}

// One store's values and their file. It is held by shared_ptr, because the delayed save needs a
// weak reference to learn whether the store still exists.
class Store {
 public:
  Store(fs::path file, json defaults, std::optional<std::chrono::milliseconds> auto_save)
      : file_(std::move(file)), defaults_(std::move(defaults)), auto_save_(auto_save) {
    values_ = defaults_;
  }
  ~Store() {
    if (timer_) timer_->cancel();
  }

  const fs::path& file() const { return file_; }

  // File values over the defaults; a missing file leaves the defaults.
  std::expected<void, std::string> read() {
    std::ifstream in(file_, std::ios::binary);
    json merged = defaults_;
    if (in) {
      std::stringstream text;
      text << in.rdbuf();
      // Broken or empty text parses to a discarded value, which is not an object either, so it is
      // reported and the current values stay.
      json loaded = json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
      if (!loaded.is_object()) {
        return std::unexpected("store file " + file_.string() + " does not hold a JSON object");
      }
      // Merges top-level keys only: defaults {a:1, b:2} and a file {b:3} give {a:1, b:3}; nested
      // objects are replaced whole.
      for (auto& [key, value] : loaded.items()) merged[key] = std::move(value);
    }
    // The file is read before this lock, so other calls wait only for the swap. Clearing the dirty
    // mark turns a still pending auto-save into a no-op.
    std::lock_guard lock(mutex_);
    values_ = std::move(merged);
    dirty_ = false;
    return {};
  }

  // Writers queue on their own lock and take their snapshot under it, so the file always ends
  // with the newest snapshot: an earlier save cannot land after a later one.
  std::expected<void, std::string> write() {
    std::lock_guard writing(write_mutex_);
    std::string text;
    {
      // Held only while the text is made, so reads and changes go on during the disk work. A
      // change that arrives then sets the dirty mark again.
      std::lock_guard lock(mutex_);
      text = values_.dump(2, ' ', false, json::error_handler_t::replace);
      dirty_ = false;
    }
    std::error_code error;
    fs::create_directories(file_.parent_path(), error);
    if (error) return std::unexpected("cannot create " + file_.parent_path().string() + ": " + error.message());
    return write_file_atomically(file_, text + "\n");
  }

  // fn runs with the lock held and must not call a locking method of the same store, since the
  // mutex is not recursive. The result is returned by value, not as a reference to the guarded
  // values.
  template <class F>
  auto read_values(F&& fn) {
    std::lock_guard lock(mutex_);
    return fn(static_cast<const json&>(values_));
  }

  // Changes the values; an auto-saving store writes itself shortly after the last change.
  template <class F>
  auto change(F&& fn, std::shared_ptr<Store> self) {
    // self must own this same store; the timer's weak reference is made from it. The store is
    // marked dirty even if fn altered nothing, as when deleting an absent key.
    std::lock_guard lock(mutex_);
    if constexpr (std::is_void_v<std::invoke_result_t<F, json&>>) {
      fn(values_);
      changed(self);
    } else {
      auto result = fn(values_);
      changed(self);
      return result;
    }
  }

  void reset() {
    std::lock_guard lock(mutex_);
    values_ = defaults_;
    dirty_ = true;
  }

  bool dirty() const {
    std::lock_guard lock(mutex_);
    return dirty_;
  }

 private:
  // Called with the lock held.
  void changed(const std::shared_ptr<Store>& self) {
    dirty_ = true;
    if (auto_save_) {
      // Each change restarts the wait: with 100 ms, changes at 0, 60 and 120 ms give one write at
      // about 220 ms.
      if (timer_) timer_->cancel();
      // Weak, so that a pending timer does not keep a replaced store alive.
      std::weak_ptr<Store> weak = self;
      timer_ = runtime::run_after(*auto_save_, [weak] {
        if (auto store = weak.lock(); store && store->dirty()) {
          if (auto saved = store->write(); !saved) spdlog::error("[store] auto-save failed: {}", saved.error());
        }
      }, "store auto-save");
    }
  }

  const fs::path file_;
  const json defaults_;
  const std::optional<std::chrono::milliseconds> auto_save_;
  mutable std::mutex mutex_;
  std::mutex write_mutex_;  // taken before mutex_, never while holding it
  // Always a JSON object: load refuses other defaults, read refuses other files, and clear puts in
  // an empty object. The key lookups rely on it.
  json values_ = json::object();
  bool dirty_ = false;
  std::optional<runtime::TimerHandle> timer_;
};

class StorePlugin : public Plugin {
 public:
  explicit StorePlugin(StoreOptions options) : folder_(std::move(options.folder)) {}

  ~StorePlugin() override {
    // Changes still waiting for their auto-save are written before the process goes.
    for (auto& [rid, store] : stores_) {
      // This covers stores with autoSave false as well: their unsaved changes are written here.
      if (store->dirty()) {
        if (auto saved = store->write(); !saved) spdlog::error("[store] {}", saved.error());
      }
    }
  }

  std::string_view name() const override { return "store"; }

  void setup(AppHandle& app) override {
    std::lock_guard lock(mutex_);
    // A folder given in the options wins. While there is none, load answers an error.
    if (!folder_) folder_ = app.app_data_dir();
  }

  bool handle(std::string_view command, Call& call) override {
    Arguments args(command, arguments(call));
    if (command == "load") return load(args, call), true;
    if (command == "get_store") return get_store(args, call), true;
    if (command == "reload" || command == "save") return disk(command, args, call), true;

    using Op = std::expected<json, std::string> (StorePlugin::*)(const Arguments&, Store&,
                                                                 const std::shared_ptr<Store>&);
    // Commands in this table share the store lookup and the answer below; a handler only returns a
    // value or an error text.
    static const std::map<std::string_view, Op> kOps = {
        {"set", &StorePlugin::set},         {"get", &StorePlugin::get},
        {"has", &StorePlugin::has},         {"delete", &StorePlugin::remove},
        {"clear", &StorePlugin::clear},     {"reset", &StorePlugin::reset},
        {"keys", &StorePlugin::keys},       {"values", &StorePlugin::values},
        {"entries", &StorePlugin::entries}, {"length", &StorePlugin::length},
    };
    auto op = kOps.find(command);
    // Tested before the rid, so an unknown command is declined instead of answered with an
    // argument error.
    if (op == kOps.end()) return false;
    auto store = find(args);
    if (!store) return answer_error(call, store.error()), true;
    auto result = (this->*(op->second))(args, **store, *store);
    if (!result) return answer_error(call, result.error()), true;
    answer_value(call, *result);
    return true;
  }

 private:
  // Returns a shared pointer, not a reference: the plugin's lock ends here, and a load with
  // createNew may drop the store from the map while the caller still works on it.
  std::expected<std::shared_ptr<Store>, std::string> find(const Arguments& args) {
    auto rid = args.unsigned_number("rid");
    if (!rid) return std::unexpected(rid.error());
    std::lock_guard lock(mutex_);
    auto found = stores_.find(*rid);
    if (found == stores_.end()) return std::unexpected("no store with resource id " + std::to_string(*rid));
    return found->second;
  }

  void load(const Arguments& args, Call& call) {
    auto path = args.text("path");
    if (!path) return answer_error(call, path.error());
    auto create_new = args.optional_flag("createNew");
    if (!create_new) return answer_error(call, create_new.error());
    json defaults = json::object();
    if (const json* given = args.value("defaults")) {
      if (!given->is_object()) return answer_error(call, args.wrong_type("defaults", "an object"));
      defaults = *given;
    }
    // Missing, null and true all keep 100 ms; false switches the delayed save off; 500 means 500
    // ms.
    std::optional<std::chrono::milliseconds> auto_save = kDefaultAutoSave;
    if (const json* given = args.value("autoSave")) {
      if (given->is_boolean()) {
        if (!given->get<bool>()) auto_save.reset();
      } else if (is_unsigned(*given)) {
        auto_save = std::chrono::milliseconds(given->get<std::uint64_t>());
      } else {
        return answer_error(call, args.wrong_type("autoSave", "a boolean or a number of milliseconds"));
      }
    }

    // Held to the end, including the file read, so two loads of one path cannot both create a
    // store.
    std::lock_guard lock(mutex_);
    if (!folder_) return answer_error(call, "store: the application has no data folder");
    auto file = store_file(*folder_, *path);
    if (!file) return answer_error(call, file.error());
    // An already loaded path gives its existing rid, and the defaults and autoSave of this call
    // have no effect.
    if (auto known = rids_.find(*path); known != rids_.end() && !create_new->value_or(false)) {
      return answer_value(call, known->second);
    }
    auto store = std::make_shared<Store>(*file, std::move(defaults), auto_save);
    // createNew ignores the file's contents but does not touch the file; that happens with the
    // first save.
    if (!create_new->value_or(false)) {
      if (auto read = store->read(); !read) return answer_error(call, read.error());
    }
    // Taken only after a successful read, so a failed load registers nothing. Numbers are not
    // reused: the rid of a replaced store answers an error, not another store.
    Rid rid = next_rid_++;
    if (auto old = rids_.find(*path); old != rids_.end()) stores_.erase(old->second);
    rids_[*path] = rid;
    stores_[rid] = std::move(store);
    answer_value(call, rid);
  }

  void get_store(const Arguments& args, Call& call) {
    auto path = args.text("path");
    if (!path) return answer_error(call, path.error());
    std::lock_guard lock(mutex_);
    auto known = rids_.find(*path);
    answer_value(call, known == rids_.end() ? json(nullptr) : json(known->second));
  }

  // File work goes to the blocking pool; the call is answered from there.
  void disk(std::string_view command, const Arguments& args, Call& call) {
    // Must come before the call is moved: args reads from the call's payload.
    auto store = find(args);
    if (!store) return answer_error(call, store.error());
    bool reload = command == "reload";
    runtime::spawn_blocking([store = *store, reload, call = std::move(call)]() mutable {
      auto done = reload ? store->read() : store->write();
      if (!done) return answer_error(call, done.error());
      answer_value(call, nullptr);
    }, reload ? "store reload" : "store save");
  }

  std::expected<json, std::string> set(const Arguments& args, Store& store,
                                       const std::shared_ptr<Store>& self) {
    auto key = args.text("key");
    if (!key) return std::unexpected(key.error());
    auto value = args.value("value");
    // A missing value is stored as null, and get then answers [null, true]; an absent key gives
    // [null, false].
    json stored = value ? *value : json(nullptr);
    store.change([&](json& values) { values[*key] = std::move(stored); }, self);
    return json(nullptr);
  }

  std::expected<json, std::string> get(const Arguments& args, Store& store,
                                       const std::shared_ptr<Store>&) {
    auto key = args.text("key");
    if (!key) return std::unexpected(key.error());
    return store.read_values([&](const json& values) {
      auto found = values.find(*key);
      return found == values.end() ? json::array({nullptr, false}) : json::array({*found, true});
    });
  }

  std::expected<json, std::string> has(const Arguments& args, Store& store,
                                       const std::shared_ptr<Store>&) {
    auto key = args.text("key");
    if (!key) return std::unexpected(key.error());
    return store.read_values([&](const json& values) { return json(values.contains(*key)); });
  }

  std::expected<json, std::string> remove(const Arguments& args, Store& store,
                                          const std::shared_ptr<Store>& self) {
    auto key = args.text("key");
    if (!key) return std::unexpected(key.error());
    bool existed = store.change([&](json& values) { return values.erase(*key) > 0; }, self);
    return json(existed);
  }

  std::expected<json, std::string> clear(const Arguments&, Store& store,
                                         const std::shared_ptr<Store>& self) {
    store.change([](json& values) { values = json::object(); }, self);
    return json(nullptr);
  }

  std::expected<json, std::string> reset(const Arguments&, Store& store,
                                         const std::shared_ptr<Store>& self) {
    store.reset();
    store.change([](json&) {}, self);  // schedules the auto-save
    return json(nullptr);
  }

  std::expected<json, std::string> keys(const Arguments&, Store& store, const std::shared_ptr<Store>&) {
    return store.read_values([](const json& values) {
      json out = json::array();
      // Keys come sorted, the order of nlohmann's default object; values and entries use the same
      // order, so positions match while nothing changes.
      for (const auto& [key, value] : values.items()) out.push_back(key);
      return out;
    });
  }

  std::expected<json, std::string> values(const Arguments&, Store& store,
                                          const std::shared_ptr<Store>&) {
    return store.read_values([](const json& values) {
      json out = json::array();
      for (const auto& [key, value] : values.items()) out.push_back(value);
      return out;
    });
  }

  std::expected<json, std::string> entries(const Arguments&, Store& store,
                                           const std::shared_ptr<Store>&) {
    return store.read_values([](const json& values) {
      json out = json::array();
      for (const auto& [key, value] : values.items()) out.push_back(json::array({key, value}));
      return out;
    });
  }

  std::expected<json, std::string> length(const Arguments&, Store& store,
                                          const std::shared_ptr<Store>&) {
    return store.read_values([](const json& values) { return json(values.size()); });
  }

  // Guards the fields below. It is taken before a store's own locks, as in load; the value
  // commands release it before they touch the store.
  std::mutex mutex_;
  std::optional<fs::path> folder_;
  Rid next_rid_ = 1;
  std::map<std::string, Rid> rids_;
  std::map<Rid, std::shared_ptr<Store>> stores_;
};

}  // namespace

std::shared_ptr<Plugin> make_store_plugin(StoreOptions options) {
  return std::make_shared<StorePlugin>(std::move(options));
}

}  // namespace kestrune::shell::plugins
