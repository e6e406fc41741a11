/*
 * Works out how far the city level has moved through the current hero stage, from a table of start
 * levels and the stage stored in DataSaveGame. HeroBar::Update feeds that pair to a bar animation,
 * and HeroState puts it in the state dump. At static initialisation the dump entry is registered
 * and ProgressRules receives the stage clamp.
 */
#include "islands/const_hero.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "app/save_records.h"
#include "engine/engine.h"
#include "engine/view.h"
#include "framework/segments.h"

namespace {

nlohmann::ordered_json HeroState() {
  nlohmann::ordered_json j;
  if (!DataSaveGame::inst) return j;
  j["stage"] = DataSaveGame::inst->curArtIndexHero;
  int level = DataSaveGame::inst->numCityLevel;
  auto [x, y] = ConstHero::ValueBar(level);
  j["progress"] = x;
  j["span"] = y;
  return j;
}

const bool stateRegistered = (engine::StateDump::Register("hero", HeroState), true);

}  // namespace

// ---- stage table -------------------------------------------------------------

const std::array<SetHero, 5>& ConstHero::heroArt() {
  static const std::array<SetHero, 5> table{{
      {0, {33, -47, 0}, {0, 0, 0}},
      {20, {-435, -47, 0}, {1, 0, 0}},
      {40, {-896, -47, 0}, {1, 1, 0}},
      {60, {-896, -47, 0}, {1, 1, 1}},
      {1000, {-896, -47, 0}, {1, 1, 1}},
  }};
  return table;
}

int ConstHero::CurrentStage() { return DataSaveGame::inst ? ClampStage(DataSaveGame::inst->curArtIndexHero) : 0; }

std::pair<float, float> ConstHero::ValueBar(int valueCur) { return ValueBar(valueCur, CurrentStage()); }

// Level 25 at stage 1 gives (25 - 20, 40 - 20) = (5, 20). The progress is not limited to the span:
// level 45 at stage 1 gives 25 of 20 until the stored stage rises. Clamping keeps s at 3 or below,
// so row s + 1 exists.
std::pair<float, float> ConstHero::ValueBar(int valueCur, int stage) {
  const int s = ClampStage(stage);
  const auto& t = heroArt();
  const long long x = static_cast<long long>(valueCur) - t[s].levelToONArt;  // an absurd level must not overflow
  const int y = t[s + 1].levelToONArt - t[s].levelToONArt;
  return {static_cast<float>(x), static_cast<float>(y)};
}

void HeroBar::Update(engine::Sprite* bar, int level, float duration, TypeTween curve, std::function<void()> onDone) {
  if (!bar) return;
  auto [x, y] = ConstHero::ValueBar(level);
  HelperBuffers::AddSegmentProgressBarChange(bar, x, y, duration, curve, std::move(onDone));
}

namespace {
// The progress record reads the hero's stage through the table's bounds.
const bool heroRules = (ProgressRules::clampHeroStage = [](int32_t stage) -> int32_t { return ConstHero::ClampStage(stage); }, true);
}  // namespace
