#pragma once
// The repair window "UI_DefenseNew", opened by a tap on a ruined house: the
// attackers with their pictures, names and what each took, and two ways to
// rebuild every ruin at once (half the gold taken, or crystals), or Cancel.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "framework/actor_bases.h"
#include "framework/view_holders.h"

class ActorUIDefense1;
class MonoTriggerUI_TapToImage;

// The window's states: the starter (dimmer, prices, buttons) and the rows.
struct ActorUIDefense1AI : GenericActor<ActorUIDefense1> {
  explicit ActorUIDefense1AI(ActorUIDefense1* owner);
};

class ActorUIDefense1 : public ParentActorAI<ActorUIDefense1> {
 public:
  static constexpr engine::Vec3 kGone{540, 2896.18f, 0};
  static constexpr float kShadowInTime = 0.5f;
  static constexpr float kShadowOutTime = 0.4f;
  static constexpr float kLayerBackDelay = 0.2f;
  // Only the window answers while it is up, so a tap on a button never
  // reaches a house or the main screen behind it.
  static constexpr const char* kOwnLayer = "UI_Bilding";

  enum class Choice { Cancel, Gold, Crystal };

  engine::Ref<MonoGo> monoGo;  // goList2: the attacker rows
  engine::Ref<MonoTriggerUI_TapToImage> buttonBuyGold, buttonBuyCrystal, buttonCancel;
  bool onButton = false;  // a button was taken: the others are off for good
  int32_t priceRecoveryGold = 0;
  int32_t priceRecoveryCrystal = 0;
  engine::Entity eShadow;

  // Scene values: the names of the three buttons' objects.
  void Configure(const nlohmann::json& j) override;
  void Setup() override;
  void HandleEnable() override;
  void OnDestroy() override;

  // The prices of the recorded attacks and the buttons armed for them.
  void Arm();
  // A button's tap: the first one disarms all three; a payment the balance no
  // longer covers is refused and leaves the window open.
  void Choose(Choice choice);
  // Fills the shown rows (one per recorded attack) and hides the rest.
  void FillRows();

 private:
  void SlideIn();
  void SlideOut(std::function<void()> next);
  void Finish(Choice choice);

  std::unique_ptr<ActorUIDefense1AI> ai_;
  std::string names_[3];
};
