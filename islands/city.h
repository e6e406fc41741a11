#pragma once
// An enemy city on the map: its button shows the level needed to raid it and
// its owner; a tap on an open city starts the raid on it.
#include <cstdint>
#include <memory>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "framework/actor_bases.h"
#include "framework/random.h"
#include "framework/view_holders.h"

class ActorCity;

struct ActorCitySetting : GenericActor<ActorCity> {
  // The owner's name of a city with no opponent to show.
  static constexpr const char* kNoOwner = "Unknown";

  explicit ActorCitySetting(ActorCity* owner);
  void Set();
  // The raid start on this city.
  void StartRaid();
  // The city's gold over its six houses: 0, a half, a quarter, two small
  // shares and the rest, in a uniformly shuffled order.
  static std::vector<int32_t> SplitGold(int32_t maxCoinInCity, int houseKeys, RandomGenerator& rng, int32_t& rest);
};

class ActorCity : public engine::Actor {
 public:
  static inline engine::Ref<ActorCity> inst;
  std::vector<int> tags;
  int32_t indexCity = 0;
  std::unique_ptr<ActorCitySetting> setting;
  ComponentAI* cAI = nullptr;
  engine::Ref<MonoGo> monoGo;
  engine::Ref<MonoTxt> monoTxt;

  void Configure(const nlohmann::json& j) override;
  void Setup() override;
  void HandleEnable() override;
};
