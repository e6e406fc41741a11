#pragma once
// The "i" button of a screen and the help overlay it opens: arrows and
// captions shown one tap at a time, then a swipe hint until the last tap.
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "framework/actor_bases.h"
#include "framework/behaviour.h"
#include "framework/view_holders.h"

class MonoMouseOnTriggerEnterButton;

struct TagActorInfo {
  static constexpr int main = 0, slots = 1, map = 2;
};

class ActorInfo_type : public engine::Actor {
 public:
  int tagActorInfo = TagActorInfo::main;
  std::string layerInfo = "LayerGame";
  std::string namePrefabInfo;
  ComponentAI* cAI = nullptr;
  engine::Ref<MonoMouseOnTriggerEnterButton> monoButton;
  engine::Ref<MonoPictures> monoPictures;

  void Configure(const nlohmann::json& j) override;
  void Setup() override;
  void HandleEnable() override;
  void HandleDisable() override;

  // Shows or hides the "i" icon and arms or disarms its button.
  void OnSprite(bool on);
};

class ActorInfo_type_main : public ActorInfo_type {
 public:
  void Setup() override;
  void HandleEnable() override;

  // For `state`: which arrow is shown (-1 when closed), how many there are.
  int shownArrow = -1;
  int arrowCount = 0;
};

struct ActorInfo_Behaviour_Starter : GenericBeh<ActorInfo_type_main> {
  explicit ActorInfo_Behaviour_Starter(ActorInfo_type_main* a);
};
struct ActorInfo_Behaviour_Idle : GenericBeh<ActorInfo_type_main> {
  explicit ActorInfo_Behaviour_Idle(ActorInfo_type_main* a);
};
struct ActorInfo_Behaviour_Hit : GenericBeh<ActorInfo_type_main> {
  explicit ActorInfo_Behaviour_Hit(ActorInfo_type_main* a);
};
