#pragma once
// The island's HUD: gold (it books the pending gold), crystals, city level,
// shields, the attack cooldown, the hero bar and its glow, the raid loot, and
// the shop, attack, characters and leaderboard buttons.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/object.h"
#include "engine/view.h"
#include "framework/actor_bases.h"

class MonoGo;
class MonoTxt;
class MonoPictures;
class MonoMouseOnTriggerEnterButton;
class MonoTriggerUI_TapToImage_OnLayer;
class ActorUI_Main;

// A screen a HUD button leads to, and the actor class that tells it has been
// built (a placeholder scene has none).
struct ScreenTarget {
  const char* scene;
  const char* actorClass;
  bool Ready() const;
};

// Opens a screen, or logs once per screen that it is not there yet.
struct HudLinks {
  static constexpr ScreenTarget kMap{"LayerMap", "ActorMap"};
  static constexpr ScreenTarget kCharacters{"LayerCharacters", "ActorHeroUI"};
  static constexpr ScreenTarget kLeaderBoard{"LayerLeaderBoard", "ActorLeaderBoard"};
  static constexpr const char* kShopTemplate = "UI_Shop";
  static constexpr const char* kShopActorClass = "ActorUI_Shop";
  static constexpr const char* kHeroPanelTemplate = "UI_Hero";

  static bool Open(const ScreenTarget& target);
  // True the first time `what` is reported missing (and logged); false after.
  static bool LogMissingOnce(const std::string& what);
  static void ForgetLogged();  // tests
};

// Wires every counter and button of the HUD at construction.
struct ActorUI_MainSet : GenericActor<ActorUI_Main> {
  static constexpr float kGoldCountTime = 2.0f;
  static constexpr float kRaidSwitchDelay = 0.1f;
  static constexpr float kShopGuardDelay = 0.1f;
  static constexpr float kShadowInTime = 0.13f;
  static constexpr float kHeroBarTime = 1.1f;
  static constexpr engine::Vec3 kGlowAt{81.5f, 1947, 0};

  explicit ActorUI_MainSet(ActorUI_Main* owner);
  void Set();

  // The observer routines, in the order Set registers them.
  void RaidSwitch(int g);
  void GoldCounter(int v);
  void GoldSpent(int gold);
  void Crystals(int c);
  void AttackCooldown(float t);
  void Shields(int n);
  void CityLevel(int level);
  void ShopGuard(bool interactable);
  void HeroBarUpdate(int level);
  void HeroStage(int stage);
  void Glow(float fill);

  void OpenShop();
  void OpenHeroPanel();

  engine::Ref<MonoTriggerUI_TapToImage_OnLayer> attack;
  engine::Ref<MonoMouseOnTriggerEnterButton> shop;
  engine::Entity glow;
  int goldShown = 0;  // the gold the counter shows or is counting towards
};

class ActorUI_Main : public engine::Actor {
 public:
  // The loaded island's HUD (state dump, tests).
  static inline engine::Ref<ActorUI_Main> live;

  std::vector<int> tags;
  ComponentAI* cAI = nullptr;  // the HUD adds no states
  std::unique_ptr<ActorUI_MainSet> setting;
  ActorUI_MainSet* ai = nullptr;  // never set
  engine::Ref<MonoGo> monoGo;
  engine::Ref<MonoTxt> monoTxt;
  engine::Ref<MonoPictures> monoPictures;
  engine::Ref<MonoTxt> infoAttackTxt;

  void Configure(const nlohmann::json& j) override;
  void Setup() override;
  void HandleEnable() override;
  void HandleDisable() override;
  // The raid loot counter.
  void Tick() override;

  // The objects behind the holder indexes; null when the template lacks one.
  engine::GameObject* Go(size_t i) const;
  engine::GameObject* Go2(size_t i) const;
  MonoMouseOnTriggerEnterButton* Button(size_t i) const;
  engine::Sprite* HeroBarImage() const;
};

// Save repair: a city whose every house stands at level 10 has city level 70.
class MonoHotfix : public engine::ObjComponent {
 public:
  void OnEnable() override;
};

// Registered with the framework, read and written by nobody.
struct ComponentSaveUI {
  int number = 0;
};
using StorageComponentSaveUI = engine::Storage<ComponentSaveUI>;
