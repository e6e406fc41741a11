#pragma once
// The one shared random generator and the helpers built on it. Every random
// outcome of the game (above all the pre-drawn outcome deck) follows from this
// exact 32-bit arithmetic, so it must never change.
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/math.h"

// Anything that can be picked by weight.
struct IRandom {
  virtual ~IRandom() = default;
  virtual float GetChanceAndCount() const = 0;
  virtual void SetChanceAndCount(float value) = 0;
};

// xorshift32 (13, 17, 5); each draw uses the state before its step.
class RandomGenerator {
 public:
  uint32_t state = 1;

  // One xorshift step of a value, as start-up applies it to the seed.
  static constexpr uint32_t Step(uint32_t t) {
    uint32_t s = t ^ (t << 13);
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }

  uint32_t NextRaw() {
    uint32_t t = state;
    state = Step(t);
    return t;
  }
  // Integer in [min, max).
  int32_t Range(int32_t min, int32_t max) {
    uint32_t t = NextRaw();
    uint64_t span = static_cast<uint32_t>(max - min);
    return min + static_cast<int32_t>((span * t) >> 32);
  }
  // Float in [0, 1) from the top 23 bits.
  float Value() {
    uint32_t bits = 0x3f800000u | (NextRaw() >> 9);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f - 1.0f;
  }
  // Float in [min, max), in single precision.
  float Range(float min, float max) {
    return Value() * (max - min) + min;
  }
  bool Bool() { return (NextRaw() & 1u) == 1u; }
};

struct Rand {
  static inline RandomGenerator Set;
};

struct HelperList {
  // Fisher-Yates from the back; n elements take n - 1 draws.
  template <class T>
  static void Shuffle(std::vector<T>& list, RandomGenerator& rng = Rand::Set) {
    const size_t n = list.size();
    if (n < 2) return;
    for (size_t i = n - 1; i >= 1; --i) {
      size_t j = static_cast<size_t>(rng.Range(0, static_cast<int32_t>(i + 1)));
      std::swap(list[i], list[j]);
    }
  }
};

struct RandomDice {
  // Weighted pick; writes the picked position to index (-1 when nothing is picked).
  // Works over any sequence of pointers or references to IRandom.
  template <class Seq>
  static auto Select(Seq& items, int& index, RandomGenerator& rng = Rand::Set) -> decltype(&items[0]) {
    index = -1;
    if (std::size(items) == 0) return nullptr;
    float sum = 0.0f;
    for (auto& e : items) sum += Weight(e);
    float r = rng.Value() * sum + 0.0f;
    const int n = static_cast<int>(std::size(items));
    for (int j = 0; j < n; ++j) {
      float w = Weight(items[j]);
      if (r < w) {
        index = j;
        return &items[j];
      }
      r -= w;
    }
    index = 0;
    return &items[0];
  }

 private:
  static float Weight(const IRandom& e) { return e.GetChanceAndCount(); }
  static float Weight(const IRandom* e) { return e->GetChanceAndCount(); }
  template <class P>
  static float Weight(const P& p) requires requires { p->GetChanceAndCount(); } { return p->GetChanceAndCount(); }
};

struct StaticGameMethod {
  static bool CanBuy(int32_t price, const int32_t& amount) { return amount >= price; }
  // Never refuses and never floors: callers test with CanBuy first.
  static void Buy(int32_t price, int32_t& amount) { amount -= price; }
};

struct ComparerFloat {
  int operator()(float a, float b) const { return a < b ? -1 : (a > b ? 1 : 0); }
};

// An animated float; deltaCurrent is written by the value-change segment while it runs.
struct ValueChange {
  float val_from = 0, val_to = 0, timeTo = 0, deltaCurrent = 0;
};

struct HelperMove {
  // A random point on the circle of radius r around p (the angle is drawn here).
  static engine::Vec3 PosToRadius(engine::Vec3 p, float r, RandomGenerator& rng = Rand::Set);
};

// Rounds halves to the even neighbour, as game code does everywhere.
int32_t RoundHalfEven(double value);
