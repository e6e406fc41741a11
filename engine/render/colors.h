#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/math.h"

namespace engine {

// 0xRRGGBB to a colour; the palette below is written this way.
constexpr Color Hex(std::uint32_t rgb, float alpha = 1.0f) {
  return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
          static_cast<float>(rgb & 0xFF) / 255.0f, alpha};
}

constexpr Color WithAlpha(Color c, float alpha) { return {c.r, c.g, c.b, alpha}; }

// "#rrggbb" or "#rrggbbaa" (hex digits in either case), as assets write colours.
// Anything else gives no value.
std::optional<Color> ParseColor(std::string_view text);

// Named colours for the placeholder art, so screens agree on what "gold" looks like.
namespace colors {
inline constexpr Color Transparent{0, 0, 0, 0};
inline constexpr Color Black = Hex(0x000000);
inline constexpr Color White = Hex(0xFFFFFF);
inline constexpr Color Gray = Hex(0x808080);
inline constexpr Color LightGray = Hex(0xC8C8C8);
inline constexpr Color DarkGray = Hex(0x404040);
inline constexpr Color Red = Hex(0xE53935);
inline constexpr Color Green = Hex(0x43A047);
inline constexpr Color Blue = Hex(0x1E88E5);
inline constexpr Color Yellow = Hex(0xFDD835);
inline constexpr Color Orange = Hex(0xFB8C00);
inline constexpr Color Purple = Hex(0x8E24AA);
inline constexpr Color Pink = Hex(0xEC407A);
inline constexpr Color Cyan = Hex(0x00ACC1);
// Game things.
inline constexpr Color Gold = Hex(0xFFC107);
inline constexpr Color Crystal = Hex(0x7C4DFF);
inline constexpr Color Shield = Hex(0x29B6F6);
inline constexpr Color Energy = Hex(0x76FF03);
inline constexpr Color Sea = Hex(0x1565C0);
inline constexpr Color Sky = Hex(0x81D4FA);
inline constexpr Color Sand = Hex(0xF4E1A1);
inline constexpr Color Grass = Hex(0x7CB342);
inline constexpr Color Wood = Hex(0x8D6E63);
inline constexpr Color Stone = Hex(0x9E9E9E);
inline constexpr Color Ruin = Hex(0x5D4037);
inline constexpr Color Panel = Hex(0x263238);
inline constexpr Color Button = Hex(0x2E7D32);
inline constexpr Color ButtonDisabled = Hex(0x616161);
inline constexpr Color Text = Hex(0xFAFAFA);
inline constexpr Color TextDark = Hex(0x212121);
inline constexpr Color Dimmer = Hex(0x000000, 0.6f);
}  // namespace colors

}  // namespace engine
