#include "engine/finding_kinds.h"

#include <iterator>

namespace engine {
namespace {

constexpr FindingKindNames kKinds[] = {
    // clang-format off
    // буква с числом отброшена
    {Finding::Kind::DroppedLetter, "dropped letter", "dropped letter", "\xE1\xF3\xEA\xE2\xE0 \xF1 \xF7\xE8\xF1\xEB\xEE\xEC \xEE\xF2\xE1\xF0\xEE\xF8\xE5\xED\xE0"},
    // комментарий отброшен
    {Finding::Kind::Comment, "comment", "comment", "\xEA\xEE\xEC\xEC\xE5\xED\xF2\xE0\xF0\xE8\xE9 \xEE\xF2\xE1\xF0\xEE\xF8\xE5\xED"},
    // символы отброшены
    {Finding::Kind::DroppedOther, "dropped characters", "dropped characters", "\xF1\xE8\xEC\xE2\xEE\xEB\xFB \xEE\xF2\xE1\xF0\xEE\xF8\xE5\xED\xFB"},
    // строка обрезана
    {Finding::Kind::LineCut, "line cut", "line cut", "\xF1\xF2\xF0\xEE\xEA\xE0 \xEE\xE1\xF0\xE5\xE7\xE0\xED\xE0"},
    // дробная часть отброшена
    {Finding::Kind::FractionCut, "fraction cut", "fraction cut", "\xE4\xF0\xEE\xE1\xED\xE0\xFF \xF7\xE0\xF1\xF2\xFC \xEE\xF2\xE1\xF0\xEE\xF8\xE5\xED\xE0"},
    // неточное число
    {Finding::Kind::Inexact, "inexact number", "inexact number", "\xED\xE5\xF2\xEE\xF7\xED\xEE\xE5 \xF7\xE8\xF1\xEB\xEE"},
    // обратный перевод не совпадает
    {Finding::Kind::RoundTrip, "round trip", "round trip failed", "\xEE\xE1\xF0\xE0\xF2\xED\xFB\xE9 \xEF\xE5\xF0\xE5\xE2\xEE\xE4 \xED\xE5 \xF1\xEE\xE2\xEF\xE0\xE4\xE0\xE5\xF2"},
    // число взято дальше по строке
    {Finding::Kind::FurtherNumber, "number taken from further on", "number taken from further on", "\xF7\xE8\xF1\xEB\xEE \xE2\xE7\xFF\xF2\xEE \xE4\xE0\xEB\xFC\xF8\xE5 \xEF\xEE \xF1\xF2\xF0\xEE\xEA\xE5"},
    // число округлено
    {Finding::Kind::Rounded, "rounded", "rounded", "\xF7\xE8\xF1\xEB\xEE \xEE\xEA\xF0\xF3\xE3\xEB\xE5\xED\xEE"},
    // число в экспоненциальной записи
    {Finding::Kind::ExponentForm, "exponent form", "exponent form", "\xF7\xE8\xF1\xEB\xEE \xE2 \xFD\xEA\xF1\xEF\xEE\xED\xE5\xED\xF6\xE8\xE0\xEB\xFC\xED\xEE\xE9 \xE7\xE0\xEF\xE8\xF1\xE8"},
    // пропуск кадра отброшен
    {Finding::Kind::BlockSkip, "block skip dropped", "block skip dropped", "\xEF\xF0\xEE\xEF\xF3\xF1\xEA \xEA\xE0\xE4\xF0\xE0 \xEE\xF2\xE1\xF0\xEE\xF8\xE5\xED"},
    // не число, оставлено как есть
    {Finding::Kind::NotANumber, "not a number, kept", "not a number, kept", "\xED\xE5 \xF7\xE8\xF1\xEB\xEE, \xEE\xF1\xF2\xE0\xE2\xEB\xE5\xED\xEE \xEA\xE0\xEA \xE5\xF1\xF2\xFC"},
    // пробел внутри числа
    {Finding::Kind::BlankInNumber, "blank inside a number", "blank inside a number", "\xEF\xF0\xEE\xE1\xE5\xEB \xE2\xED\xF3\xF2\xF0\xE8 \xF7\xE8\xF1\xEB\xE0"},
    // нецелое число дискрет
    {Finding::Kind::IncrementFraction, "fraction of an increment", "fraction of an increment", "\xED\xE5\xF6\xE5\xEB\xEE\xE5 \xF7\xE8\xF1\xEB\xEE \xE4\xE8\xF1\xEA\xF0\xE5\xF2"},
    // clang-format on
};

// The table is looked up by a kind's value.
constexpr bool in_kind_order() {
  for (std::size_t i = 0; i < std::size(kKinds); ++i)
    if (static_cast<std::size_t>(kKinds[i].kind) != i) return false;
  return true;
}
static_assert(in_kind_order());
static_assert(std::size(kKinds) == static_cast<std::size_t>(Finding::Kind::IncrementFraction) + 1);

}  // namespace

std::span<const FindingKindNames> finding_kinds() { return kKinds; }

const FindingKindNames& names_of(Finding::Kind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

}  // namespace engine
