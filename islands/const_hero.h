#pragma once
// The hero's four stages, which follow the city level: the stage table and
// the progress every hero bar shows.
#include <array>
#include <functional>
#include <utility>

#include "engine/math.h"
#include "framework/easing.h"

namespace engine {
class Sprite;
}

struct SetHero {
  int levelToONArt = 0;            // city level at which the stage begins
  engine::Vec3 localPosHeroInUI;   // the panel's hero marker while this stage is current
  std::array<int, 3> heroArtGoOff{};  // body pieces shown (1) or hidden (0)
};

struct ConstHero {
  // Four stages and a sentinel row that only closes the last one.
  static const std::array<SetHero, 5>& heroArt();
  static constexpr int kStages = 4;
  static constexpr int kLastStage = kStages - 1;

  // A stored stage outside the table (an altered save) is brought back into it.
  static constexpr int ClampStage(int stage) { return stage < 0 ? 0 : (stage > kLastStage ? kLastStage : stage); }
  // The stage stored in the progress record, clamped.
  static int CurrentStage();

  // (progress, span) of the current stage for a city level: level minus the
  // stage's start level, and the distance to the next stage's start.
  static std::pair<float, float> ValueBar(int valueCur);
  static std::pair<float, float> ValueBar(int valueCur, int stage);
};

// The rule every hero bar follows: the bar animates to its new fill when a
// progress-bar mark is alive in this frame (a purchase or the panel raised the
// level), and jumps otherwise, without the completion action.
struct HeroBar {
  static void Update(engine::Sprite* bar, int level, float duration, TypeTween curve,
                     std::function<void()> onDone = {});
};
