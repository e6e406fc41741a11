/*
 * Builds the three symbol strips and brings each to rest on a chosen symbol. The creator processor
 * stacks symbols upwards, each following the one below, until the strip is long enough. A spin
 * adds a controller component to every reel; its processor picks a target symbol, slides the whole
 * strip through a few timed moves, thins out what has passed below and removes the component
 * again. That component's presence is what marks a reel as busy. Thinning shortens the strip,
 * which lets the creator refill it from the top. A small test screen at the end runs one spin from
 * configured data.
 */
#include "slots/reels.h"
#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "app/scene_layers.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "framework/moves.h"
#include "framework/view_holders.h"
#include "slots/slot_look.h"

using engine::Entity;
using engine::World;

TARVELLE_REGISTER_LAYER(LayerTestReels);
TARVELLE_REGISTER_COMPONENT(ActorTestReels);

// --- ConstSlot ---

float ConstSlot::GetLine(Enums::TypeCreatorSlots typeCreator) {
  switch (typeCreator) {
    case Enums::TypeCreatorSlots::line0: return line0PosX0;
    case Enums::TypeCreatorSlots::line1: return line0PosX1;
    case Enums::TypeCreatorSlots::line2: return line0PosX2;
  }
  return 0;
}

// Scales the low and high ends of the reel's band separately, then picks evenly between them. With
// a band of 2 to 3 and multipliers 1 and 2, the time falls between 2 and 6 seconds. Exactly one
// random value is used per call.
float ConstSlot::GetTimeToEnd(Enums::TypeCreatorSlots typeCreator, RandomGenerator& rng) {
  std::pair<float, float> band{0, 0};
  switch (typeCreator) {
    case Enums::TypeCreatorSlots::line0: band = timeMinMaxLine0; break;
    case Enums::TypeCreatorSlots::line1: band = timeMinMaxLine1; break;
    case Enums::TypeCreatorSlots::line2: band = timeMinMaxLine2; break;
  }
  const float a = band.first * timeMulti.first, b = band.second * timeMulti.second;
  const float u = rng.Value();
  return a + (b - a) * u;
}

// --- ProcessorCreatorSlots ---

void ProcessorCreatorSlots::OnAdd(std::span<const Entity> joined) {
  auto& w = World::Get();
  for (Entity e : joined) {
    auto& reel = w.GetComp<ComponentCreatorSlots>(e);
    reel.selfEnt = e;
    reel.lineX = ConstSlot::GetLine(reel.typeCreator);
  }
}

void ProcessorCreatorSlots::Tick() {
  auto& w = World::Get();
  auto reels = source;  // creating objects must not disturb the walk
  for (Entity e : reels)
    if (w.Has<ComponentCreatorSlots>(e)) Fill(w.GetComp<ComponentCreatorSlots>(e));
}

