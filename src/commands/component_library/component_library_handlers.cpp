// The component commands' handlers: each binds its arguments to its body on the database handle.
#include "commands/component_library/component_library.h"
#include "commands/component_library/component_library_command_table.h"
#include "shell/bind.h"

namespace kestrune::commands::component_library {
namespace {

// Handed on exactly as received: list_components gives a non-blank search precedence over the tag
// and turns an unset limit into 100.
struct ComponentListArgs {
  std::optional<std::string> search;
  std::optional<std::string> tag;
  std::optional<std::uint64_t> limit;
};
inline auto describe(records::For<ComponentListArgs> r) {
  using R = ComponentListArgs;
  return r.record("ComponentListArgs", r.defaulted("search", &R::search), r.defaulted("tag", &R::tag),
                  r.defaulted("limit", &R::limit));
}

// The request sits one level down, under "req", so its fields are not read from the top of the
// arguments.
struct SaveComponentArgs {
  SaveComponentRequest req;
};
inline auto describe(records::For<SaveComponentArgs> r) {
  return r.record("SaveComponentArgs", r.required("req", &SaveComponentArgs::req));
}

// Shared by get and delete, which read `id` differently: get expects the bare key, such as "abc",
// and delete the whole record id, "component:abc".
struct ComponentIdArgs {
  std::string id;
};
inline auto describe(records::For<ComponentIdArgs> r) {
  return r.record("ComponentIdArgs", r.required("id", &ComponentIdArgs::id));
}

}  // namespace

// A lambda used as a template argument cannot capture, so everything the body needs arrives as a
// parameter. The extern declaration in the command table header gives this constant external
// linkage.
const shell::Command component_library_list_command =
    shell::bind<[](const ComponentListArgs& args, db::DatabaseHandle& database) {
      return list_components(database, args.search, args.tag, args.limit);
    }>;
const shell::Command component_library_save_command =
    shell::bind<[](const SaveComponentArgs& args, db::DatabaseHandle& database) {
      return save_component(database, args.req);
    }>;
const shell::Command component_library_get_command =
    shell::bind<[](const ComponentIdArgs& args, db::DatabaseHandle& database) {
      return get_component(database, args.id);
    }>;
// The id goes on unchanged; delete_component checks the table prefix and removes it.
const shell::Command component_library_delete_command =
    shell::bind<[](const ComponentIdArgs& args, db::DatabaseHandle& database) {
      return delete_component(database, args.id);
    }>;

}  // namespace kestrune::commands::component_library
