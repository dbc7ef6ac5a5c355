#pragma once
// Collects the log lines written while it lives (level, logger name, text).

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

namespace kestrune::db::testing {

struct LogLine {
  spdlog::level::level_enum level;
  std::string target;
  std::string text;
};

class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<Sink>()) {
    // New loggers copy the default logger's sinks; existing ones get the sink themselves.
    auto base = spdlog::default_logger();
    base->sinks().push_back(sink_);
    spdlog::apply_all([this, &base](const std::shared_ptr<spdlog::logger>& logger) {
      if (logger != base) logger->sinks().push_back(sink_);
    });
  }
  ~LogCapture() {
    auto drop = [this](const std::shared_ptr<spdlog::logger>& logger) { std::erase(logger->sinks(), sink_); };
    spdlog::apply_all(drop);
  }

  std::vector<LogLine> lines() const {
    std::lock_guard lock(sink_->lines_mutex);
    return sink_->lines;
  }
  // The texts logged under `target`, in order.
  std::vector<std::string> texts(const std::string& target) const {
    std::vector<std::string> out;
    for (const auto& line : lines()) {
      if (line.target == target) out.push_back(line.text);
    }
    return out;
  }
  bool contains(const std::string& fragment) const {
    std::lock_guard lock(sink_->lines_mutex);
    return sink_->contains(fragment);
  }
  // Waits until a line holding `fragment` has been logged; false on time-out.
  bool wait_for(const std::string& fragment, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(sink_->lines_mutex);
    return sink_->logged.wait_for(lock, timeout, [&] { return sink_->contains(fragment); });
  }

 private:
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    void sink_it_(const spdlog::details::log_msg& message) override {
      {
        std::lock_guard lock(lines_mutex);
        lines.push_back({message.level, std::string(message.logger_name.begin(), message.logger_name.end()),
                         std::string(message.payload.begin(), message.payload.end())});
      }
      logged.notify_all();
    }
    void flush_() override {}
    // The caller holds lines_mutex.
    bool contains(const std::string& fragment) const {
      for (const auto& line : lines) {
        if (line.text.find(fragment) != std::string::npos) return true;
      }
      return false;
    }
    mutable std::mutex lines_mutex;
    mutable std::condition_variable logged;
    std::vector<LogLine> lines;
  };
  std::shared_ptr<Sink> sink_;
};

}  // namespace kestrune::db::testing
