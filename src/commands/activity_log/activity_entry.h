#pragma once
// One event of the application-wide activity journal: the entry, its JSON form for the page
// (also the payload of "activity-log-event" and the line of the JSON-lines export), the builder
// of ordinary entries and the reader of stored rows.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "records/records.h"

namespace kestrune::commands::activity_log {

struct ActivityEntry {
  std::string id;
  std::string ts;  // UTC, YYYY-MM-DDTHH:MM:SSZ
  std::string source;
  std::string source_id;
  std::string source_label;
  std::string level = "info";
  std::string category;
  std::optional<std::string> tool;
  std::string summary;
  std::optional<std::string> details;
  std::optional<double> cost;
  std::optional<std::string> model;
  std::optional<std::string> route;  // for the page only; never stored
  std::optional<nlohmann::json> meta;
  // The stored key's last element, which keeps apart entries of one source and source id in the
  // same second. Not part of the JSON form; log_activity draws one when it is empty.
  std::string unique_key;
};

// The eight texts always; the optional members only when present.
inline auto describe(records::For<ActivityEntry> r) {
  using E = ActivityEntry;
  return r.record("ActivityEntry", r.required("id", &E::id), r.required("ts", &E::ts),
                  r.required("source", &E::source), r.required("sourceId", &E::source_id),
                  r.required("sourceLabel", &E::source_label), r.required("level", &E::level),
                  r.required("category", &E::category), r.omitted("tool", &E::tool),
                  r.required("summary", &E::summary), r.omitted("details", &E::details),
                  r.omitted("cost", &E::cost), r.omitted("model", &E::model), r.omitted("route", &E::route),
                  r.omitted("meta", &E::meta));
}

// A fresh random value for ActivityEntry::unique_key.
std::string new_unique_key();

// An entry stamped now, level "info", without optional fields; its id names the key it will be
// stored under: "activity:[source,source id,ts,unique key]".
ActivityEntry activity_entry_info(const std::string& source, const std::string& source_id,
                                  const std::string& source_label, const std::string& category,
                                  const std::string& summary);

// A stored row (db_query's JSON) as an entry; missing or ill-typed fields take their defaults.
// Never fails.
ActivityEntry activity_entry_from_row(const nlohmann::json& row);

}  // namespace kestrune::commands::activity_log
