// The report's wording: the text lines of a file's summary and the JSON
// objects of its findings.
#include <string>

#include "engine/codepage.h"
#include "engine/finding_kinds.h"
#include "engine/json_text.h"
#include "engine/line_text.h"
#include "engine/report.h"

namespace engine {
namespace {

// Sorts the findings of one file by kind and words them, as text lines or as JSON objects. add
// puts a finding either into a tally, which keeps line numbers, or into a list of examples, which
// keeps the finding itself; both stop storing at kShown but go on counting. lines and json_summary
// only read that state, so they tell what was added before the call. finding_json uses none of it
// and words a single finding, which is how JSON can list what the text lines cut off.
constexpr std::size_t kShown = FileReport::kShown;  // line numbers and findings named per kind
// What stands behind a list cut at kShown.
constexpr const char* kJsonListsAll = " (--report=json lists all)";

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// "120 times, lines 7, 19, 31" and, past kShown lines, " and 45 more (--report=json lists all)".
std::string counted(long long count, const std::vector<long long>& lines, long long line_count) {
  std::string s = std::to_string(count) + (count == 1 ? " time" : " times");
  for (std::size_t i = 0; i < lines.size(); ++i)
    s += (i > 0 ? ", " : lines.size() == 1 ? ", line " : ", lines ") + std::to_string(lines[i]);
  // The rest is counted in lines, not findings: with 5 numbers listed and a line_count of 50 it
  // says "and 45 more", whatever count is.
  const long long more = line_count - static_cast<long long>(lines.size());
  if (more > 0) s += " and " + std::to_string(more) + " more" + kJsonListsAll;
  return s;
}

// The advice about whole values written without a point: one line for the
// file, at the first of them.
std::string whole_values_line(const std::string& file, const WholeValues& whole) {
  const bool one = whole.count == 1;
  return file + ":" + std::to_string(whole.first_line) + ": " + std::to_string(whole.count) +
         (one ? " whole value written without a point, on this line"
              : " whole values written without a point, the first on this line") +
         ": where a number without a point counts increments " + (one ? "it is" : "they are") +
         " read as increments; --point writes " + (one ? "it" : "them") + " with one";
}

}  // namespace

void FileReport::add(const Finding& f) {
  ++total_;
  auto tally = [&](Tally& t) {
    // The test for zero lets the first finding in whatever value last_line starts with.
    if (t.line_count == 0 || t.last_line != f.line) {
      if (t.lines.size() < kShown) t.lines.push_back(f.line);
      ++t.line_count;
      t.last_line = f.line;
    }
    ++t.count;
  };
  // Examples are limited by findings, not lines, so several on one line each take a place.
  auto example = [&](Examples& e) {
    if (e.first.size() < kShown) e.first.push_back(f);
    ++e.count;
  };
  // There is no default: a kind without a case here would raise total_ but appear in no other
  // count.
  switch (f.kind) {
    case Finding::Kind::DroppedLetter: tally(letters_[f.letter]); break;
    case Finding::Kind::Comment: tally(comments_); break;
    case Finding::Kind::DroppedOther: tally(others_); break;
    case Finding::Kind::LineCut: tally(cuts_); break;
    case Finding::Kind::FractionCut: example(fractions_); break;
    case Finding::Kind::Inexact: example(inexact_); break;
    case Finding::Kind::RoundTrip: example(round_trips_); break;
    case Finding::Kind::FurtherNumber: example(further_); break;
    case Finding::Kind::Rounded: example(rounded_); break;
    case Finding::Kind::ExponentForm: example(exponents_); break;
    case Finding::Kind::BlockSkip: tally(block_skips_); break;
    case Finding::Kind::NotANumber: example(not_numbers_); break;
    case Finding::Kind::BlankInNumber: example(blanks_inside_); break;
    case Finding::Kind::IncrementFraction: example(increments_); break;
  }
}

std::vector<std::string> FileReport::lines(std::string_view file_name) const {
  std::vector<std::string> out;
  const std::string file(file_name);
  std::string letters;
  // Going through the letters by byte value gives the same order on each run, wherever the letters
  // stood in the file.
  for (int c = 0; c < 256; ++c) {
    const Tally& t = letters_[c];
    if (t.count == 0) continue;
    // The letter goes in as its single byte, without the conversion to UTF-8 that finding_json
    // makes.
    letters += (letters.empty() ? "" : "; ") + std::string(1, static_cast<char>(c)) + ": " + counted(t.count, t.lines, t.line_count);
  }
  if (!letters.empty()) out.push_back(file + ": dropped letters with their numbers: " + letters);
  if (comments_.count > 0) out.push_back(file + ": comments dropped: " + counted(comments_.count, comments_.lines, comments_.line_count));
  if (others_.count > 0)
    out.push_back(file + ": other characters dropped: " + counted(others_.count, others_.lines, others_.line_count));
  if (block_skips_.count > 0)
    out.push_back(file + ": block skips dropped: " +
                  counted(block_skips_.count, block_skips_.lines, block_skips_.line_count));
  if (cuts_.count > 0)
    out.push_back(file + ": lines cut at " + std::to_string(kMaxLineRead) + " characters: " +
                  counted(cuts_.count, cuts_.lines, cuts_.line_count));
  // A null gave leaves the result out, as for a directive that found no number and so has none to
  // show.
  auto examples = [&](const Examples& e, Finding::Kind kind, const char* gave) {
    const char* what = names_of(kind).listed;
    for (const Finding& f : e.first)
      out.push_back(file + ":" + std::to_string(f.line) + ": " + what + ": " + quoted(f.text) +
                    (gave == nullptr ? "" : " " + std::string(gave) + " " + quoted(f.result)));
    if (e.count > static_cast<long long>(e.first.size()))
      out.push_back(file + ": " + std::to_string(e.count - static_cast<long long>(e.first.size())) + " more: " + what +
                    kJsonListsAll);
  };
  examples(not_numbers_, Finding::Kind::NotANumber, nullptr);
  examples(blanks_inside_, Finding::Kind::BlankInNumber, "gave");
  examples(fractions_, Finding::Kind::FractionCut, "gave");
  examples(further_, Finding::Kind::FurtherNumber, "gave");
  examples(rounded_, Finding::Kind::Rounded, "gave");
  examples(exponents_, Finding::Kind::ExponentForm, "gave");
  examples(inexact_, Finding::Kind::Inexact, "gave");
  examples(increments_, Finding::Kind::IncrementFraction, "gave");
  examples(round_trips_, Finding::Kind::RoundTrip, "came back as");
  // add does not touch whole_, so these values are advice beside the findings and not part of
  // total_.
  if (whole_.count > 0) out.push_back(whole_values_line(file, whole_));
  return out;
}

std::string FileReport::json_summary(std::string_view file_name) const {
  long long letters = 0;
  // Sums findings over all letters, not lines: "X" dropped twice on one line adds 2.
  for (const Tally& t : letters_) letters += t.count;
  return "{\"file\":" + json_string(file_name) + ",\"summary\":true,\"findings\":" + std::to_string(total_) +
         ",\"dropped letters\":" + std::to_string(letters) + ",\"comments\":" + std::to_string(comments_.count) +
         ",\"dropped characters\":" + std::to_string(others_.count) + ",\"lines cut\":" + std::to_string(cuts_.count) +
         ",\"block skips dropped\":" + std::to_string(block_skips_.count) +
         ",\"fraction cuts\":" + std::to_string(fractions_.count) +
         ",\"numbers taken from further on\":" + std::to_string(further_.count) +
         ",\"rounded numbers\":" + std::to_string(rounded_.count) +
         ",\"exponent forms\":" + std::to_string(exponents_.count) +
         ",\"inexact numbers\":" + std::to_string(inexact_.count) +
         ",\"round trips failed\":" + std::to_string(round_trips_.count) +
         ",\"fractions of an increment\":" + std::to_string(increments_.count) +
         ",\"whole values without a point\":" + std::to_string(whole_.count) +
         (whole_.count > 0 ? ",\"first whole value without a point\":" + std::to_string(whole_.first_line) : "") +
         // Only the conversion that keeps every other byte has these.
         (not_numbers_.count > 0 ? ",\"not numbers, kept\":" + std::to_string(not_numbers_.count) : "") +
         (blanks_inside_.count > 0 ? ",\"blanks inside numbers\":" + std::to_string(blanks_inside_.count) : "") + "}";
}

std::string finding_json(std::string_view file_name, const Finding& f) {
  std::string s = "{\"file\":" + json_string(file_name) + ",\"line\":" + std::to_string(f.line) +
                  ",\"kind\":" + json_string(names_of(f.kind).name);
  if (f.kind == Finding::Kind::DroppedLetter)
    s += ",\"letter\":" + json_string(cp1251_to_utf8(std::string(1, static_cast<char>(f.letter))));
  // A cut line is reported with an empty text, so its object has no "text" member.
  if (!f.text.empty()) s += ",\"text\":" + json_string(cp1251_to_utf8(f.text));
  // For a round trip an empty result has a meaning, that no number came back in that place, so it
  // is written even then. Other kinds leave an empty result out.
  if (!f.result.empty() || f.kind == Finding::Kind::RoundTrip) s += ",\"result\":" + json_string(cp1251_to_utf8(f.result));
  return s + "}";
}

}  // namespace engine
