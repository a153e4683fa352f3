// The names of the kinds of finding (report.h): the English ones umconv's
// report and its JSON give, and the Russian ones the window shows. One
// table, so that a kind is named alike wherever it is told.
#pragma once

#include <span>

#include "engine/report.h"

namespace engine {

struct FindingKindNames {
  Finding::Kind kind;
  const char* name;     // umconv's: the JSON "kind" of a finding
  // umconv's text report, for a finding it names on a line of its own (the
  // kinds it only counts are told in sentences of their own)
  const char* listed;
  const char* russian;  // the window's, Windows-1251 bytes
};

// Every kind, in the order of Finding::Kind.
std::span<const FindingKindNames> finding_kinds();
const FindingKindNames& names_of(Finding::Kind kind);

}  // namespace engine
