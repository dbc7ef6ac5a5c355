#pragma once
// The research pipeline: sessions that turn a prompt into a sourced document, and the editor
// chat that refines it. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::research_pipeline {

extern const shell::Command research_pipeline_create_command, research_pipeline_list_command,
    research_pipeline_get_command, research_pipeline_save_document_command, research_pipeline_export_md_command,
    research_pipeline_delete_command, research_pipeline_chat_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"research_pipeline_chat", shell::Kind::Async, &research_pipeline_chat_command},
    {"research_pipeline_create", shell::Kind::Async, &research_pipeline_create_command},
    {"research_pipeline_delete", shell::Kind::Async, &research_pipeline_delete_command},
    {"research_pipeline_export_md", shell::Kind::Async, &research_pipeline_export_md_command},
    {"research_pipeline_get", shell::Kind::Async, &research_pipeline_get_command},
    {"research_pipeline_list", shell::Kind::Async, &research_pipeline_list_command},
    {"research_pipeline_save_document", shell::Kind::Async, &research_pipeline_save_document_command},
};

}  // namespace kestrune::commands::research_pipeline
