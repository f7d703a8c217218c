// printf-style formatting into std::string (GCC 12 has no std::format).
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace base {

std::string sprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vSprintf(const char* format, va_list args);

// The error with a formatted message.
class Error;
Error errorf(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string_view trimSpace(std::string_view text);
// ASCII letters in lower case; every other byte as it is.
std::string toLowerAscii(std::string_view text);
bool hasPrefix(std::string_view text, std::string_view prefix);
bool hasSuffix(std::string_view text, std::string_view suffix);

// The text in double quotes with escapes: \a \b \f \n \r \t \v,
// \" and \\, invalid UTF-8 bytes as \xHH, other non-printable characters as
// \uHHHH or \UHHHHHHHH; printable non-ASCII text stays as it is.
std::string quoteEscaped(std::string_view text);

}  // namespace base
