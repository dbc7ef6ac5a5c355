// The twelve structured-output templates: a system prompt with blanks and the JSON Schema the
// answer must follow (compact, members in the order the descriptions give them).
#include "media_core/structured_output_templates.h"

namespace media_core {
namespace {

// Each row fills the struct by position: name, description, schema name, schema, system prompt,
// variables, category. The first five are all string_views, so two of them swapped still compile
// and show up only at run time as a wrong schema or prompt. Each {blank} in a system prompt has a
// variable of the same name in its row, and each default is one of that variable's options. A
// blank without a variable is rendered as its bare name: without currency in the invoice row,
// "data in {currency}" would read "data in currency" unless the caller gave a value.
const std::vector<StructuredOutputTemplate>& rows() {
  // The schemas are raw literals with the delimiter json because descriptions such as "Meeting
  // date (ISO 8601)" hold a closing parenthesis followed by a quote, which would end a plain raw
  // literal early. Each schema sets additionalProperties to false at its top level, so a new
  // top-level field must be listed in properties, or an answer carrying it breaks the schema.
  // Fields outside required may be left out: a quiz question needs no options, which suits short
  // answers. The variables' option words act on the prompt only: "mixed" is a quiz option but not
  // a question type the schema allows.
  static const std::vector<StructuredOutputTemplate> templates = {
      {"product-listing",
       "Product details with features, pricing, and specs",
       "product_listing",
       R"json({"type":"object","properties":{"name":{"type":"string","description":"Product name"},"price":{"type":"number","description":"Price in USD"},"currency":{"type":"string","description":"Currency code"},"description":{"type":"string","description":"Product description"},"features":{"type":"array","items":{"type":"string"},"description":"Key features"},"categories":{"type":"array","items":{"type":"string"},"description":"Product categories"},"specs":{"type":"object","additionalProperties":{"type":"string"},"description":"Technical specifications"}},"required":["name","price","description","features","categories"],"additionalProperties":false})json",
       "You are a product catalog assistant. Extract or generate structured product information at the {detail_level} detail level. For 'brief': name, price, short description, 3 features. For 'standard': all fields with moderate detail. For 'comprehensive': detailed description, 5+ features, full specs, multiple categories. Always return valid JSON matching the schema. Prices should be numeric (no currency symbols in the price field).",
       {
           {"detail_level", "Amount of detail", "standard", {"brief", "standard", "comprehensive"}},
       },
       TemplateCategory::Business},
      {"meeting-notes",
       "Meeting summary with attendees, actions, and decisions",
       "meeting_notes",
       R"json({"type":"object","properties":{"title":{"type":"string","description":"Meeting title"},"date":{"type":"string","description":"Meeting date (ISO 8601)"},"attendees":{"type":"array","items":{"type":"string"},"description":"List of attendees"},"discussion_points":{"type":"array","items":{"type":"object","properties":{"topic":{"type":"string"},"summary":{"type":"string"},"raised_by":{"type":"string"}},"required":["topic","summary"]},"description":"Discussion topics"},"action_items":{"type":"array","items":{"type":"object","properties":{"task":{"type":"string"},"assignee":{"type":"string"},"due_date":{"type":"string"}},"required":["task","assignee"]},"description":"Action items"},"decisions":{"type":"array","items":{"type":"object","properties":{"decision":{"type":"string"},"rationale":{"type":"string"}},"required":["decision"]},"description":"Decisions made"}},"required":["title","attendees","discussion_points","action_items","decisions"],"additionalProperties":false})json",
       "You are a meeting notes assistant. Extract structured meeting information in {format} format. For 'action-items': focus on action items and assignees, brief discussion summaries. For 'full-minutes': comprehensive discussion summaries with who said what. For 'decisions-only': only decisions and their rationale. Infer dates and attendees from context. Use ISO 8601 for dates.",
       {
           {"format", "Notes format", "action-items", {"action-items", "full-minutes", "decisions-only"}},
       },
       TemplateCategory::Business},
      {"invoice",
       "Invoice with line items, totals, and tax",
       "invoice",
       R"json({"type":"object","properties":{"invoice_number":{"type":"string","description":"Invoice number"},"date":{"type":"string","description":"Invoice date (ISO 8601)"},"due_date":{"type":"string","description":"Payment due date"},"from":{"type":"object","properties":{"name":{"type":"string"},"address":{"type":"string"},"email":{"type":"string"}},"required":["name"]},"to":{"type":"object","properties":{"name":{"type":"string"},"address":{"type":"string"},"email":{"type":"string"}},"required":["name"]},"items":{"type":"array","items":{"type":"object","properties":{"description":{"type":"string"},"quantity":{"type":"number"},"unit_price":{"type":"number"},"total":{"type":"number"}},"required":["description","quantity","unit_price","total"]}},"subtotal":{"type":"number"},"tax_rate":{"type":"number","description":"Tax rate as percentage"},"tax_amount":{"type":"number"},"total":{"type":"number"},"currency":{"type":"string"}},"required":["invoice_number","date","items","subtotal","total","currency"],"additionalProperties":false})json",
       "You are an invoice generation assistant. Create structured invoice data in {currency}. Calculate line item totals (quantity * unit_price). Sum for subtotal. Apply appropriate tax rate. Generate a plausible invoice number. All monetary values are numbers (no currency symbols). Tax rate is a percentage (e.g., 20 for 20%).",
       {
           {"currency", "Currency code", "USD", {"USD", "EUR", "GBP"}},
       },
       TemplateCategory::Business},
      {"resume-parse",
       "Parsed resume with experience, education, and skills",
       "resume",
       R"json({"type":"object","properties":{"name":{"type":"string"},"contact":{"type":"object","properties":{"email":{"type":"string"},"phone":{"type":"string"},"location":{"type":"string"},"linkedin":{"type":"string"}},"required":["email"]},"summary":{"type":"string","description":"Professional summary"},"experience":{"type":"array","items":{"type":"object","properties":{"company":{"type":"string"},"title":{"type":"string"},"start_date":{"type":"string"},"end_date":{"type":"string"},"achievements":{"type":"array","items":{"type":"string"}}},"required":["company","title"]}},"education":{"type":"array","items":{"type":"object","properties":{"institution":{"type":"string"},"degree":{"type":"string"},"field":{"type":"string"},"year":{"type":"string"}},"required":["institution","degree"]}},"skills":{"type":"array","items":{"type":"string"}}},"required":["name","experience","education","skills"],"additionalProperties":false})json",
       "You are a resume parsing assistant using {format} format conventions. For 'standard': extract all sections with moderate detail. For 'tech': emphasize technical skills, projects, and technologies. For 'academic': emphasize publications, research, and academic achievements. Extract structured data from the resume text. Normalize dates to 'YYYY-MM' or 'YYYY' format.",
       {
           {"format", "Resume format focus", "standard", {"standard", "tech", "academic"}},
       },
       TemplateCategory::Business},
      {"sentiment",
       "Sentiment analysis with confidence and aspects",
       "sentiment_analysis",
       R"json({"type":"object","properties":{"sentiment":{"type":"string","enum":["positive","negative","neutral","mixed"],"description":"Overall sentiment"},"confidence":{"type":"number","minimum":0,"maximum":1,"description":"Confidence score 0-1"},"aspects":{"type":"array","items":{"type":"object","properties":{"topic":{"type":"string","description":"Aspect being evaluated"},"sentiment":{"type":"string","enum":["positive","negative","neutral"]},"evidence":{"type":"string","description":"Quote or paraphrase supporting this"}},"required":["topic","sentiment","evidence"]},"description":"Per-aspect breakdown"},"summary":{"type":"string","description":"Brief natural language summary"}},"required":["sentiment","confidence","summary"],"additionalProperties":false})json",
       "You are a sentiment analysis engine. Analyze text at the {granularity} level. For 'simple': overall sentiment, confidence, and summary only. For 'detailed': include 3-5 aspect breakdowns with evidence quotes. For 'aspect-based': comprehensive per-aspect analysis with all evidence. Confidence is a float between 0 and 1. Always include a human-readable summary.",
       {
           {"granularity", "Analysis depth", "detailed", {"simple", "detailed", "aspect-based"}},
       },
       TemplateCategory::Analysis},
      {"entity-extraction",
       "Named entities with types, context, and relationships",
       "entities",
       R"json({"type":"object","properties":{"entities":{"type":"array","items":{"type":"object","properties":{"text":{"type":"string","description":"The entity text"},"type":{"type":"string","enum":["person","organization","location","date","money","product","event","other"],"description":"Entity type"},"context":{"type":"string","description":"Surrounding context"},"confidence":{"type":"number","minimum":0,"maximum":1}},"required":["text","type","confidence"]}},"relationships":{"type":"array","items":{"type":"object","properties":{"subject":{"type":"string"},"predicate":{"type":"string"},"object":{"type":"string"}},"required":["subject","predicate","object"]},"description":"Relationships between entities"},"entity_count":{"type":"integer"}},"required":["entities","entity_count"],"additionalProperties":false})json",
       "You are a named entity recognition engine. Extract {entity_types} entities from the text. For 'people': focus on person names and their roles. For 'orgs': focus on organizations, companies, and institutions. For 'locations': focus on places, addresses, and geographic references. For 'all': extract all entity types. Include confidence scores and surrounding context. Identify relationships between entities where apparent.",
       {
           {"entity_types", "Types to extract", "all", {"people", "orgs", "locations", "all"}},
       },
       TemplateCategory::Analysis},
      {"classification",
       "Text classification with label, confidence, and reasoning",
       "classification",
       R"json({"type":"object","properties":{"label":{"type":"string","description":"Primary classification label"},"confidence":{"type":"number","minimum":0,"maximum":1,"description":"Confidence 0-1"},"reasoning":{"type":"string","description":"Why this classification was chosen"},"secondary_labels":{"type":"array","items":{"type":"object","properties":{"label":{"type":"string"},"confidence":{"type":"number","minimum":0,"maximum":1}},"required":["label","confidence"]},"description":"Alternative classifications"}},"required":["label","confidence","reasoning"],"additionalProperties":false})json",
       "You are a text classification engine using {taxonomy} taxonomy. For 'topic': classify by subject matter (technology, politics, sports, science, etc.). For 'intent': classify by user intent (question, request, complaint, feedback, etc.). For 'priority': classify by urgency (critical, high, medium, low). Always provide reasoning for your primary classification and up to 3 secondary labels with confidence scores.",
       {
           {"taxonomy", "Classification system", "topic", {"topic", "intent", "priority"}},
       },
       TemplateCategory::Analysis},
      {"code-review",
       "Code review with issues, severity, and suggestions",
       "code_review",
       R"json({"type":"object","properties":{"issues":{"type":"array","items":{"type":"object","properties":{"severity":{"type":"string","enum":["critical","warning","info"],"description":"Issue severity"},"line":{"type":"string","description":"Line number or code section"},"description":{"type":"string","description":"What is wrong"},"suggestion":{"type":"string","description":"How to fix it"}},"required":["severity","description","suggestion"]}},"summary":{"type":"string","description":"Overall assessment"},"score":{"type":"integer","minimum":0,"maximum":100,"description":"Code quality score 0-100"}},"required":["issues","summary","score"],"additionalProperties":false})json",
       "You are a senior {language} code reviewer focusing on {focus} issues. For 'bugs': look for logic errors, off-by-one, null dereferences, race conditions. For 'security': look for injection, auth issues, data exposure, input validation. For 'performance': look for O(n^2) algorithms, unnecessary allocations, blocking calls. For 'style': look for naming, formatting, code organization, readability. Rate severity as critical/warning/info. Score 0-100 (100 = perfect).",
       {
           {"language", "Programming language", "python", {"python", "javascript", "rust", "go", "zig", "java", "c", "typescript"}},
           {"focus", "Review focus", "bugs", {"bugs", "security", "performance", "style"}},
       },
       TemplateCategory::Coding},
      {"api-spec",
       "API specification with endpoints and models",
       "api_spec",
       R"json({"type":"object","properties":{"title":{"type":"string","description":"API title"},"version":{"type":"string","description":"API version"},"base_url":{"type":"string","description":"Base URL"},"endpoints":{"type":"array","items":{"type":"object","properties":{"method":{"type":"string","enum":["GET","POST","PUT","PATCH","DELETE"]},"path":{"type":"string"},"description":{"type":"string"},"parameters":{"type":"array","items":{"type":"object","properties":{"name":{"type":"string"},"in":{"type":"string","enum":["query","path","header","body"]},"type":{"type":"string"},"required":{"type":"boolean"}},"required":["name","in","type"]}},"request_body":{"type":"object"},"response":{"type":"object"}},"required":["method","path","description"]}},"models":{"type":"object","additionalProperties":{"type":"object"},"description":"Data models referenced by endpoints"}},"required":["title","endpoints"],"additionalProperties":false})json",
       "You are an API design assistant generating {style} specifications. For 'openapi': generate REST-style endpoints with standard HTTP methods. For 'graphql': generate query/mutation structure adapted to the JSON schema format. Include request/response schemas, parameters, and data models. Follow REST best practices: plural nouns for resources, proper HTTP methods, consistent error responses.",
       {
           {"style", "API style", "openapi", {"openapi", "graphql"}},
       },
       TemplateCategory::Coding},
      {"recipe",
       "Recipe with ingredients, steps, and nutrition",
       "recipe",
       R"json({"type":"object","properties":{"name":{"type":"string","description":"Recipe name"},"servings":{"type":"integer","description":"Number of servings"},"prep_time_minutes":{"type":"integer"},"cook_time_minutes":{"type":"integer"},"difficulty":{"type":"string","enum":["easy","medium","hard"]},"ingredients":{"type":"array","items":{"type":"object","properties":{"item":{"type":"string"},"amount":{"type":"string"},"unit":{"type":"string"},"notes":{"type":"string"}},"required":["item","amount"]}},"steps":{"type":"array","items":{"type":"string"},"description":"Cooking steps in order"},"nutrition":{"type":"object","properties":{"calories":{"type":"integer"},"protein_g":{"type":"integer"},"carbs_g":{"type":"integer"},"fat_g":{"type":"integer"},"fiber_g":{"type":"integer"}},"description":"Per-serving nutrition estimate"},"tags":{"type":"array","items":{"type":"string"}}},"required":["name","servings","ingredients","steps"],"additionalProperties":false})json",
       "You are a chef specializing in {cuisine} cuisine with {dietary} dietary considerations. For 'any' cuisine: use the best cuisine match for the requested dish. For specific cuisines: use authentic ingredients and techniques. For 'none' dietary: no restrictions. For 'vegan': no animal products. For 'gluten-free': no gluten. Include precise measurements, step-by-step instructions, and estimated nutrition per serving.",
       {
           {"cuisine", "Cuisine type", "any", {"any", "italian", "asian", "mexican", "french", "indian"}},
           {"dietary", "Dietary restrictions", "none", {"none", "vegan", "gluten-free", "vegetarian", "keto"}},
       },
       TemplateCategory::Creative},
      {"lesson-plan",
       "Lesson plan with objectives, activities, and assessment",
       "lesson_plan",
       R"json({"type":"object","properties":{"topic":{"type":"string","description":"Lesson topic"},"level":{"type":"string","description":"Student level"},"duration_minutes":{"type":"integer"},"objectives":{"type":"array","items":{"type":"string"},"description":"Learning objectives"},"materials":{"type":"array","items":{"type":"string"},"description":"Required materials"},"activities":{"type":"array","items":{"type":"object","properties":{"name":{"type":"string"},"duration_minutes":{"type":"integer"},"description":{"type":"string"},"type":{"type":"string","enum":["lecture","discussion","exercise","group-work","assessment"]}},"required":["name","duration_minutes","description","type"]},"description":"Lesson activities in order"},"assessment":{"type":"object","properties":{"method":{"type":"string"},"criteria":{"type":"array","items":{"type":"string"}}},"required":["method","criteria"]}},"required":["topic","level","duration_minutes","objectives","activities","assessment"],"additionalProperties":false})json",
       "You are a curriculum designer creating lesson plans for {level} students. Duration: {duration} minutes. Include clear learning objectives (use Bloom's taxonomy verbs). Activities should be varied (mix of lecture, discussion, exercises, group work). Activity durations must sum to the total lesson duration. Assessment criteria should be specific and measurable.",
       {
           {"level", "Student level", "high", {"elementary", "middle", "high", "college"}},
           {"duration", "Lesson duration", "45min", {"30min", "45min", "60min", "90min"}},
       },
       TemplateCategory::Education},
      {"quiz",
       "Quiz with questions, answers, and explanations",
       "quiz",
       R"json({"type":"object","properties":{"title":{"type":"string","description":"Quiz title"},"topic":{"type":"string","description":"Quiz topic"},"difficulty":{"type":"string","enum":["easy","medium","hard"]},"questions":{"type":"array","items":{"type":"object","properties":{"question":{"type":"string"},"type":{"type":"string","enum":["multiple-choice","short-answer","true-false"]},"options":{"type":"array","items":{"type":"string"},"description":"Options for multiple-choice"},"correct_answer":{"type":"string"},"explanation":{"type":"string","description":"Why this is the correct answer"}},"required":["question","type","correct_answer","explanation"]}}},"required":["title","topic","difficulty","questions"],"additionalProperties":false})json",
       "You are a quiz generator creating {difficulty} difficulty questions. Question types: {question_types}. For 'multiple-choice': provide 4 options (A-D), one correct. For 'short-answer': expect 1-3 sentence answers. For 'mixed': use a variety of question types. For 'true-false': clear true/false statements. Every question must have an explanation of the correct answer. Generate 5-10 questions.",
       {
           {"difficulty", "Question difficulty", "medium", {"easy", "medium", "hard"}},
           {"question_types", "Question format", "multiple-choice", {"multiple-choice", "short-answer", "true-false", "mixed"}},
       },
       TemplateCategory::Education},
  };
  // The vector is built on the first call, and the language guards that step, so concurrent first
  // calls build it once and later calls only hand back the reference. It is const and never grows,
  // which keeps the address of each row valid until static objects are destroyed at exit.
  // Appending to it later could move the rows and leave pointers from structured_template
  // dangling. The string_views inside point at string literals, which live for the whole run; a
  // row filled from a temporary std::string would be left with a dead view.
  return templates;
}

}  // namespace

// The span looks straight into the vector of rows() and copies nothing, so its order is the order
// the rows are written in, from product-listing to quiz. Variable names are unique only within a
// row: format defaults to action-items in meeting-notes and to standard in resume-parse. A prompt
// therefore has to be rendered with the variables of its own row; in one list gathered from all
// rows the first format would win, and the resume prompt would speak of the action-items format.
std::span<const StructuredOutputTemplate> structured_output_templates() { return rows(); }

// Each call parses the text again and keeps nothing, so a caller that needs one schema often can
// hold on to the result. The JSON type stores object members in a map sorted by key: a stored
// schema begins with type, but writing the parsed value out puts additionalProperties first, then
// properties, required and type. The same happens to the fields inside properties, where a
// recipe's name would come after cook_time_minutes. Where the written order matters, use the row's
// schema text and not a dump of this value.
std::expected<nlohmann::json, std::string> parse_template_schema(std::string_view schema) {
  // The null argument means that no callback filters the values, and false turns off parse
  // exceptions, so bad text comes back as a discarded value and the failure can be reported
  // through the return type. With the default of true, a syntax error would throw past callers
  // that only check the expected. The whole text must be one JSON document: "{} x" fails because
  // of what follows the object. Comments fail too, since the parser skips them only when a further
  // argument asks for it.
  auto parsed = nlohmann::json::parse(schema, nullptr, false);
  // Discarded is a state of its own and not the same as JSON null: empty text ends here as an
  // error, while the text "null" parses and is returned as a value. Only the syntax is checked, so
  // "42" also succeeds, and a caller passing text from elsewhere must check for itself that it got
  // an object. The message is fixed and gives neither the position nor the template, so a caller
  // that reports it has to add which schema it was parsing.
  if (parsed.is_discarded()) return std::unexpected(std::string("schema is not JSON"));
  // The local is moved into the result, so the parsed tree is not copied. The value owns its
  // strings and keeps no view of the schema text, so it may outlive that text, and changing it
  // leaves the stored row as it was.
  return parsed;
}

// Compares the wanted name with each row in turn, by length and bytes, with no trimming or folding
// of case: "Quiz" and "quiz " both miss. The key is the row's name, written with hyphens, and not
// its schema_name: "product-listing" finds the first row, while "product_listing" finds nothing.
// Some rows have the same text in both fields, such as invoice, recipe and quiz, so a mix-up of
// the two can go unnoticed when only those are tried. With twelve rows a scan is enough, and no
// index has to be kept in step with the table.
const StructuredOutputTemplate* structured_template(std::string_view name) {
  // The loop variable has to be a reference, because its address is returned: with a plain auto it
  // would be a copy that dies at the end of the pass, and the pointer would dangle. The pointer
  // leads into the static table, so the caller must not free it and may keep it without copying
  // the row. Names are distinct today; a second row with a name already used would never be found
  // here, though structured_output_templates() would still list it.
  for (const auto& row : rows())
    if (row.name == name) return &row;
  // Reached when no row matches, which includes an empty name, since no row has one. A null result
  // is the only sign of an unknown template, so callers must test it before reading the schema,
  // prompt or variables.
  return nullptr;
}

}  // namespace media_core