void ProcessorCreatorSlots::Fill(ComponentCreatorSlots& reel) {
  // Tested once per call, not per symbol, so a strip one short of the limit still receives a whole
  // batch and ends above it.
  if (static_cast<int32_t>(reel.slots.size()) >= ConstSlot::maxNumSlotInLine) return;
  auto& w = World::Get();
  auto& sm = engine::SceneManager::Get();
  // The layer type picks the look; any other layer, the test screen included, gets the main
  // machine's.
  const bool gold = dynamic_cast<LayerSlotsMachineGold*>(layer) != nullptr;
  std::vector<Entity> batch;
  batch.reserve(ConstSlot::batchSize);
  for (int32_t i = 0; i < ConstSlot::batchSize; ++i) {
    // Only the very first symbol of a reel is random. The ones after it step through the enum, so
    // a strip holds the symbols in a repeating order.
    if (!reel.onFirstSlot) {
      reel.onFirstSlot = true;
      reel.TypeCurSlot(GetSlots::GetRandTypeSlot());
    }
    // `alphaSlot` is the top symbol of the strip. With none alive, the new symbol starts at the
    // reel's fixed position and follows nothing.
    engine::GameObject* alpha = w.IsAlive(reel.alphaSlot) ? engine::ObjectOf(reel.alphaSlot) : nullptr;
    engine::Vec3 pos = alpha ? engine::Vec3{alpha->Position().x, alpha->Position().y + ConstSlot::deltaPos, 0}
                             : engine::Vec3{reel.lineX, ConstSlot::posYStartSlot, 0};
    const Enums::TypeSlot type = reel.TypeCurSlot();
    engine::GameObject* obj = sm.Instantiate(std::string(Enums::Name(type)), layer, pos);
    if (!obj) return;
    // The machine's own look, at full size (a won-symbol flight shrinks its own copy).
    SlotLook::Show(obj, gold);
    if (engine::GameObject* view = SlotLook::View(obj, gold)) view->transform.localScale = {1, 1, 1};
    Entity e = engine::EntityOf(obj);
    auto& slot = w.Add<ComponentSlot>(e);
    slot.creatorEnt = reel.selfEnt;
    slot.typeSlot = type;
    batch.push_back(e);
    reel.slots.push_back(e);
    if (alpha) {
      auto& follow = w.Add<ComponentMoveKeepingDistance>(e);
      follow.alphaEnt = reel.alphaSlot;
      follow.distance = {0, ConstSlot::deltaPos, 0};
    }
    // Must come after the follow set-up above, which still needs the previous top; otherwise the
    // symbol would follow itself.
    reel.alphaSlot = e;
    reel.TypeCurSlot(static_cast<Enums::TypeSlot>(static_cast<int32_t>(type) + 1));
  }
  HelperJobs::AddThreadPackGO_Max255child(layer, batch);
}

// --- ProcessorCreatorController ---

void ProcessorCreatorController::OnAdd(std::span<const Entity> joined) {
  for (Entity e : joined) SetUp(e);
}

// Drops the entity handle so that a finished controller keeps no reference to a symbol that may be
// destroyed later.
void ProcessorCreatorController::OnRemove(std::span<const Entity> left) {
  auto& w = World::Get();
  for (Entity e : left) w.GetComp<ComponentCreatorController>(e).targetSlot = {};
}

void ProcessorCreatorController::SetUp(Entity e) {
  auto& w = World::Get();
  auto& reel = w.GetComp<ComponentCreatorSlots>(e);
  auto& c = w.GetComp<ComponentCreatorController>(e);
  c.targetSlot = {};
  // The highest symbol of the kind that still has two symbols above it.
  for (int64_t i = static_cast<int64_t>(reel.slots.size()) - 3; i >= 0; --i) {
    Entity s = reel.slots[static_cast<size_t>(i)];
    if (w.Has<ComponentSlot>(s) && w.GetComp<ComponentSlot>(s).typeSlot == c.typeTargetSlot) {
      c.targetSlot = s;
      break;
    }
  }
  c.step = 0;
  c.timeToEnd = ConstSlot::GetTimeToEnd(reel.typeCreator);
  // Only the third reel's time is published, through the static value and the callback.
  if (reel.typeCreator == Enums::TypeCreatorSlots::line2) {
    timeToEndSlot3 = c.timeToEnd;
    if (onTimeToEndSlot3) onTimeToEndSlot3(c.timeToEnd);
  }
}

// Gives the eased share of the current move, from 0 to 1. A symbol without a move counts as
// arrived, and so does a move of zero length, which would otherwise divide by zero.
float ProcessorCreatorController::Progress(Entity symbol) {
  auto& w = World::Get();
  if (!w.Has<ComponentMoveBezierLine>(symbol)) return 1;
  const auto& m = w.GetComp<ComponentMoveBezierLine>(symbol);
  if (!(m.distanceFull > 0) || m.observedDistance >= m.distanceFull) return 1;
  return ease::EaseClamped(m.typeTween, m.observedDistance / m.distanceFull);
}

