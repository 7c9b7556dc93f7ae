// UTF-16 text, as save comments and message sources hold it, in UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace torvane {

// Surrogate pairs become one character; half a pair, which has no UTF-8
// form, becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view in);

}  // namespace torvane
