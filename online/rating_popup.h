#pragma once
// The rate-the-game question: once the city reaches level 15, on the island
// screen, a popup asks for a rating in the store. Rate opens the game's page
// in the store (an address from the settings) and ends the question for good;
// No thanks ends it for good; Later closes it, and it comes back after three
// days spent outside the game (the offer record "popup").
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "framework/actor_bases.h"

struct RareBanner;
struct RatingPanel;

class ActorPopUpRating : public ParentActorAI<ActorPopUpRating> {
 public:
  static constexpr float kOpenAfter = 1.0f;    // the tap hint shows this long after the popup
  static constexpr float kStorePageAfter = 0.1f;
  static constexpr float kShadowInTime = 0.5f;
  static constexpr float kShadowOutTime = 0.4f;
  static constexpr int kCityLevel = 15;
  static constexpr const char* kTemplate = "bannerPopUpLike";
  static constexpr const char* kTapHint = "tooltipCursorTap";

  static inline engine::Ref<ActorPopUpRating> inst;

  std::string idEnumToString = "popup";  // its record in the offer table
  std::string layerBackWork;
  engine::Entity eCursorTap;
  // The popup on screen, if any.
  std::shared_ptr<RatingPanel> open;

  void Configure(const nlohmann::json& j) override;
  void Setup() override;
  void HandleEnable() override {}
  void HandleDisable() override {}

  // Its offer record, from the live table at each use (a resume replaces the table).
  RareBanner& Record();
  // The store page from the settings can be opened.
  static bool StorePageSet();
  // Shown, open, answered, the timers and the store page, for the state dump.
  static nlohmann::ordered_json StateDump();
};

struct BehaviourActorPopUpRating_Starter : GenericBeh<ActorPopUpRating> {
  explicit BehaviourActorPopUpRating_Starter(ActorPopUpRating* a) : GenericBeh(a) { Set(); }
  void Set();
};
struct BehaviourActorPopUpRating_repeat : GenericBeh<ActorPopUpRating> {
  explicit BehaviourActorPopUpRating_repeat(ActorPopUpRating* a) : GenericBeh(a) { Set(); }
  void Set();
};
struct BehaviourActorPopUpRating_Idle : GenericBeh<ActorPopUpRating> {
  explicit BehaviourActorPopUpRating_Idle(ActorPopUpRating* a) : GenericBeh(a) { Set(); }
  void Set();
};
