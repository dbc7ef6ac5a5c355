#pragma once
// The fixed texts of an agent run's system prompt; "{}" marks where a value goes.

#include <string_view>

namespace kestrune::commands::agent::session::prompt_texts {

extern const std::string_view kUserProfile;  // 70 bytes
extern const std::string_view kKnowledgeStatus;  // 57 bytes
extern const std::string_view kLinkedCollections;  // 532 bytes
extern const std::string_view kSystemEnvironment;  // 72 bytes
extern const std::string_view kLinkedRagCorpora;  // 466 bytes
extern const std::string_view kPlanMode;  // 1217 bytes
extern const std::string_view kPlanningMode;  // 998 bytes
extern const std::string_view kTaskBoard;  // 325 bytes
extern const std::string_view kTrading;  // 581 bytes
extern const std::string_view kWebsiteBuilderHead;  // 484 bytes
extern const std::string_view kWebsiteBuilderTail;  // 61 bytes: 545 with the head
extern const std::string_view kCryptoPrices;  // 365 bytes
extern const std::string_view kBrowserAutomation;  // 504 bytes
extern const std::string_view kEditing;  // 1574 bytes
extern const std::string_view kExtensionCreation;  // 743 bytes
extern const std::string_view kToolkit;  // 564 bytes
extern const std::string_view kLocalMcpTools;  // 172 bytes
extern const std::string_view kBasePrompt;  // 8263 bytes

}  // namespace kestrune::commands::agent::session::prompt_texts
