#pragma once
// UTF-8 well-formedness of inbound bytes.

#include <string_view>

namespace quill {

// True when text is well-formed UTF-8: no overlong forms, no encoded surrogates, nothing
// above U+10FFFF and no sequence cut short.
bool is_valid_utf8(std::string_view text);

}  // namespace quill
