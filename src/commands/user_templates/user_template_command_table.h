#pragma once
// User prompt templates. The area's slice of the command table: the store commands and the
// extraction answer on the calling thread; the PDF export waits for the generator in a task,
// and so does the generator lookup (it runs `which`).

#include "shell/command.h"

namespace kestrune::commands::user_templates {

extern const shell::Command list_user_templates_command, get_user_template_command, create_user_template_command,
    update_user_template_command, delete_user_template_command, import_user_template_command,
    export_user_template_command, extract_template_from_pdf_command, export_template_pdf_command,
    pdf_generator_status_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"create_user_template", shell::Kind::Sync, &create_user_template_command},
    {"delete_user_template", shell::Kind::Sync, &delete_user_template_command},
    {"export_template_pdf", shell::Kind::Async, &export_template_pdf_command},
    {"export_user_template", shell::Kind::Sync, &export_user_template_command},
    {"extract_template_from_pdf", shell::Kind::Sync, &extract_template_from_pdf_command},
    {"get_user_template", shell::Kind::Sync, &get_user_template_command},
    {"import_user_template", shell::Kind::Sync, &import_user_template_command},
    {"list_user_templates", shell::Kind::Sync, &list_user_templates_command},
    {"pdf_generator_status", shell::Kind::Async, &pdf_generator_status_command},
    {"update_user_template", shell::Kind::Sync, &update_user_template_command},
};

}  // namespace kestrune::commands::user_templates
