/*
 * Small float value types for vectors, colours and rectangles, with the arithmetic and
 * interpolation done on them. Equality is exact, with no tolerance, so results of different
 * calculations may compare unequal.
 */
#pragma once
#include <cmath>

namespace engine {

struct Vec2 {
  float x = 0, y = 0;
  friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  friend bool operator==(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  // Multiplies component by component: (1,2,3) * (2,2,2) gives (2,4,6), neither a dot nor a cross
  // product.
  friend Vec3 operator*(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  friend bool operator==(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
  float Length() const { return std::sqrt(x * x + y * y + z * z); }
};

struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
  friend bool operator==(Vec4 a, Vec4 b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
};

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(Color x, Color y) { return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a; }
};

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;  // x, y: lower-left corner in world units
  // All four edges count as inside, so a point on an edge shared by two rectangles is in both.
  bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
  // True only for the all-zero default; a zero-sized rectangle at x = 5 is not Empty.
  bool Empty() const { return w == 0 && h == 0 && x == 0 && y == 0; }
};

// t is not clamped: Lerp(0, 10, 1.5) gives 15.
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
inline Vec3 Lerp(Vec3 a, Vec3 b, float t) { return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t)}; }

}  // namespace engine
