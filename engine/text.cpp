/*
 * Copies a name character by character, taking the length of each from its UTF-8 lead byte.
 */
#include "engine/text.h"

namespace engine {

std::string CapName(std::string_view name) {
  std::string out;
  size_t chars = 0;
  for (size_t i = 0; i < name.size() && chars < kMaxNameChars; ++chars) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // 0xC3 gives 2 and 0xE2 gives 3; a stray continuation byte counts as one character.
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (c < 0x20 || c == 0x7F) out += ' ';
    else out.append(name.substr(i, len));
    i += len;
  }
  return out;
}

}  // namespace engine
