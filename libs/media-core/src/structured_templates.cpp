#include "media_core/template_tables.h"

namespace media_core {

std::span<const StructuredTemplate> structured_templates() {
  static const std::vector<StructuredTemplate> rows = {
    {"product-listing", "Product details with features, pricing, and specs", "Business", "product_listing",
     {
         {"detail_level", "Amount of detail", "standard", {"brief", "standard", "comprehensive"}},
     }},
    {"meeting-notes", "Meeting summary with attendees, actions, and decisions", "Business", "meeting_notes",
     {
         {"format", "Notes format", "action-items", {"action-items", "full-minutes", "decisions-only"}},
     }},
    {"invoice", "Invoice with line items, totals, and tax", "Business", "invoice",
     {
         {"currency", "Currency code", "USD", {"USD", "EUR", "GBP"}},
     }},
    {"resume-parse", "Parsed resume with experience, education, and skills", "Business", "resume",
     {
         {"format", "Resume format focus", "standard", {"standard", "tech", "academic"}},
     }},
    {"sentiment", "Sentiment analysis with confidence and aspects", "Analysis", "sentiment_analysis",
     {
         {"granularity", "Analysis depth", "detailed", {"simple", "detailed", "aspect-based"}},
     }},
    {"entity-extraction", "Named entities with types, context, and relationships", "Analysis", "entities",
     {
         {"entity_types", "Types to extract", "all", {"people", "orgs", "locations", "all"}},
     }},
    {"classification", "Text classification with label, confidence, and reasoning", "Analysis", "classification",
     {
         {"taxonomy", "Classification system", "topic", {"topic", "intent", "priority"}},
     }},
    {"code-review", "Code review with issues, severity, and suggestions", "Coding", "code_review",
     {
         {"language", "Programming language", "python", {"python", "javascript", "rust", "go", "zig", "java", "c", "typescript"}},
         {"focus", "Review focus", "bugs", {"bugs", "security", "performance", "style"}},
     }},
    {"api-spec", "API description with endpoints and models", "Coding", "api_spec",
     {
         {"style", "API style", "openapi", {"openapi", "graphql"}},
     }},
    {"recipe", "Recipe with ingredients, steps, and nutrition", "Creative", "recipe",
     {
         {"cuisine", "Cuisine type", "any", {"any", "italian", "asian", "mexican", "french", "indian"}},
         {"dietary", "Dietary restrictions", "none", {"none", "vegan", "gluten-free", "vegetarian", "keto"}},
     }},
    {"lesson-plan", "Lesson plan with objectives, activities, and assessment", "Education", "lesson_plan",
     {
         {"level", "Student level", "high", {"elementary", "middle", "high", "college"}},
         {"duration", "Lesson duration", "45min", {"30min", "45min", "60min", "90min"}},
     }},
    {"quiz", "Quiz with questions, answers, and explanations", "Education", "quiz",
     {
         {"difficulty", "Question difficulty", "medium", {"easy", "medium", "hard"}},
         {"question_types", "Question format", "multiple-choice", {"multiple-choice", "short-answer", "true-false", "mixed"}},
     }},
  };
  return rows;
}

}  // namespace media_core
