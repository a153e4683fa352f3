// --output-dir and --in-place: each FILE into a file of its own, all in one
// run; a file is replaced only when it was converted whole. The first
// failure, or a signal that ends the run, ends it saying which files were
// converted and which were left as they were.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cleanup.h"
#include "converted_list.h"
#include "convert_run.h"
#include "folder_outputs.h"
#include "messages.h"
#include "modes.h"
#include "targets.h"

namespace umconv {

namespace {

// DIR, and with -r the subfolders its results go to.
bool make_result_folders(const Options& o) {
  if (!make_output_folder(*o.output_dir)) return false;
  std::vector<std::string> folders;
  for (std::size_t i = 0; i < o.files.size(); ++i)
    if (o.result_names[i].find('/') != std::string::npos)
      folders.push_back(std::filesystem::path(result_path(o, i)).parent_path().string());
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  return std::all_of(folders.begin(), folders.end(), make_output_folder);
}

}  // namespace

int convert_each(const Options& o, const engine::Rules& rules) {
  if (o.output_dir && !make_result_folders(o)) return 1;
  const ConvertedList converted(o.files, using_json());
  RunResult result{};
  std::size_t done = 0;
  {
    const cleanup::ToldOnSignal told(converted);
    // With one thread, the files are synced on the run's thread, a few at a time.
    FolderOutputs outputs(o, o.jobs > 1 ? static_cast<unsigned>(o.jobs) : 0);
    result = convert_all(o, rules, outputs);
    done = outputs.finish();
  }
  if (done < o.files.size()) {
    converted.write(STDERR_FILENO, done);
    return 1;
  }
  if (!result.ok) return 1;
  return o.strict && result.findings > 0 ? 3 : 0;
}

}  // namespace umconv
