// --output-dir and --in-place: each FILE into a file of its own, in turn,
// each replaced only when it was converted whole; the first failure, or a
// signal that ends the run, ends it saying which files were converted and
// which were left as they were.
#include <unistd.h>

#include <filesystem>

#include "cleanup.h"
#include "converted_list.h"
#include "convert_run.h"
#include "engine/file_io.h"
#include "messages.h"
#include "modes.h"
#include "targets.h"

namespace umconv {
namespace {

// Converts o.files[i] alone into its own file. Returns whether it was
// replaced; adds its findings. A file converted in place is replaced only
// while its name still stands for the file that was read, as it was read.
bool convert_one(const Options& o, const engine::Rules& rules, std::size_t i, long long& findings) {
  Options one = o;
  one.files = {o.files[i]};
  const std::string& name = o.files[i];
  one.output =
      o.in_place ? name : (std::filesystem::path(*o.output_dir) / std::filesystem::path(name).filename()).string();
  Output out(one.output);
  if (!out.open()) return false;
  const RunResult result = convert_all(one, rules, out);
  findings += result.findings;
  if (!result.ok) return false;
  if (o.in_place && result.last_read) {
    const std::optional<FileIdentity> now = identity_at(name);
    if (!now || !unchanged(*result.last_read, *now)) {
      say_about(name, 0, "replaced or changed while it was converted: left as it is now");
      return false;
    }
  }
  // The file counts as converted once it is replaced: a signal waits until
  // the count says so.
  const cleanup::SignalsHeldHere held;
  if (o.in_place && !o.in_place_suffix.empty()) {
    if (const int err = engine::keep_backup(name, name + o.in_place_suffix)) {
      say_about(name + o.in_place_suffix, 0, engine::system_reason(err));
      return false;
    }
  }
  if (!out.commit()) return false;
  cleanup::set_converted(i + 1);
  return true;
}

}  // namespace

int convert_each(const Options& o, const engine::Rules& rules) {
  if (o.output_dir && !make_output_folder(*o.output_dir)) return 1;
  const ConvertedList converted(o.files, using_json());
  long long findings = 0;
  std::size_t done = 0;
  {
    const cleanup::ToldOnSignal told(converted);
    while (done < o.files.size() && convert_one(o, rules, done, findings)) ++done;
  }
  if (done < o.files.size()) {
    converted.write(STDERR_FILENO, done);
    return 1;
  }
  return o.strict && findings > 0 ? 3 : 0;
}

}  // namespace umconv
