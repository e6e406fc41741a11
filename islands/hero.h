#pragma once
// The hero progress panel: it shows the four stages and plays the new-hero
// sequence, the only place where the stored stage rises.
#include <memory>
#include <vector>

#include "app/panels.h"
#include "engine/view.h"
#include "framework/actor_bases.h"
#include "islands/const_hero.h"

class MonoPictures;

class ActorUIHero;

// The panel's states: opening, level watch, new hero.
struct ActorUIHeroAI : GenericActor<ActorUIHero> {
  explicit ActorUIHeroAI(ActorUIHero* owner);
};

class ActorUIHero : public ActorUIBase {
 public:
  static constexpr float kIdleBarTime = 2.8f;
  static constexpr float kNewHeroBarTime = 1.3f;
  static constexpr float kPictureGrowTime = 0.3f;
  static constexpr float kMarkerGlideTime = 2.0f;
  static constexpr float kShadowInTime = 0.5f;

  std::vector<engine::Ref<MonoPictures>> panels;  // one per stage
  engine::Entity eShadow;

  void Setup() override;
  void HandleEnable() override;

  // The new-hero steps after the bar filled (picture, marker glide, stage up).
  void NewHeroAfterBar();

 private:
  std::unique_ptr<ActorUIHeroAI> ai_;
  bool filledOnce_ = false;
};