void ProcessorCreatorController::MoveStrip(ComponentCreatorSlots& reel, Entity target, float y, float time,
                                           TypeTween type, float dir) {
  auto& w = World::Get();
  engine::GameObject* t = engine::ObjectOf(target);
  if (!t) return;
  // The distance is unsigned, so `dir` alone chooses the way: 1 moves down, -1 up. With the target
  // at 900 and y at 500, every symbol drops 400, and one at 1100 ends at 700. Using the same
  // distance for all of them keeps the spacing.
  const float d = std::fabs(t->Position().y - y);
  for (auto it = reel.slots.rbegin(); it != reel.slots.rend(); ++it) {
    Entity s = *it;
    engine::GameObject* o = engine::ObjectOf(s);
    if (!o) continue;
    // The straight move carries the symbol from here on. Left following too, a
    // chain of followers trails one frame per link and the strip would stretch.
    w.Remove<ComponentMoveKeepingDistance>(s);
    const engine::Vec3 p = o->Position();
    U::SetMoveBezierLine(s, {engine::Vec3{p.x, p.y, p.z}, engine::Vec3{p.x, p.y - d * dir, 0}}, time, false, type);
  }
}

// Destroys the symbols below the threshold and drops entries whose object is already gone, keeping
// the bottom-to-top order that the target search relies on.
void ProcessorCreatorController::Thin(ComponentCreatorSlots& reel) {
  auto& w = World::Get();
  auto& sm = engine::SceneManager::Get();
  std::vector<Entity> keep;
  keep.reserve(reel.slots.size());
  for (Entity s : reel.slots) {
    engine::GameObject* o = engine::ObjectOf(s);
    if (o && o->Position().y < ConstSlot::thinBelow) sm.Destroy(o);  // releases its entity too
    else if (o) keep.push_back(s);
  }
  reel.slots = std::move(keep);
  // If the top symbol went too, the highest survivor takes over, so that new symbols attach to the
  // strip; an empty strip starts again from its fixed position.
  if (!w.IsAlive(reel.alphaSlot)) reel.alphaSlot = reel.slots.empty() ? Entity{} : reel.slots.back();
}

bool ProcessorCreatorController::Advance(Entity e) {
  auto& w = World::Get();
  auto& reel = w.GetComp<ComponentCreatorSlots>(e);
  auto& c = w.GetComp<ComponentCreatorController>(e);
  const auto& stops = ConstSlot::listSlotAction;
  // Also covers a target lost in mid-move. Going to step 2 lets the reel thin and finish normally,
  // so it does not stay busy for good.
  if (c.step < 2 && !w.IsAlive(c.targetSlot)) {
    // Nothing of the kind on the strip (or it was destroyed): the reel stays where it is.
    engine::Log().warn("reel {} has no symbol {} to stop on", static_cast<int>(reel.typeCreator),
                       Enums::Name(c.typeTargetSlot));
    c.step = 2;
  }
  // Step 0 starts the long slide, step 1 chains the short ones, step 2 thins, and step 3 reports
  // the end one tick later. False tells Tick to remove the controller.
  switch (c.step) {
    case 0: {
      // The random entry stage varies the stop. From 0 the strip visits all three lines, from 1 it
      // skips the first, and from 2 it slides straight to 15 below the last line and is then
      // pulled back up.
      const int32_t s = Rand::Set.Range(0, 3);
      c.randomEndIndexPos = s;
      const float y = s == 0 ? stops[0] : s == 1 ? stops[1] : stops[2] - 15.0f;
      MoveStrip(reel, c.targetSlot, y, c.timeToEnd, TypeTween::InOutCubic, 1);
      c.step = 1;
      break;
    }
    case 1: {
      const float p = Progress(c.targetSlot);
      switch (c.randomEndIndexPos) {
        case 0:
          // Cuts in before the move has ended so that the strip does not halt between stages. The
          // next distance is measured from where the target is now, so nothing jumps. The
          // threshold applies to eased progress: on the standard in-out cubic curve, 0.93 is
          // reached at about 0.74 of the raw ratio.
          if (p > 0.93f) {
            MoveStrip(reel, c.targetSlot, stops[1], 0.4f, TypeTween::OutCubic, 1);
            c.randomEndIndexPos = 1;
          }
          break;
        case 1:
          if (p > 0.93f) {
            MoveStrip(reel, c.targetSlot, stops[2] - 10.0f, 0.4f, TypeTween::OutCubic, 1);
            c.randomEndIndexPos = 2;
          }
          break;
        case 2:
          // Waits for the full overshoot, unlike the stages before, because the strip now turns
          // round: it comes back up to the last line in 0.12 seconds.
          if (p >= 1) {
            MoveStrip(reel, c.targetSlot, stops[2], 0.12f, TypeTween::InCubic, -1);
            c.randomEndIndexPos = 3;
          }
          break;
        default:
          if (p >= 1) {
            c.randomEndIndexPos = 4;
            c.step = 2;
          }
          break;
      }
      break;
    }
    case 2:
      Thin(reel);
      c.step = 3;
      break;
    default:
      return false;
  }
  return true;
}

