#pragma once
// The mini-boat on the home island: while the player holds no mini-boat
// charge it can be tapped and opens the store offer of ten charges; while
// charges remain it shows its loaded look and does not answer.
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "framework/actor_bases.h"

class MonoGo;
class MonoMouseOnTriggerEnterButton;

class ActorBoatMini : public ParentActorAI<ActorBoatMini> {
 public:
  std::string productID = "boat_mini";
  std::string layerBackWork;
  engine::Ref<MonoGo> monoGo;  // goList 0: for sale (no charge, home island); 1: charged
  engine::Ref<MonoMouseOnTriggerEnterButton> monoButton;
  std::string waitingFor;

  void Configure(const nlohmann::json& j) override;
  void Setup() override;

  // Shows the look that fits the charges and the island (home or raid).
  void ShowLook();
  // "forSale", "charged" or "none", for the state.
  std::string Look() const;
};

struct ActorBoatMini_starter : GenericBeh<ActorBoatMini> {
  explicit ActorBoatMini_starter(ActorBoatMini* a) : GenericBeh(a) { Set(); }
  void Set();
};
struct ActorBoatMini_idle : GenericBeh<ActorBoatMini> {
  explicit ActorBoatMini_idle(ActorBoatMini* a) : GenericBeh(a) { Set(); }
  void Set();
};
