#pragma once
// The attack report: a slide-in window of the home island that lists the
// offline attacks of the last return, one row per attack (time, a row of dots,
// what it took or the shield that stopped it). Its OK closes it and clears the
// ruins and the recorded attacks without payment.
#include <memory>
#include <vector>

#include "app/panels.h"
#include "framework/actor_bases.h"
#include "framework/view_holders.h"

class ActorUIDefense;

// The window's states: the starter (dimmer, OK) and the row fill, once.
struct ActorUIDefenseAI : GenericActor<ActorUIDefense> {
  explicit ActorUIDefenseAI(ActorUIDefense* owner);
};

class ActorUIDefense : public ActorUIBase {
 public:
  static constexpr float kShadowInTime = 0.5f;
  static constexpr int kHideFrames = 6;
  static constexpr float kRowGap = 0.2f;
  static constexpr float kRowStart = 0.03f;
  static constexpr float kPopTime = 0.1f;
  static constexpr float kPopScale = 1.2f;
  static constexpr int kDots = 12;
  static constexpr float kDotTime = 0.03f;
  // Only the window answers while it is up; the island again once it is gone.
  static constexpr const char* kOwnLayer = "UI_Bilding";

  std::vector<engine::Ref<MonoGo>> panelsSetGo;    // per row: goList[0] time mark, goList[2] outcome mark
  std::vector<engine::Ref<MonoTxt>> panelsSetTxt;  // per row: numParam[0] time, [1] dots, [2] outcome
  engine::Ref<MonoMouseOnTriggerEnterButton> monoButtonOk;
  engine::Entity eShadow;

  void Setup() override;
  void HandleEnable() override;
  void OnDestroy() override;

  // OK: the slide out, then every ruin and recorded attack is cleared.
  void Close();
  bool Closing() const { return closing_; }

 private:
  // The OK button and the rows' holders, from the window's view holder.
  void CollectParts();

  std::unique_ptr<ActorUIDefenseAI> ai_;
  bool closing_ = false;
};
