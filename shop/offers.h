#pragma once
// The self-opening store offers: the starter pack (island screen, with its
// own island button), the everyday promo (island screen, gated far above any
// city level in play) and the spin-limit subscription offer (slot screen).
// Each opens the shared offer popup from its idle state.
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/routine.h"
#include "framework/actor_bases.h"

class MonoGo;
class MonoPictures;

namespace offers {
// The shop screen is open (the starter pack may open over it).
bool ShopScreenOpen();
}  // namespace offers

class ActorStarterpack : public ParentActorAI<ActorStarterpack> {
 public:
  static inline engine::Ref<ActorStarterpack> inst;
  engine::Ref<MonoGo> monoGo;              // goList 0: the island button
  engine::Ref<MonoPictures> monoPictures;  // images 0: its picture; sprites 0: hidden once bought
  std::string productID = "starterpack";
  std::string productIDPrefab;
  std::string layerBackWork;
  std::string waitingFor;  // where the trigger stands, for the state

  void Configure(const nlohmann::json& j) override;
  void Setup() override;

  bool Bought() const;
  void EnableButton();
  void HideButton();
  void EnableButtonObserver();
  bool ButtonShown() const;

 private:
  bool observers_ = false;
  std::vector<engine::RoutineHandle> watches_;
};

class ActorEveryday_promo : public ParentActorAI<ActorEveryday_promo> {
 public:
  static constexpr int32_t kCityLevelGate = 3999;  // opens above this
  std::string productID = "everyday_promo1";
  std::string productIDPrefab;
  std::string layerBackWork;
  std::string waitingFor;

  void Configure(const nlohmann::json& j) override;
  void Setup() override;
};

class ActorSpin_max_up : public ParentActorAI<ActorSpin_max_up> {
 public:
  std::string productID = "spin_max_up";
  std::string productIDPrefab;
  std::string layerBackWork;
  std::string waitingFor;

  void Configure(const nlohmann::json& j) override;
  void Setup() override;
};

struct BehaviourStarterpack_starter : GenericBeh<ActorStarterpack> {
  explicit BehaviourStarterpack_starter(ActorStarterpack* a) : GenericBeh(a) { Set(); }
  void Set();
};
struct BehaviourStarterpack_idle : GenericBeh<ActorStarterpack> {
  explicit BehaviourStarterpack_idle(ActorStarterpack* a) : GenericBeh(a) { Set(); }
  void Set();
};
struct BehaviourEveryday_promo_starter : GenericBeh<ActorEveryday_promo> {
  explicit BehaviourEveryday_promo_starter(ActorEveryday_promo* a) : GenericBeh(a) { Set(); }
  void Set();
};
struct BehaviourEveryday_promo_idle : GenericBeh<ActorEveryday_promo> {
  explicit BehaviourEveryday_promo_idle(ActorEveryday_promo* a) : GenericBeh(a) { Set(); }
  void Set();
};
struct BehaviourSpin_max_up_starter : GenericBeh<ActorSpin_max_up> {
  explicit BehaviourSpin_max_up_starter(ActorSpin_max_up* a) : GenericBeh(a) { Set(); }
  void Set();
};
struct BehaviourSpin_max_up_idle : GenericBeh<ActorSpin_max_up> {
  explicit BehaviourSpin_max_up_idle(ActorSpin_max_up* a) : GenericBeh(a) { Set(); }
  void Set();
};
