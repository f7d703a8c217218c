// UTF-8 <-> UTF-16 conversion. Invalid input never fails: each bad sequence
// (or unpaired surrogate) becomes U+FFFD, as Windows text may carry them.
#pragma once

#include <string>
#include <string_view>

namespace base {

std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

// Appends the UTF-8 form of one code point (U+FFFD for invalid ones).
void appendUtf8(std::string& out, char32_t codePoint);

// Decodes one code point at `text[pos]`; advances `pos` by the bytes taken
// (at least 1). Returns U+FFFD for an invalid sequence.
char32_t decodeUtf8(std::string_view text, size_t& pos);

bool validUtf8(std::string_view text);

// The characters (code points, each bad sequence one) in the text.
size_t utf8Length(std::string_view text);
// The longest start of the text with at most `characters` of them, never
// ending inside a sequence.
std::string_view utf8Prefix(std::string_view text, size_t characters);

}  // namespace base
