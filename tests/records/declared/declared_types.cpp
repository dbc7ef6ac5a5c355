#include "records/declared/declared_types.h"

#include <algorithm>
#include <set>

#include "app/command_table.h"
#include "records/declared/outside_commands.h"

namespace kestrune::records::testing {
namespace {

using Kind = TypeShape::Kind;

class Reach {
 public:
  void visit(const TypeOps* ops) {
    if (!ops || !ops->shape) return;
    const TypeShape shape = ops->shape();
    switch (shape.kind) {
      case Kind::optional:
      case Kind::list:
      case Kind::map: visit(shape.element); break;
      case Kind::record: {
        const RecordDecl* decl = shape.record();
        if (!seen_.insert(decl).second) break;
        found_.push_back({decl->name, ops, decl, nullptr});
        for (const auto& field : decl->fields) visit(field.ops);
        break;
      }
      case Kind::enumeration: {
        const EnumDecl* decl = shape.enumeration();
        if (!seen_.insert(decl).second) break;
        found_.push_back({decl->name, ops, nullptr, decl});
        for (const auto& variant : decl->variants) {
          for (const auto& field : variant.fields.fields) visit(field.ops);
          visit(variant.value);
        }
        break;
      }
      default: break;
    }
  }

  std::vector<DeclaredType> take() {
    std::stable_sort(found_.begin(), found_.end(),
                     [](const DeclaredType& a, const DeclaredType& b) { return a.name < b.name; });
    return std::move(found_);
  }

 private:
  std::set<const void*> seen_;
  std::vector<DeclaredType> found_;
};

}  // namespace

const std::vector<DeclaredType>& declared_types() {
  static const std::vector<DeclaredType> all = [] {
    Reach reach;
    for (const auto& entry : app::command_table()) {
      if (entry.command->types.args) reach.visit(entry.command->types.args());
      if (entry.command->types.answer) reach.visit(entry.command->types.answer());
    }
    for (const TypeOps* ops : outside_commands()) reach.visit(ops);
    return reach.take();
  }();
  return all;
}

}  // namespace kestrune::records::testing
