// umconv: converts NC program files between micrometres and millimetres from
// the shell, with the same engine and rules as the window. Every way it
// ends comes back here as an exit status.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cleanup.h"
#include "engine/convert.h"
#include "engine/directives.h"
#include "engine/rules.h"
#include "folder_trees.h"
#include "messages.h"
#include "modes.h"
#include "options.h"
#include "targets.h"

namespace umconv {
namespace {

int run(Options& o) {
  use_json(o.report == Options::Report::Json);
  // A kernel forced through UMCONV_KERNEL that this CPU lacks is refused
  // before any file is read.
  engine::kernel_from_environment();
  std::vector<std::string> trees;
  if (!take_folder_trees(o, trees)) return 1;
  refuse_overwriting_inputs(o, trees);
  if (!take_settings_letters(o)) return 1;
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
    umconv::Parsed parsed = umconv::parse_options(argc, argv);
    if (!parsed.options) {
      if (parsed.status == umconv::kUsageErrorStatus) umconv::say_usage_error(parsed.error);
      else std::fputs(parsed.shown.c_str(), stdout);
      return parsed.status;
    }
    return umconv::run(*parsed.options);
  } catch (const umconv::UsageError& e) {
    umconv::say_usage_error(e.what());
    return umconv::kUsageErrorStatus;
  } catch (const std::exception& e) {
    umconv::say(e.what());
  } catch (...) {
    umconv::say("unexpected error");
  }
  return 1;
}
