#include "knowledge/schema.h"

#include <string>

namespace kestrune::knowledge {

const std::string_view kSchemaBatch = R"sql(
CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
INSERT OR IGNORE INTO settings (key, value) VALUES ('schema_version', '1');
INSERT OR IGNORE INTO settings (key, value) VALUES ('memory_enabled', 'true');

CREATE TABLE IF NOT EXISTS conversations (
    id TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    project TEXT,
    provider TEXT NOT NULL,
    model TEXT NOT NULL,
    source TEXT NOT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    incognito INTEGER NOT NULL DEFAULT 0,
    metadata TEXT
);

CREATE TABLE IF NOT EXISTS messages (
    id TEXT PRIMARY KEY,
    conversation_id TEXT NOT NULL REFERENCES conversations(id),
    role TEXT NOT NULL,
    content TEXT NOT NULL,
    seq INTEGER NOT NULL,
    created_at TEXT NOT NULL,
    tool_name TEXT,
    tool_args TEXT,
    tool_call_id TEXT,
    input_tokens INTEGER DEFAULT 0,
    output_tokens INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_messages_conv ON messages(conversation_id, seq);

CREATE TABLE IF NOT EXISTS memory_facts (
    id TEXT PRIMARY KEY,
    category TEXT NOT NULL,
    content TEXT NOT NULL,
    source_conv_id TEXT REFERENCES conversations(id),
    source_msg_id TEXT REFERENCES messages(id),
    project TEXT,
    tags TEXT,
    confidence REAL DEFAULT 1.0,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    superseded_by TEXT
);
CREATE INDEX IF NOT EXISTS idx_facts_category ON memory_facts(category);
CREATE INDEX IF NOT EXISTS idx_facts_project ON memory_facts(project);

CREATE VIRTUAL TABLE IF NOT EXISTS memory_facts_fts USING fts5(
    content, tags,
    content=memory_facts,
    content_rowid=rowid
);
CREATE TRIGGER IF NOT EXISTS memory_facts_ai AFTER INSERT ON memory_facts BEGIN
    INSERT INTO memory_facts_fts(rowid, content, tags)
    VALUES (new.rowid, new.content, new.tags);
END;
CREATE TRIGGER IF NOT EXISTS memory_facts_ad AFTER DELETE ON memory_facts BEGIN
    INSERT INTO memory_facts_fts(memory_facts_fts, rowid, content, tags)
    VALUES ('delete', old.rowid, old.content, old.tags);
END;
CREATE TRIGGER IF NOT EXISTS memory_facts_au AFTER UPDATE ON memory_facts BEGIN
    INSERT INTO memory_facts_fts(memory_facts_fts, rowid, content, tags)
    VALUES ('delete', old.rowid, old.content, old.tags);
    INSERT INTO memory_facts_fts(rowid, content, tags)
    VALUES (new.rowid, new.content, new.tags);
END;

CREATE TABLE IF NOT EXISTS sync_log (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    device_id TEXT NOT NULL,
    synced_at TEXT NOT NULL,
    records INTEGER NOT NULL,
    direction TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS change_log (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    table_name TEXT NOT NULL,
    record_id TEXT NOT NULL,
    operation TEXT NOT NULL,
    changed_at TEXT NOT NULL,
    device_id TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_changelog_time ON change_log(changed_at);

CREATE TABLE IF NOT EXISTS research_reports (
    id TEXT PRIMARY KEY,
    query TEXT NOT NULL,
    goal TEXT,
    depth TEXT NOT NULL DEFAULT 'standard',
    status TEXT NOT NULL DEFAULT 'running',
    content TEXT NOT NULL DEFAULT '',
    citations TEXT NOT NULL DEFAULT '[]',
    sources_count INTEGER NOT NULL DEFAULT 0,
    model TEXT NOT NULL,
    input_tokens INTEGER NOT NULL DEFAULT 0,
    output_tokens INTEGER NOT NULL DEFAULT 0,
    iterations INTEGER NOT NULL DEFAULT 0,
    total_cost REAL NOT NULL DEFAULT 0.0,
    error TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_research_created ON research_reports(created_at);
CREATE INDEX IF NOT EXISTS idx_research_status ON research_reports(status);

CREATE VIRTUAL TABLE IF NOT EXISTS research_reports_fts USING fts5(
    query, goal, content,
    content=research_reports,
    content_rowid=rowid
);
CREATE TRIGGER IF NOT EXISTS research_reports_ai AFTER INSERT ON research_reports BEGIN
    INSERT INTO research_reports_fts(rowid, query, goal, content)
    VALUES (new.rowid, new.query, new.goal, new.content);
END;
CREATE TRIGGER IF NOT EXISTS research_reports_ad AFTER DELETE ON research_reports BEGIN
    INSERT INTO research_reports_fts(research_reports_fts, rowid, query, goal, content)
    VALUES ('delete', old.rowid, old.query, old.goal, old.content);
END;
CREATE TRIGGER IF NOT EXISTS research_reports_au AFTER UPDATE ON research_reports BEGIN
    INSERT INTO research_reports_fts(research_reports_fts, rowid, query, goal, content)
    VALUES ('delete', old.rowid, old.query, old.goal, old.content);
    INSERT INTO research_reports_fts(rowid, query, goal, content)
    VALUES (new.rowid, new.query, new.goal, new.content);
END;

CREATE TABLE IF NOT EXISTS deep_research_tasks (
    id TEXT PRIMARY KEY,
    query TEXT NOT NULL,
    depth TEXT NOT NULL DEFAULT 'standard',
    model TEXT NOT NULL,
    provider TEXT NOT NULL DEFAULT 'openai',
    status TEXT NOT NULL DEFAULT 'queued',
    report_text TEXT,
    citations TEXT NOT NULL DEFAULT '[]',
    search_count INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL,
    completed_at INTEGER,
    error TEXT
);
CREATE INDEX IF NOT EXISTS idx_deep_research_created ON deep_research_tasks(created_at);
CREATE INDEX IF NOT EXISTS idx_deep_research_status ON deep_research_tasks(status);
)sql";

std::optional<unsigned> parse_schema_version(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 4294967295u) return std::nullopt;
  }
  return static_cast<unsigned>(value);
}

namespace {

std::string stored_schema_version(sqlite::Connection& connection) {
  auto statement = connection.prepare("SELECT value FROM settings WHERE key = 'schema_version'");
  if (!statement) return "1";
  auto row = statement->step();
  if (!row || !*row) return "1";
  sqlite::RowReader reader(*statement);
  std::string value = reader.text(0);
  return reader.error() ? "1" : value;
}

}  // namespace

namespace {

sqlite::Result<void> migrate_in_transaction(sqlite::Connection& connection) {
  if (auto done = connection.execute_batch(kSchemaBatch); !done) return done;

  const auto version = parse_schema_version(stored_schema_version(connection));
  if (version && *version >= kSchemaVersion) return {};

  // A database from before version 2 may lack the provider column; preparing a query that names
  // it tells, without running anything.
  if (!connection.prepare("SELECT provider FROM deep_research_tasks LIMIT 0")) {
    auto added = connection.execute_batch(
        "ALTER TABLE deep_research_tasks ADD COLUMN provider TEXT NOT NULL DEFAULT 'openai';");
    if (!added) return added;
  }

  auto update = connection.prepare("UPDATE settings SET value = ?1 WHERE key = 'schema_version'");
  if (!update) return std::unexpected(update.error());
  if (auto bound = update->bind(1, std::string_view("2")); !bound) return bound;
  return update->run();
}

}  // namespace

sqlite::Result<void> migrate(sqlite::Connection& connection) {
  // One transaction: a new store is written with one sync to disk rather than one for each of
  // the schema's statements.
  if (auto begun = connection.execute_batch("BEGIN IMMEDIATE;"); !begun) return begun;
  auto done = migrate_in_transaction(connection);
  if (done) done = connection.execute_batch("COMMIT;");
  if (!done) (void)connection.execute_batch("ROLLBACK;");
  return done;
}

}  // namespace kestrune::knowledge
