// Writes umconv's manual page and bash completion from their templates and
// the option table, at build time:
//   umconv_docs MAN_TEMPLATE BASH_TEMPLATE MAN_OUT BASH_OUT
// In the manual page @VERSION@ becomes the version and @OPTIONS@ a
// paragraph for each option; in the completion @VALUES@ becomes what is
// completed behind each option that takes a value, and @OPTIONS@ the list of
// every option's names.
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

std::string completion_values() {
  std::string text;
  for (const OptionDef& d : option_table()) {
    // A value given behind "=" or attached is no word of its own.
    if (d.value != V::Required && d.complete != Complete::Ends) continue;
    const std::string action = completion_of(d);
    text += "    " + names(d) + ")\n" + (action.empty() ? "" : "      " + action + "\n") + "      return ;;\n";
  }
  text.pop_back();
  return text;
}

std::string completion_options() {
  std::string text;
  for (const OptionDef& d : option_table()) {
    if (d.name != nullptr) text += std::string(text.empty() ? "" : " ") + "--" + d.name;
    if (d.letter != 0) text += std::string(text.empty() ? "" : " ") + "-" + d.letter;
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
    write(argv[3], filled(filled(read(argv[1]), "@VERSION@", UMCONV_VERSION), "@OPTIONS@", manual_options()));
    write(argv[4], filled(filled(read(argv[2]), "@VALUES@", completion_values()), "@OPTIONS@", completion_options()));
  } catch (const std::exception& e) {
    std::cerr << "umconv_docs: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
