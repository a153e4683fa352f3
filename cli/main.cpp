// umconv: converts NC program files between micrometres and millimetres from
// the shell, with the same engine and rules as the window.
#include <exception>
#include <string>
#include <vector>

#include "cleanup.h"
#include "engine/directives.h"
#include "engine/rules.h"
#include "folder_trees.h"
#include "messages.h"
#include "modes.h"
#include "options.h"
#include "targets.h"

namespace umconv {
namespace {

int run(int argc, char** argv) {
  Options o = parse_options(argc, argv);
  use_json(o.report == Options::Report::Json);
  std::vector<std::string> trees;
  if (!take_folder_trees(o, trees)) return 1;
  refuse_overwriting_inputs(o, trees);
  take_settings_letters(o);
  engine::DirectiveSet set;
  set.build_directives(o.divisible, o.non_divisible);
  const engine::Rules rules(o.direction, set, o.mark, engine::NumberStyle{o.places, o.point});
  cleanup::install();
  return o.output_dir || o.in_place ? convert_each(o, rules) : convert_into_one(o, rules);
}

}  // namespace
}  // namespace umconv

int main(int argc, char** argv) {
  try {
    return umconv::run(argc, argv);
  } catch (const std::exception& e) {
    umconv::say(e.what());
  } catch (...) {
    umconv::say("unexpected error");
  }
  return 1;
}
