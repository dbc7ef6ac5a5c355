#include "media_core/template_tables.h"

namespace media_core {

std::span<const TextTemplate> text_templates() {
  static const std::vector<TextTemplate> rows = {
    {"joke-code", "Jokes as compilable code", "Coding",
     {
         {"language", "Programming language", "python", {"python", "javascript", "rust", "go", "zig", "java", "c"}},
         {"humor_style", "Type of humor", "dry", {"dry", "absurd", "pun", "sarcastic"}},
     }},
    {"code-review-text", "Code review assistant", "Coding",
     {
         {"language", "Programming language", "python", {"python", "javascript", "rust", "go", "zig", "java", "c", "typescript"}},
         {"focus", "Review focus area", "bugs", {"bugs", "performance", "style", "security"}},
         {"tone", "Review tone", "constructive", {"constructive", "strict"}},
     }},
    {"rubber-duck", "Debug by explaining — asks probing questions", "Coding",
     {
         {"language", "Programming language", "python", {"python", "javascript", "rust", "go", "zig", "java", "c"}},
     }},
    {"storyteller", "Fiction writer", "Creative",
     {
         {"genre", "Story genre", "sci-fi", {"sci-fi", "fantasy", "mystery", "horror", "thriller", "romance"}},
         {"style", "Writing style", "descriptive", {"descriptive", "terse", "lyrical"}},
     }},
    {"poet", "Poetry in specific forms", "Creative",
     {
         {"form", "Poetry form", "free-verse", {"free-verse", "haiku", "sonnet", "limerick"}},
     }},
    {"worldbuilder", "Detailed fictional world creation", "Creative",
     {
         {"setting", "World setting", "fantasy", {"fantasy", "sci-fi", "historical", "post-apocalyptic"}},
     }},
    {"email-pro", "Professional email drafter", "Professional",
     {
         {"tone", "Email tone", "formal", {"formal", "friendly", "urgent"}},
         {"format", "Email format", "brief", {"brief", "detailed"}},
     }},
    {"executive-summary", "Concise business summaries", "Professional",
     {
         {"audience", "Target audience", "board", {"board", "technical", "client"}},
     }},
    {"tweet", "Tweet-length responses", "Professional",
     {
         {"tone", "Tweet tone", "witty", {"witty", "informative", "provocative"}},
     }},
    {"tutor", "Adaptive teaching", "Education",
     {
         {"subject", "Subject to teach", "programming", {}},
         {"level", "Student level", "beginner", {"beginner", "intermediate", "advanced"}},
     }},
    {"eli5", "Explain like I'm 5", "Education",
     {
         {"domain", "Knowledge domain", "tech", {"tech", "science", "finance", "legal", "medical"}},
     }},
    {"socratic", "Answers only with questions", "Education",
     {
         {"domain", "Knowledge domain", "philosophy", {}},
     }},
    {"data-analyst", "Data interpretation expert", "Analysis",
     {
         {"domain", "Analysis domain", "business", {"business", "scientific", "financial"}},
     }},
    {"debate", "Structured argumentation", "Analysis",
     {
         {"position", "Debate position", "neutral", {"for", "against", "neutral"}},
     }},
    {"dungeon-master", "Tabletop RPG game master", "Entertainment",
     {
         {"system", "Game system", "dnd-5e", {"dnd-5e", "pathfinder", "generic"}},
         {"tone", "Campaign tone", "epic", {"epic", "comedic", "gritty"}},
     }},
    {"roast", "Comedy roast of ideas/code", "Entertainment",
     {
         {"intensity", "Roast intensity", "medium", {"mild", "medium", "savage"}},
     }},
  };
  return rows;
}

}  // namespace media_core
