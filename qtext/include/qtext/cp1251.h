// Windows-1251 bytes, the text of the engine and of the tool's own files, to
// Qt strings and back. The one place where a Qt window turns one into the other.
#pragma once

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

namespace qtext {

// Code-page bytes to a Qt string, byte by byte.
QString from_cp1251(std::string_view bytes);
// A Qt string to code-page bytes; a character the code page cannot hold
// becomes "?" (a surrogate pair is one character).
std::string to_cp1251(QStringView text);
// The same, appended to out.
void append_cp1251(QStringView text, std::string& out);

// A path of the file system (its own bytes) for a message, as code-page bytes:
// decoded the way Qt decodes file names (the locale's encoding), then taken to
// the code page as to_cp1251 does. engine::path_for_message is the Qt-free
// counterpart for UTF-8 paths; the two differ only on bytes that are not text.
std::string local_path_for_message(const std::string& path);

}  // namespace qtext
