#pragma once
// Mission control. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::mission_control {

extern const shell::Command mc_create_mission_command, mc_import_plan_command, mc_execute_mission_command,
    mc_pause_mission_command, mc_cancel_mission_command, mc_resume_mission_command, mc_review_mission_command,
    mc_get_review_command, mc_get_mission_command, mc_list_missions_command, mc_clone_mission_command,
    mc_get_models_command, mc_delete_mission_command, mc_get_logs_command, mc_chat_architect_command,
    mc_update_plan_command, mc_create_research_command, mc_run_phase_command, mc_retry_research_command,
    mc_list_research_command, mc_save_document_command, mc_delete_research_command, mc_chat_researcher_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"mc_cancel_mission", shell::Kind::Async, &mc_cancel_mission_command},
    {"mc_chat_architect", shell::Kind::Async, &mc_chat_architect_command},
    {"mc_chat_researcher", shell::Kind::Async, &mc_chat_researcher_command},
    {"mc_clone_mission", shell::Kind::Async, &mc_clone_mission_command},
    {"mc_create_mission", shell::Kind::Async, &mc_create_mission_command},
    {"mc_create_research", shell::Kind::Async, &mc_create_research_command},
    {"mc_delete_mission", shell::Kind::Async, &mc_delete_mission_command},
    {"mc_delete_research", shell::Kind::Async, &mc_delete_research_command},
    {"mc_execute_mission", shell::Kind::Async, &mc_execute_mission_command},
    {"mc_get_logs", shell::Kind::Async, &mc_get_logs_command},
    {"mc_get_mission", shell::Kind::Async, &mc_get_mission_command},
    {"mc_get_models", shell::Kind::Async, &mc_get_models_command},
    {"mc_get_review", shell::Kind::Async, &mc_get_review_command},
    {"mc_import_plan", shell::Kind::Async, &mc_import_plan_command},
    {"mc_list_missions", shell::Kind::Async, &mc_list_missions_command},
    {"mc_list_research", shell::Kind::Async, &mc_list_research_command},
    {"mc_pause_mission", shell::Kind::Async, &mc_pause_mission_command},
    {"mc_resume_mission", shell::Kind::Async, &mc_resume_mission_command},
    {"mc_retry_research", shell::Kind::Async, &mc_retry_research_command},
    {"mc_review_mission", shell::Kind::Async, &mc_review_mission_command},
    {"mc_run_phase", shell::Kind::Async, &mc_run_phase_command},
    {"mc_save_document", shell::Kind::Async, &mc_save_document_command},
    {"mc_update_plan", shell::Kind::Async, &mc_update_plan_command},
};

}  // namespace kestrune::commands::mission_control
