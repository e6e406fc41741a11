#pragma once
// Names for the cases of parameterised tests, so a test reads "Table/CooldownTick.X/onlyTheHeadCountsDown"
// rather than the bytes of its parameter.
#include <cctype>
#include <string>
#include <string_view>

// Letters, digits and '_' are kept; other characters join camel-cased words; '-' before a digit reads
// "minus" and '.' between digits "_".
inline std::string CaseName(std::string_view text) {
  std::string out;
  bool boundary = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool digitNext = i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]));
    if (std::isalnum(c) || c == '_') {
      out += boundary && !out.empty() ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
      boundary = false;
    } else if (c == '-' && digitNext) {
      out += out.empty() ? "minus" : "Minus";
      boundary = false;
    } else if (c == '.' && digitNext && !out.empty() && std::isdigit(static_cast<unsigned char>(out.back()))) {
      out += '_';
      boundary = false;
    } else {
      boundary = true;
    }
  }
  return out.empty() ? "empty" : out;
}

// The name generator for case structs with a `name` field.
struct ByCaseName {
  template <class Info>
  std::string operator()(const Info& info) const {
    return CaseName(info.param.name);
  }
};
