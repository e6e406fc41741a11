#pragma once
// Counts the saved attack timer down to 0 and takes a won bonus off it.
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/actor_bases.h"

class ActorTimerAttack;

// The actor's state list: the count-down (timer) and the bonus.
struct ActorTimerAttackAI : GenericActor<ActorTimerAttack> {
  explicit ActorTimerAttackAI(ActorTimerAttack* owner);
};

class ActorTimerAttack : public ParentActorAI<ActorTimerAttack> {
 public:
  std::vector<int> tags;

  void Configure(const nlohmann::json& j) override;
  void Setup() override;

 private:
  std::unique_ptr<ActorTimerAttackAI> ai_;
};
