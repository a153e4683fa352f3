// The immutable-file switch under its former name, for the window fault test
// that still includes this header; the shared helpers are in tests/support.
#pragma once

#include "../support/include/support/files.h"

namespace settings::testing {
using support::set_immutable;
}  // namespace settings::testing
