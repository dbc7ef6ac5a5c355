// The router's table: every exact name with its module and handler kind, the refused names and
// the family prefixes.
#include "tools/router.h"

namespace kestrune::commands::agent::tools {
namespace {

using enum HandlerKind;

constexpr RouteEntry kExact[] = {
    {"read_file", "file_ops", forwarding, "read_file"},
    {"write_file", "file_ops", forwarding, "write_file"},
    {"search_code", "file_ops", forwarding, "search_code"},
    {"list_directory", "file_ops", forwarding, "list_directory"},
    {"read_full_file", "file_ops", forwarding, "read_file"},
    {"edit_file", "edit", forwarding, "edit_file"},
    {"preview_edit", "edit", forwarding, "preview_edit"},
    {"verify_build_or_test", "edit", forwarding, "verify_build_or_test"},
    {"move_to_trash", "edit", forwarding, "move_to_trash"},
    {"replace_lines", "edit", forwarding, "replace_lines"},
    {"search_and_replace_in_file", "edit", forwarding, "edit_file"},
    {"create_build_script", "edit", forwarding, "create_build_script"},
    {"execute_code", "code", forwarding, "execute_code"},
    {"execute_command", "code", forwarding, "execute_command"},
    {"render_visualization", "visualization", forwarding, "render_visualization"},
    {"take_screenshot", "visualization", forwarding, "take_screenshot"},
    {"edit_image", "media", forwarding, "edit_image"},
    {"edit_video", "media", forwarding, "edit_video"},
    {"generate_image", "media", dedicated, {}},
    {"generate_video", "media", dedicated, {}},
    {"generate_tts_audio", "media", dedicated, {}},
    {"list_gallery_items", "media", dedicated, {}},
    {"assemble_video", "media", dedicated, {}},
    {"save_memory_fact", "memory", forwarding, "save_memory_fact"},
    {"search_memories", "memory", forwarding, "search_memories"},
    {"recall_conversation", "memory", forwarding, "recall_conversation"},
    {"save_knowledge", "memory", forwarding, "save_memory_fact"},
    {"search_knowledge", "memory", forwarding, "search_memories"},
    {"list_collections", "collections", forwarding, "list_collections"},
    {"create_collection", "collections", forwarding, "create_collection"},
    {"delete_collection", "collections", forwarding, "delete_collection"},
    {"search_collection", "collections", forwarding, "search_collection"},
    {"upload_to_collection", "collections", forwarding, "upload_to_collection"},
    {"list_batch_jobs", "batch", forwarding, "list_batch_jobs"},
    {"cancel_batch_job", "batch", forwarding, "cancel_batch_job"},
    {"create_batch_job", "batch", forwarding, "create_batch_job"},
    {"check_batch_status", "batch", forwarding, "check_batch_status"},
    {"retrieve_batch_results", "batch", forwarding, "retrieve_batch_results"},
    {"batch_images", "batch", dedicated, {}},
    {"list_agent_skills", "agent_meta", forwarding, "list_agent_skills"},
    {"create_skill", "agent_meta", forwarding, "create_skill"},
    {"list_agent_profiles", "agent_meta", forwarding, "list_agent_profiles"},
    {"create_agent_profile", "agent_meta", forwarding, "create_agent_profile"},
    {"get_tool_docs", "agent_meta", dedicated, {}},
    {"generate_extension", "extensions", forwarding, "generate_extension"},
    {"rag_retrieve", "vertex_rag", dedicated, {}},
    {"rag_list_files", "vertex_rag", dedicated, {}},
    {"rag_upload_file", "vertex_rag", dedicated, {}},
    {"rag_list_corpora", "vertex_rag", dedicated, {}},
    {"rag_create_corpus", "vertex_rag", dedicated, {}},
    {"rag_delete_corpus", "vertex_rag", dedicated, {}},
    {"task_get", "tasks", forwarding, "task_get"},
    {"task_list", "tasks", forwarding, "task_list"},
    {"task_create", "tasks", forwarding, "task_create"},
    {"task_update", "tasks", forwarding, "task_update"},
    {"task_add_note", "tasks", forwarding, "task_add_note"},
    {"crypto_prices", "crypto", forwarding, "crypto_prices"},
    {"crypto_price_history", "crypto", forwarding, "crypto_price_history"},
    {"brave_search", "search", forwarding, "brave_search"},
    {"brave_answer", "search", forwarding, "brave_answer"},
    {"joplin_search", "search", forwarding, "joplin_search"},
    {"joplin_save_note", "search", forwarding, "joplin_save_note"},
    {"google_search", "search", dedicated, {}},
    {"prepare_document_data", "document", forwarding, "prepare_document_data"},
    {"write_plan_file", "planning", forwarding, "write_plan_file"},
};

constexpr RouteEntry kRefused[] = {
    {"spawn_sub_agent", "", refusal, "Error: spawn_sub_agent must be handled by the agent loop, not execute_tool."},
    {"request_pseudo", "", refusal, "Error: request_pseudo must be handled by the agent loop, not execute_tool."},
    {"start_research", "", refusal, "Error: start_research must be handled by the agent loop, not execute_tool."},
};

constexpr RouteEntry kFamilies[] = {
    {"graph_", "graph", pass_through, {}},    {"trading_", "trading", pass_through, {}},
    {"ext_", "extensions", pass_through, {}}, {"cf_", "cloudflare_pages", dedicated, {}},
    {"browser_", "browser", dedicated, {}},
};

}  // namespace

std::span<const RouteEntry> exact_routes() { return kExact; }
std::span<const RouteEntry> refused_routes() { return kRefused; }
std::span<const RouteEntry> family_routes() { return kFamilies; }

}  // namespace kestrune::commands::agent::tools
