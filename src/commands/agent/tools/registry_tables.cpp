// The presets and the categories of the tool registry listing (the tools bring their own rows).
// The registry only describes: no other part of the program reads these rows to decide anything.
#include "commands/agent/tools/registry_tables.h"

namespace kestrune::commands::agent::tools {

constexpr std::string_view kCodingTools[] = {
    "read_file",           "list_directory",  "search_code",         "write_file",       "execute_command",
    "execute_code",        "edit_file",       "replace_lines",       "move_to_trash",    "create_build_script",
    "write_plan_file",     "graph_search",    "graph_context",       "graph_file",       "graph_stats",
    "graph_ingest",        "graph_embed",     "graph_update",        "save_memory_fact", "search_memories",
    "recall_conversation", "spawn_sub_agent", "task_list",           "task_get",         "task_create",
    "task_update",         "task_add_note",   "render_visualization"};
constexpr std::string_view kResearchTools[] = {"read_file",
                                               "list_directory",
                                               "search_code",
                                               "graph_search",
                                               "graph_context",
                                               "graph_file",
                                               "graph_stats",
                                               "graph_semantic_search",
                                               "graph_find_similar",
                                               "search_collection",
                                               "list_collections",
                                               "brave_search",
                                               "brave_answer",
                                               "google_search",
                                               "joplin_search",
                                               "joplin_save_note",
                                               "save_memory_fact",
                                               "search_memories",
                                               "recall_conversation",
                                               "spawn_sub_agent",
                                               "render_visualization",
                                               "task_list",
                                               "task_get",
                                               "task_create",
                                               "task_update"};
constexpr std::string_view kCreativeTools[] = {"read_file",       "list_directory",       "search_code",
                                               "generate_image",  "generate_video",       "edit_image",
                                               "edit_video",      "generate_tts_audio",   "list_gallery_items",
                                               "assemble_video",  "render_visualization", "save_memory_fact",
                                               "search_memories", "prepare_document_data"};
constexpr std::string_view kReadOnlyTools[] = {
    "read_file",           "list_directory",    "search_code",      "graph_search",
    "graph_context",       "graph_file",        "graph_stats",      "graph_semantic_search",
    "graph_find_similar",  "search_collection", "list_collections", "search_memories",
    "recall_conversation", "task_list",         "task_get",         "render_visualization",
    "list_agent_profiles", "list_agent_skills", "list_batch_jobs",  "check_batch_status"};
constexpr std::string_view kTradingTools[] = {"read_file",
                                              "list_directory",
                                              "search_code",
                                              "trading_get_account",
                                              "trading_get_positions",
                                              "trading_get_quote",
                                              "trading_get_bars",
                                              "trading_market_clock",
                                              "trading_search_assets",
                                              "trading_get_orders",
                                              "trading_portfolio_summary",
                                              "trading_place_order",
                                              "trading_cancel_order",
                                              "trading_close_position",
                                              "crypto_prices",
                                              "crypto_price_history",
                                              "render_visualization",
                                              "save_memory_fact",
                                              "search_memories",
                                              "brave_search",
                                              "brave_answer",
                                              "google_search"};

const std::array<ToolPreset, 6> kRegistryPresets = {{
    {"full", "Full Power", "All tools enabled — maximum capability", {}},
    {"coding", "Coding", "File ops, code execution, editing, graph, memory, tasks", kCodingTools},
    {"research", "Research", "Read-only code access, web search, graph, collections, memory", kResearchTools},
    {"creative", "Creative", "Image/video generation and editing, TTS, video assembly, documents, memory",
     kCreativeTools},
    {"read-only", "Read Only", "No writes, no execution — safe observation only", kReadOnlyTools},
    {"trading", "Trading", "Market data, portfolio management, order placement", kTradingTools},
}};

const std::array<ToolCategory, 16> kRegistryCategories = {{
    {"file_ops", "File Operations"},
    {"code", "Code & Execution"},
    {"media", "Media Generation"},
    {"memory", "Memory"},
    {"collections", "Collections"},
    {"batch", "Batch API"},
    {"graph", "Code Graph"},
    {"trading", "Trading"},
    {"crypto", "Crypto"},
    {"browser", "Browser"},
    {"search", "Web Search"},
    {"agent", "Agent Meta"},
    {"tasks", "Tasks"},
    {"visualization", "Visualization"},
    {"extensions", "Extensions"},
    {"document", "Document"},
}};

}  // namespace kestrune::commands::agent::tools
