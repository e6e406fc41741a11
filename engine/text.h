#pragma once
// Display names, whoever typed them: short enough for any label and any record.
#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

inline constexpr size_t kMaxNameChars = 32;

// Control characters become spaces and the name is cut after kMaxNameChars
// characters; a cut never splits a UTF-8 sequence.
std::string CapName(std::string_view name);

}  // namespace engine
