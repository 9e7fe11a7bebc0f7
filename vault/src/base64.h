#pragma once
// Base64 with the standard alphabet and "=" padding, as sealed files use it:
// white space is ignored when decoding, encoding pads and never breaks lines.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::vault {

std::string base64_encode(std::span<const std::uint8_t> bytes);

// False, with `error` set to the file's damage sentence, for a character
// outside the alphabet or a length that is not a multiple of four.
bool base64_decode(std::string_view text, std::vector<std::uint8_t>& out, std::string& error);

} // namespace kestrova::vault