void ProcessorCreatorController::Tick() {
  auto& w = World::Get();
  auto reels = source;  // a finished stop leaves the group
  for (Entity e : reels) {
    // The walk is over a copy, so an entity may have lost its controller since the copy was made.
    if (!w.Has<ComponentCreatorController>(e)) continue;
    if (!Advance(e)) w.Remove<ComponentCreatorController>(e);
  }
}

// --- HelperReels ---

std::vector<Entity> HelperReels::CreateReels(engine::Layer& layer) {
  std::vector<Entity> reels;
  for (auto type : {Enums::TypeCreatorSlots::line0, Enums::TypeCreatorSlots::line1, Enums::TypeCreatorSlots::line2}) {
    Entity e = layer.CreateEntity();
    // The type is written through the reference that Add returns, and has to be in place before
    // the creator's OnAdd reads it.
    World::Get().Add<ComponentCreatorSlots>(e).typeCreator = type;
    reels.push_back(e);
  }
  return reels;
}

bool HelperReels::Idle(const std::vector<Entity>& reels) {
  return std::none_of(reels.begin(), reels.end(),
                      [](Entity e) { return World::Get().Has<ComponentCreatorController>(e); });
}

// Starts all reels or none: every symbol and reel is checked before the first controller is added.
// False means a reel is still busy or the line does not fit.
bool HelperReels::Spin(const std::vector<Entity>& reels, const std::vector<Enums::TypeSlot>& line) {
  if (!Idle(reels)) return false;
  if (line.size() != reels.size()) {
    engine::Log().warn("spin refused: {} symbols for {} reels", line.size(), reels.size());
    return false;
  }
  auto& w = World::Get();
  for (size_t i = 0; i < reels.size(); ++i) {
    if (line[i] == Enums::TypeSlot::none || static_cast<int32_t>(line[i]) < 0 ||
        static_cast<int32_t>(line[i]) > static_cast<int32_t>(Enums::TypeSlot::none) || !w.Has<ComponentCreatorSlots>(reels[i])) {
      engine::Log().warn("spin refused: reel {} cannot stop on {}", i, static_cast<int>(line[i]));
      return false;
    }
  }
  for (size_t i = 0; i < reels.size(); ++i) w.Add<ComponentCreatorController>(reels[i]).typeTargetSlot = line[i];
  return true;
}

