#pragma once
// Home mode of a house: its level art, the ruin after a raid, the build panel
// that sells the next level for gold or crystals, and the construction that
// shows the new level.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/object.h"
#include "framework/actor_bases.h"
#include "framework/view_holders.h"

class ActorHouse;
class MonoMouseOnTriggerEnterButton;

// What the build panel offers a house of a kind at a level on an island, for
// the balances in hand.
struct HouseOffer {
  bool topLevel = false;  // at the island's highest level: the final panel, nothing sold
  int price = 0;          // gold
  int priceCrystal = 0;
  bool canGold = false;
  bool canCrystal = false;

  static HouseOffer For(int kind, int level, int island, int gold, int crystal);
};

// One open build panel: what its buttons need while it is up.
struct BuildPanel {
  GoRef panel, dimmer;
  engine::Ref<MonoMouseOnTriggerEnterButton> cancel, gold, crystal;
  engine::Ref<engine::Sprite> arrow;
  int kind = 0;
  int level = 0;  // the house's level when the panel opened
  int price = 0;
  int priceCrystal = 0;
};

struct ActorHouseAI : GenericActor<ActorHouse> {
  enum class Side { upPanel, downPanel };
  static constexpr engine::Vec3 kPanelStart{540, 2598, 0};
  static constexpr engine::Vec3 kCentre{540, 960, 0};
  static constexpr engine::Vec3 kRepairStart{540, 2896.18f, 0};
  static constexpr float kShadowInTime = 0.5f;
  static constexpr float kShadowOutTime = 0.4f;
  static constexpr float kPayToSlideOut = 0.3f;
  static constexpr float kFxDelay = 0.05f;
  static constexpr float kFxLife = 2.5f;
  static constexpr float kRuinCheckDelay = 0.1f;
  static constexpr float kRuinRepairedRest = 0.7f;
  // Two more dust clouds where a fence stretches, left and right.
  static constexpr engine::Vec3 kFenceDustLeft{142, 646, 0};
  static constexpr engine::Vec3 kFenceDustRight{861, 497, 0};

  explicit ActorHouseAI(ActorHouse* owner);

  // Shows level `level` on a list of level art objects: levels 1 to 5 stack
  // on each other, 6 to 10 replace them; on the third island a city that
  // arrives at level 10 starts again from 0 (the boat from 1).
  void EnableLevelHouse(const std::vector<GoRef>& list, int level);
  static void OffLevelHouse(const std::vector<GoRef>& list);
  // Fills a panel picture: this kind's art at the level, its marks and number.
  void EnableHouseSprite(engine::GameObject* picture, int level, Side side);
  void CreateUI_Bilding(int level, int kind);
  // Fades the dimmer, sends the panel up, then runs `next` once.
  static void MoveOut(GoRef dimmer, GoRef panel, std::function<void()> next);
  // The dust, the shrink and grow of the house, its new level at the middle.
  void AminConstruction();

  // Build panel templates of the current island.
  static std::string PanelTemplate(bool finalPanel);

  // The build panel that is open now (one at a time), for the state dump.
  static inline std::weak_ptr<BuildPanel> openPanel;
  static inline GoRef openFinalPanel;
  static inline int openFinalKind = -1;

 private:
  void OpenFinalPanel(int level);
  void Cancel(const std::shared_ptr<BuildPanel>& p);
  void Buy(const std::shared_ptr<BuildPanel>& p, bool withCrystals);
  void BindBuild();
  void TapOnRuin();

  engine::Routine AI_Starter();
  engine::Routine OnBuild();
  engine::Routine Trigger_Destroyed(Entity e, EnumAI name);
  engine::Routine Destroyed();

  engine::Ref<ActorHouse> self_;
};
