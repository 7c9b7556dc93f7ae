// The game's text in the system's ANSI code page, which is CP932 (Shift-JIS
// with the Windows extensions) for the Japanese systems the game was made for.
#pragma once

#include <string>
#include <string_view>

namespace torvane {

// A character CP932 lacks becomes "?", as does a lone surrogate.
std::string ToAnsi(std::u16string_view text);
// Back to code points, exactly; a byte sequence CP932 does not define becomes
// U+FFFD, one per bad byte.
std::u32string FromAnsi(std::string_view text);

}  // namespace torvane