// Ends a running spin at once, with the same thinning and release as a normal stop. Reels that are
// not spinning are left alone.
void HelperReels::Finish(const std::vector<Entity>& reels) {
  auto& w = World::Get();
  for (Entity e : reels) {
    if (!w.Has<ComponentCreatorController>(e) || !w.Has<ComponentCreatorSlots>(e)) continue;
    auto& reel = w.GetComp<ComponentCreatorSlots>(e);
    const Entity target = w.GetComp<ComponentCreatorController>(e).targetSlot;
    // The strip moves as one piece: shifting every symbol by the target's
    // distance to the line is where the stop would have put them.
    engine::GameObject* t = w.IsAlive(target) ? engine::ObjectOf(target) : nullptr;
    // Signed, unlike in MoveStrip, so it works from either side: a target at 1300 with the line at
    // 1000 shifts everything down by 300. Without a living target the strip stays put.
    const float d = t ? t->Position().y - ConstSlot::centreY : 0.0f;
    for (Entity s : reel.slots) {
      // Removed before the position is set, or the unfinished move would go on carrying the symbol
      // away from it.
      w.Remove<ComponentMoveBezierLine>(s);
      if (engine::GameObject* o = engine::ObjectOf(s)) {
        const engine::Vec3 p = o->Position();
        o->SetPosition({p.x, p.y - d, p.z});
      }
    }
    ProcessorCreatorController::Thin(reel);
    w.Remove<ComponentCreatorController>(e);
  }
}

Entity HelperReels::CentreSymbol(Entity reel) {
  auto& w = World::Get();
  if (!w.Has<ComponentCreatorSlots>(reel)) return {};
  for (Entity s : w.GetComp<ComponentCreatorSlots>(reel).slots) {
    engine::GameObject* o = engine::ObjectOf(s);
    // Symbols stand one `deltaPos` apart, so with a strict half-spacing limit at most one of an
    // evenly spaced strip fits. A strip resting exactly halfway yields an empty entity.
    if (o && std::fabs(o->Position().y - ConstSlot::centreY) < ConstSlot::deltaPos / 2) return s;
  }
  return {};
}

// --- the reel test screen ---

void LayerTestReels::Setup() {
  AddProcessor<ProcessorMoveBezierKromlijn>();
  AddProcessor<ProcessorMoveBezierLine>();
  AddProcessor<ProcessingJobsMoveKeepingDistance>();
  AddProcessor<ProcessorCreatorSlots>();
  AddProcessor<ProcessorCreatorController>();
  AddProcessor<ProcessorJobsThreadPackGO>();
}

namespace {

// An unknown name becomes `none`, which Spin refuses with a warning.
Enums::TypeSlot SlotByName(const std::string& name) {
  for (int32_t i = 0; i <= static_cast<int32_t>(Enums::TypeSlot::none); ++i)
    if (Enums::Name(static_cast<Enums::TypeSlot>(i)) == name) return static_cast<Enums::TypeSlot>(i);
  return Enums::TypeSlot::none;
}

engine::Routine SpinWhenFilled(engine::Ref<ActorTestReels> self, float delay) {
  co_await engine::WaitSeconds{delay};
  // The actor may have been destroyed during the delay, which is there to let the strips fill
  // first.
  ActorTestReels* a = self.Get();
  if (!a) co_return;
  // A refused spin leaves `spun` false, so the next enable tries again.
  a->spun = HelperReels::Spin(a->reels, a->line);
}

}  // namespace

void ActorTestReels::Configure(const nlohmann::json& j) {
  if (j.contains("line")) {
    line.clear();
    for (auto& n : j["line"]) line.push_back(n.is_string() ? SlotByName(n.get<std::string>())
                                                           : static_cast<Enums::TypeSlot>(n.get<int32_t>()));
  }
  spinDelay = j.value("spinDelay", spinDelay);
}

void ActorTestReels::Setup() {
  if (layer) reels = HelperReels::CreateReels(*layer);
}

void ActorTestReels::HandleEnable() {
  // The running check keeps a second enable during the delay from queueing another spin.
  if (layer && !spun && !routine_.IsRunning()) routine_ = layer->Run(SpinWhenFilled(this, spinDelay));
}

namespace {
// The comma expression gives the constant a value while registering the reset; the static time
// would otherwise carry over from one run of the game state to the next.
const bool staticsReset = (engine::GameStatics::OnReset([] { ProcessorCreatorController::timeToEndSlot3 = 0; }), true);
}  // namespace
