// The one copy of the JSON library's classes that every other file links to (see the header).
#define KESTRUNE_JSON_INSTANCES_DEFINE
#include "json_instances.h"

KESTRUNE_JSON_INSTANCES()
