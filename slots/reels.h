#pragma once
// Reel strips and reel stops. A reel is an endless column of symbol objects,
// refilled on top in the fixed cyclic symbol order and thinned below; a stop
// moves the whole strip down in one long eased move so that a symbol of the
// wanted kind lands on the centre line, then settles in one of three styles.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/entity.h"
#include "engine/layer.h"
#include "engine/math.h"
#include "engine/object.h"
#include "framework/easing.h"
#include "framework/random.h"
#include "slots/outcome_deck.h"

namespace Enums {
// The reel columns.
enum class TypeCreatorSlots : int32_t { line0 = 0, line1 = 1, line2 = 2 };
}  // namespace Enums

// Reel geometry and stop times, in world units of the reference screen.
struct ConstSlot {
  // Stop heights: a row above the centre line, half a row above it, the line.
  static inline const std::vector<float> listSlotAction{1234.547f, 1116.2255f, 997.904f};
  static constexpr float centreY = 997.904f;
  static constexpr engine::Vec3 posCentre{540.0f, 1035.904f, 0.0f};
  static constexpr float deltaPos = 236.643f;
  static constexpr float posYStartSlot = centreY - 2 * deltaPos;
  static constexpr float line0PosX0 = 303.6363f;
  static constexpr float line0PosX1 = 543.9456f;
  static constexpr float line0PosX2 = 783.5883f;
  static constexpr int32_t maxNumSlotInLine = 52;
  static constexpr std::pair<float, float> timeMulti{0.3f, 0.3f};
  static constexpr std::pair<float, float> timeMinMaxLine0{2.0f, 2.5f};
  static constexpr std::pair<float, float> timeMinMaxLine1{2.5f, 2.9f};
  static constexpr std::pair<float, float> timeMinMaxLine2{3.0f, 3.5f};

  // Symbols created per frame while a strip is short.
  static constexpr int32_t batchSize = 8;
  // Symbols this far below the centre line are dropped after a stop.
  static constexpr float thinBelow = centreY - 900.0f;

  static float GetLine(Enums::TypeCreatorSlots typeCreator);
  // The reel's long-move time; 0 for a value outside the columns (the
  // generator still advances).
  static float GetTimeToEnd(Enums::TypeCreatorSlots typeCreator, RandomGenerator& rng = Rand::Set);
};

// One reel.
struct ComponentCreatorSlots {
  engine::Entity selfEnt;
  Enums::TypeCreatorSlots typeCreator = Enums::TypeCreatorSlots::line0;
  engine::Entity alphaSlot;  // the newest, topmost symbol
  float lineX = 0;
  // The symbols, oldest (lowest) first.
  std::vector<engine::Entity> slots;
  bool onFirstSlot = false;

  // The symbol the next created object shows; none reads as slotGreen.
  Enums::TypeSlot TypeCurSlot() const { return typeCurSlot_; }
  void TypeCurSlot(Enums::TypeSlot value) { typeCurSlot_ = GetSlots::SetTypeSlot(value); }

 private:
  Enums::TypeSlot typeCurSlot_ = Enums::TypeSlot::slotGreen;
};

// One symbol object of a strip.
struct ComponentSlot {
  engine::Entity creatorEnt;
  Enums::TypeSlot typeSlot = Enums::TypeSlot::slotGreen;
};

// On a reel only while it is stopping.
struct ComponentCreatorController {
  Enums::TypeSlot typeTargetSlot = Enums::TypeSlot::none;
  engine::Entity targetSlot;
  int32_t step = 0;
  int32_t randomEndIndexPos = 0;
  float timeToEnd = 0;
};

// Keeps every strip of its layer filled.
class ProcessorCreatorSlots : public engine::Processor {
 public:
  ProcessorCreatorSlots() { Require<ComponentCreatorSlots>(); }
  void OnAdd(std::span<const engine::Entity> joined) override;
  void Tick() override;

 private:
  void Fill(ComponentCreatorSlots& reel);
};

// Runs the stops of its layer's reels.
class ProcessorCreatorController : public engine::Processor {
 public:
  ProcessorCreatorController() { Require<ComponentCreatorSlots, ComponentCreatorController>(); }
  void OnAdd(std::span<const engine::Entity> joined) override;
  void OnRemove(std::span<const engine::Entity> left) override;
  void Tick() override;

  // The reels that are stopping (the group).
  const std::vector<engine::Entity>& groupCreatorSlots = source;

  // The right reel's long-move time of the last stop; the machine times its
  // spin sound with it. The hook, when set, hears each new value.
  static inline float timeToEndSlot3 = 0;
  static inline std::function<void(float)> onTimeToEndSlot3;

  // The eased progress of a symbol's straight move; 1 when it has none or it
  // has finished.
  static float Progress(engine::Entity symbol);
  // Drops the symbols far below the centre line after a stop.
  static void Thin(ComponentCreatorSlots& reel);
  // Moves the whole strip so the target ends at height y (dir +1 down, -1 up).
  static void MoveStrip(ComponentCreatorSlots& reel, engine::Entity target, float y, float time, TypeTween type,
                        float dir);

 private:
  void SetUp(engine::Entity reel);
  // One step of a stop; false once the reel has stopped.
  bool Advance(engine::Entity reel);
};

// What the machines call.
struct HelperReels {
  // Three reel entities in the layer, one per column (the scene's start).
  static std::vector<engine::Entity> CreateReels(engine::Layer& layer);
  // True while no reel of the list holds a stop. Tested on the reels themselves,
  // so a stop given this frame counts before the processor has seen it.
  static bool Idle(const std::vector<engine::Entity>& reels);
  // Gives each reel its stop, line[i] for reel i. Refused (false, nothing
  // changes) while any reel still stops, and for a line that is not one real
  // symbol per reel.
  static bool Spin(const std::vector<engine::Entity>& reels, const std::vector<Enums::TypeSlot>& line);
  // Ends every stop of the list at once: each strip comes to rest with its
  // target symbol on the centre line, as the stop would have left it.
  static void Finish(const std::vector<engine::Entity>& reels);
  // The symbol resting on the centre line of a reel (empty entity when none is
  // within half a row).
  static engine::Entity CentreSymbol(engine::Entity reel);
};

// The layer of the reel test screen: the slot screen's movers and the reels.
class LayerTestReels : public engine::Layer {
 public:
  void Setup() override;
};

// The test screen's actor: makes the three reels and, after a short wait for
// the strips to fill, spins them onto the line the scene names.
class ActorTestReels : public engine::Actor {
 public:
  std::vector<Enums::TypeSlot> line{Enums::TypeSlot::slotGold, Enums::TypeSlot::slotGold,
                                    Enums::TypeSlot::slotGold};
  float spinDelay = 0.3f;
  std::vector<engine::Entity> reels;
  bool spun = false;

  void Configure(const nlohmann::json& j) override;
  void Setup() override;
  void HandleEnable() override;

 private:
  engine::RoutineHandle routine_;
};
