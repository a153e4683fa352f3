# Sourced by the shell tests: strict mode, a scratch folder $work removed when
# the test ends (after the steps given to at_exit, in their order), and fail.
set -euo pipefail
work=$(mktemp -d)
exit_steps=()
# at_exit COMMAND...: runs the command when the test ends, whatever its result.
at_exit() { exit_steps+=("$*"); }
run_exit_steps() {
  local step
  for step in "${exit_steps[@]}"; do eval "$step" || true; done
  rm -rf "$work"
}
trap run_exit_steps EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
