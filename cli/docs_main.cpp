// Writes umconv's manual page and bash completion from their templates and
// the option table, at build time:
//   umconv_docs MAN_TEMPLATE BASH_TEMPLATE MAN_OUT BASH_OUT
// In the manual page @VERSION@ becomes the version, @SYNOPSIS@ the forms of
// the command with every option and @OPTIONS@ a paragraph for each option;
// in the completion @VALUES@ becomes what is completed behind each option
// that takes a value, and @OPTIONS@ the list of every option's names.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "option_table.h"

namespace umconv {
namespace {

using V = OptionDef::Value;

// Text as roff shows it literally: every "-" a minus.
std::string roff(std::string_view text) {
  std::string out;
  for (const char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

bool is_placeholder(const char* value) { return std::isupper(static_cast<unsigned char>(value[0])) != 0; }

std::string roff_value(const char* value) {
  return is_placeholder(value) ? "\\fI" + roff(value) + "\\fR" : "\\fB" + roff(value) + "\\fR";
}

// "\fB\-j\fR, \fB\-\-jobs\fR \fIN\fR"
std::string manual_head(const OptionDef& d) {
  std::string h;
  if (d.letter != 0) h += "\\fB\\-" + std::string(1, d.letter) + "\\fR" + (d.name != nullptr ? ", " : "");
  if (d.name != nullptr) h += "\\fB\\-\\-" + roff(d.name) + "\\fR";
  if (d.value == V::Required) h += " " + roff_value(d.value_name);
  if (d.value == V::Optional) h += "[=" + roff_value(d.value_name) + "]";
  return h;
}

// One option as SYNOPSIS shows it, by the name a user types: the short one
// where there is one. "\fB\-j\fR\~\fIN\fR", "\fB\-i\fR[\fISUFFIX\fR]",
// "\fB\-\-report\fR[=\fBjson\fR]"; the blank before a value does not
// break.
std::string synopsis_form(const OptionDef& d) {
  std::string f = d.letter != 0 ? "\\fB\\-" + std::string(1, d.letter) + "\\fR" : "\\fB\\-\\-" + roff(d.name) + "\\fR";
  if (d.value == V::Required) f += "\\~" + roff_value(d.value_name);
  if (d.value == V::Optional) f += std::string(d.letter != 0 ? "[" : "[=") + roff_value(d.value_name) + "]";
  return f;
}

// Every name of an option that ends the command: "\fB\-h\fR | \fB\-\-help\fR".
std::string synopsis_names(const OptionDef& d) {
  std::string n;
  if (d.letter != 0) n += "\\fB\\-" + std::string(1, d.letter) + "\\fR" + (d.name != nullptr ? " | " : "");
  if (d.name != nullptr) n += "\\fB\\-\\-" + roff(d.name) + "\\fR";
  return n;
}

// The command with every option in the table's order, one to a text line;
// then a line of its own for each option that ends the command. Each form
// starts at the margin, and what it wraps onto lines up behind "umconv ".
std::string manual_synopsis() {
  constexpr const char* kForm = ".ti -7n\n.B umconv\n";
  std::string text = std::string(".in +7n\n") + kForm, alone;
  bool in_group = false;
  for (const OptionDef& d : option_table()) {
    if (d.complete == Complete::Ends) {
      alone += kForm + synopsis_names(d) + "\n";
      continue;
    }
    const bool one_of = d.synopsis == InSynopsis::OneOf;
    if (in_group && !one_of) text += "]\n";
    text += in_group && one_of ? " | " : d.synopsis == InSynopsis::Required ? "" : "[";
    text += synopsis_form(d);
    if (!one_of) text += d.synopsis == InSynopsis::Required ? "\n" : "]\n";
    in_group = one_of;
  }
  if (in_group) text += "]\n";
  return text + "[\\fIFILE\\fR...]\n" + alone + ".in -7n";
}

std::string manual_options() {
  std::string text;
  for (const OptionDef& d : option_table()) text += ".TP\n" + manual_head(d) + "\n" + d.manual + "\n";
  text.pop_back();
  return text;
}

// "-j | --jobs"
std::string names(const OptionDef& d) {
  std::string n;
  if (d.letter != 0) n += "-" + std::string(1, d.letter) + (d.name != nullptr ? " | " : "");
  if (d.name != nullptr) n += std::string("--") + d.name;
  return n;
}

std::string completion_of(const OptionDef& d) {
  switch (d.complete) {
    case Complete::Words: return "COMPREPLY=($(compgen -W '" + std::string(d.words) + "' -- \"$cur\"))";
    case Complete::Files: return d.words != nullptr ? "_filedir " + std::string(d.words) : "_filedir";
    case Complete::Folders: return "_filedir -d";
    case Complete::Threads: return "COMPREPLY=($(compgen -W \"$(seq 1 \"$(nproc 2>/dev/null || echo 1)\")\" -- \"$cur\"))";
    case Complete::Nothing:
    case Complete::Ends: return "";
  }
  return "";
}

// The case of $prev for each option with a value (and those that end the
// command): a required value is the next word, or follows "=" ($split); an
// optional one only follows "=" (--report=json), so behind "--report" alone
// the next word is a FILE.
std::string completion_values() {
  std::string text;
  for (const OptionDef& d : option_table()) {
    if (d.value == V::None && d.complete != Complete::Ends) continue;
    if (d.value == V::Optional && d.name == nullptr) continue;  // only attached: -iSUFFIX
    const std::string action = completion_of(d);
    text += "    " + (d.value == V::Optional ? "--" + std::string(d.name) : names(d)) + ")\n";
    if (d.value == V::Optional) {
      text += "      if $split; then\n" + (action.empty() ? "" : "        " + action + "\n");
      text += "        return\n      fi ;;\n";
    } else {
      text += (action.empty() ? "" : "      " + action + "\n") + "      return ;;\n";
    }
  }
  text.pop_back();
  return text;
}

// Every name; a long option with an optional value also with its "=".
std::string completion_options() {
  std::string text;
  auto add = [&](const std::string& word) { text += (text.empty() ? "" : " ") + word; };
  for (const OptionDef& d : option_table()) {
    if (d.name != nullptr) add(std::string("--") + d.name);
    if (d.name != nullptr && d.value == V::Optional) add(std::string("--") + d.name + "=");
    if (d.letter != 0) add(std::string("-") + d.letter);
  }
  return text;
}

std::string read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) throw std::runtime_error(std::string("cannot read ") + path);
  return text.str();
}

std::string filled(std::string text, std::string_view mark, const std::string& with) {
  const std::size_t at = text.find(mark);
  if (at == std::string::npos) throw std::runtime_error("the template holds no " + std::string(mark));
  return text.replace(at, mark.size(), with);
}

void write(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw std::runtime_error(std::string("cannot write ") + path);
}

}  // namespace
}  // namespace umconv

int main(int argc, char** argv) {
  using namespace umconv;
  if (argc != 5) {
    std::cerr << "usage: umconv_docs MAN_TEMPLATE BASH_TEMPLATE MAN_OUT BASH_OUT\n";
    return 2;
  }
  try {
    write(argv[3], filled(filled(filled(read(argv[1]), "@VERSION@", UMCONV_VERSION), "@SYNOPSIS@", manual_synopsis()),
                          "@OPTIONS@", manual_options()));
    write(argv[4], filled(filled(read(argv[2]), "@VALUES@", completion_values()), "@OPTIONS@", completion_options()));
  } catch (const std::exception& e) {
    std::cerr << "umconv_docs: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
