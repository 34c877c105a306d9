#pragma once

#include <string>
#include <string_view>

// Printable ASCII stays (including "%&?/:=+"), the space becomes "+", every other byte "%XX".
std::string UrlEncode(std::string_view bytes);

// The same over the UTF-8 form of the text.
std::wstring UrlEncodeWide(std::wstring_view text);
