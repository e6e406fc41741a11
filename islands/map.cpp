/*
 * Drives the map of islands: a background that follows the finger or glides to an island, the
 * islands attached to it, and the markers with their level texts and home buttons. Each island
 * enters itself in DataIslands under its id, and its starter waits for the background and becomes
 * its child, so moving the background is enough to move the islands. Dragging, gliding and the
 * first centring all work by setting the background's height. The island trip steers the map from
 * outside, by enabling MoveTo on the background and OnOpen on an island.
 */
#include "islands/map.h"

#include <nlohmann/json.hpp>

#include "app/actor_state_game.h"
#include "app/const_tooltips.h"
#include "app/identity.h"
#include "app/save_records.h"
#include "app/signals.h"
#include "app/switching_screens.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "framework/animator.h"
#include "framework/buttons.h"
#include "framework/input.h"
#include "framework/marks.h"
#include "framework/moves.h"
#include "islands/enemy_roster.h"
#include "islands/save_islands.h"

TARVELLE_REGISTER_COMPONENT(ActorMap);
TARVELLE_REGISTER_COMPONENT(ActorMap_type);
TARVELLE_REGISTER_COMPONENT(ActorMap_type_mapBack);
TARVELLE_REGISTER_COMPONENT(ActorIsland);

using engine::GameObject;
using engine::NextFrame;
using engine::Vec3;
using engine::WaitSeconds;
using engine::WaitUntil;

namespace {

int TooltipStep() { return DataSaveGame::inst ? DataSaveGame::inst->tooltipStep : ConstTooltips::stepFullEndEndTolltips; }
int Island() { return DataSaveIslands::inst ? DataSaveIslands::inst->CurIslands() : 0; }

// Returns the entity's machine if it has one and adds one only otherwise, so behaviours already
// registered on it are kept.
ComponentAI* MachineOf(engine::Actor* a) {
  auto& w = engine::World::Get();
  return w.Has<ComponentAI>(a->entity) ? &w.GetComp<ComponentAI>(a->entity) : &w.Add<ComponentAI>(a->entity);
}

GameObject* ObjectOfIsland(int id) {
  if (!DataIslands::inst) return nullptr;
  auto it = DataIslands::inst->dictIslands.find(id);
  return it == DataIslands::inst->dictIslands.end() ? nullptr : engine::ObjectOf(it->second);
}

float CameraY() {
  ActorMainCamera* cam = ActorMainCamera::inst.Get();
  return cam ? cam->gameObject->Position().y : 960.0f;
}

engine::Routine WaitOneFrame() { co_await NextFrame{}; }

// Puts island 1 at the camera's height, 0.1 s after the element is enabled.
engine::Routine CentreOnIsland1(engine::Ref<ActorMap_type> self) {
  co_await WaitSeconds{ActorMap_type::kCentreDelay};
  // The element may have gone during the delay, so it is looked up only now.
  ActorMap_type* a = self.Get();
  if (!a || Island() != 1) co_return;
  GameObject* island = ObjectOfIsland(1);
  if (!island) co_return;
  // Shifts the element by the island's distance from the camera. With the island at 1500, the
  // camera at 960 and the element at 200, the element goes to 200 - 540 = -340, and an island
  // attached to it ends at 960.
  const float yi = island->Position().y;
  const float yc = CameraY();
  Vec3 p = a->gameObject->Position();
  a->gameObject->SetPosition({p.x, p.y - (yi - yc), 0});
}

}  // namespace

// ---- markers -----------------------------------------------------------------------

ActorMapSetting::ActorMapSetting(ActorMap* owner) : GenericActor(owner) { Set(); }

void ActorMapSetting::BackHome() {
  if (auto* s = ActorStateGame_AlphaPhysicsLayer::inst.Get()) s->tagStateGame = TagStateGame::Main;
  engine::Broadcast(AddNewLayer{"LayerGame", false});
}

// Runs once, from the constructor, so the buttons and level texts show the save as it was at that
// moment.
void ActorMapSetting::Set() {
  MonoGo* go = actor->monoGo.Get();
  if (!go) return;
  // kMarkerIndex turns an island number into a slot of the scene's list; a slot beyond the list
  // gives null, and that marker is skipped.
  auto marker = [go](int island) -> GameObject* {
    const int i = ActorMap::kMarkerIndex[island];
    return i < static_cast<int>(go->goList.size()) ? go->goList[static_cast<size_t>(i)].Get() : nullptr;
  };
  auto button = [&](int island) -> MonoMouseOnTriggerEnterButton* {
    GameObject* m = marker(island);
    auto* mg = m ? m->GetComponent<MonoGo>() : nullptr;
    // The button is the third entry of the marker's own list, so a marker with a shorter list has
    // none.
    GameObject* b = mg && mg->goList.size() > 2 ? mg->goList[2].Get() : nullptr;
    return b ? b->GetComponent<MonoMouseOnTriggerEnterButton>() : nullptr;
  };
  // Up to and including tutorial step 17 no marker button receives an action. After that, island 0
  // and the current island lead home: on island 2 that is 0 and 2, not 1.
  if (TooltipStep() > 17) {
    const int c = DataSaveIslands::inst ? DataSaveIslands::inst->CurIslands() : 0;
    std::vector<int> home{0};
    if (c == 1) home.push_back(1);
    if (c == 2) home.push_back(2);
    for (int island : home)
      if (auto* b = button(island)) b->SetAction([](engine::Entity) { BackHome(); });
  }
  const std::string level = std::to_string(DataSaveGame::inst ? DataSaveGame::inst->numCityLevel : 0);
  for (int island = 0; island < 3; ++island)
    if (GameObject* m = marker(island))
      if (auto* t = m->GetComponent<MonoTxt>())
        if (!t->numParam.empty())
          if (auto* tm = t->numParam[0].Get()) tm->text = level;
}

void ActorMap::Configure(const nlohmann::json& j) {
  if (j.contains("tags")) tags = j["tags"].get<std::vector<int>>();
}

void ActorMap::Setup() {
  inst = this;
  for (int t : tags) Tags::Add(entity, t);
  cAI = MachineOf(this);
  monoGo = gameObject->GetComponent<MonoGo>();
}

void ActorMap::HandleEnable() {
  // Every view holder of the scene has resolved its lists by now.
  if (!setting) setting = std::make_unique<ActorMapSetting>(this);
}

// ---- scrolling elements ---------------------------------------------------------------

void ActorMap_type::Setup() { cAI = MachineOf(this); }

void ActorMap_type::HandleEnable() {
  if (layer) layer->Run(CentreOnIsland1(this));
}

void ActorMap_type_mapBack::Setup() {
  // Must come first: it sets cAI, which the AddBehaviour calls below dereference.
  ActorMap_type::Setup();
  // The island starters wait for this reference before they attach themselves.
  IDentity::actorMap_type_mapBack = this;
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<BehaviourActorMap_starter>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<BehaviourActorMap_move>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<BehaviourActorMap_moveToCentre>(this));
}

BehaviourActorMap_starter::BehaviourActorMap_starter(ActorMap_type_mapBack* a) : GenericBeh(a) {
  name = EnumAI::Starter;
  behaviour = [](Entity, Entity, BehAction) { return WaitOneFrame(); };
}

// The finger's offset is measured from where the drag began, not from the last step, so it acts as
// a speed: a finger held 100 above its start adds 100 / kDragStep at every step, and one back at
// its start adds nothing. The height is read back from ConstMap, so the background is placed where
// ConstMap says and not at the raw sum.
float BehaviourActorMap_move::StepHeight(float background, float startY, float fingerY) {
  ConstMap::CurMapPosY(background - (startY - fingerY) / static_cast<float>(ActorMap_type_mapBack::kDragStep));
  return ConstMap::CurMapPosY();
}

namespace {

engine::Routine DragTrigger(Entity e, EnumAI name) {
  {
    WaitUntil until{[] { return TooltipStep() >= ConstTooltips::stepEndTolltipsStart; }};
    co_await until;
  }
  {
    WaitUntil until{[] { return IDentity::actorMouseController.Get() != nullptr; }};
    co_await until;
  }
  {
    WaitUntil until{[] {
      // The controller is fetched anew at each check, as it may vanish after the previous wait has
      // seen it.
      ActorMouseController* m = IDentity::actorMouseController.Get();
      return m && m->onDrag;
    }};
    co_await until;
  }
  UtilsProcessor::EnableBehaviour(e, name);
  co_await NextFrame{};
}

engine::Routine Drag(engine::Ref<ActorMap_type_mapBack> self) {
  ActorMouseController* m = IDentity::actorMouseController.Get();
  if (!m) co_return;
  // Taken once and kept for the whole drag; StepHeight measures every later finger position
  // against it.
  const float y0 = m->gameObject->Position().y;
  for (;;) {
    ActorMap_type_mapBack* a = self.Get();
    m = IDentity::actorMouseController.Get();
    if (!a) co_return;
    if (!m || !m->onDrag) {
      co_await NextFrame{};
      co_return;
    }
    GameObject* bg = a->gameObject;
    const Vec3 p = bg->Position();
    const float y = BehaviourActorMap_move::StepHeight(p.y, y0, m->gameObject->Position().y);
    bg->SetPosition({p.x, y, 0});
    // Two frames pass between steps, so the background moves on every second frame and the pace of
    // a drag depends on the frame rate.
    co_await NextFrame{};
    co_await NextFrame{};
  }
}

engine::Routine Glide(engine::Ref<ActorMap_type_mapBack> self, Entity target) {
  ActorMap_type_mapBack* a = self.Get();
  GameObject* t = engine::ObjectOf(target);
  if (!a || !t) co_return;
  // The distance is measured once, before the move. An island at 1400 with the camera at 960 and
  // the background at 300 sends the background to 300 - 440 = -140, which brings the island level
  // with the camera.
  const float ya = t->Position().y;
  const float yb = CameraY();
  const Vec3 p = a->gameObject->Position();
  // Cleared before the move starts, or a flag left over from an earlier run could end the wait
  // below at once.
  a->cAI->continue_ = false;
  const Entity e = a->entity;
  ComponentAI* c = a->cAI;
  // Shared by all copies of the callback, so the ending takes effect once even if it is called
  // again.
  auto fired = std::make_shared<bool>(false);
  U::SetMoveBezierLine(e, {p, {p.x, p.y - (ya - yb), 0}}, ActorMap_type_mapBack::kGlideTime, false,
                       TypeTween::InOutCubic, [e, c, fired, self] {
                         if (*fired) return;
                         *fired = true;
                         auto& w = engine::World::Get();
                         if (w.IsAlive(e) && w.Has<ComponentMoveBezierLine>(e)) w.Remove<ComponentMoveBezierLine>(e);
                         // The machine belongs to the background's entity, so its pointer is
                         // touched only while the background still exists; the wait below checks
                         // in the same order.
                         if (self) c->continue_ = true;
                       });
  {
    WaitUntil until{[self, c] { return !self || c->Continue(); }};
    co_await until;
  }
  co_await NextFrame{};
}

}  // namespace

BehaviourActorMap_move::BehaviourActorMap_move(ActorMap_type_mapBack* a) : GenericBeh(a) {
  name = EnumAI::Move;
  engine::Ref<ActorMap_type_mapBack> self = a;
  trigger = [](Entity e, EnumAI n) { return DragTrigger(e, n); };
  behaviour = [self](Entity, Entity, BehAction) { return Drag(self); };
  // A glide may cut a drag short.
  killBehaviour = [](Entity e) {
    UtilsProcessor::StopThisBehOld(e);
    return true;
  };
}

BehaviourActorMap_moveToCentre::BehaviourActorMap_moveToCentre(ActorMap_type_mapBack* a) : GenericBeh(a) {
  name = EnumAI::MoveTo;
  onepunchBeh = true;
  engine::Ref<ActorMap_type_mapBack> self = a;
  behaviour = [self](Entity, Entity target, BehAction) { return Glide(self, target); };
}

// ---- islands ------------------------------------------------------------------------

void ActorIsland::Configure(const nlohmann::json& j) {
  idIsland = j.value("idIsland", idIsland);
  cloudName_ = j.value("animatorCloud", std::string());
}

void ActorIsland::Setup() {
  if (!DataIslands::inst) DataIslands::inst = std::make_unique<DataIslands>();
  auto& dict = DataIslands::inst->dictIslands;
  // Only a living earlier entry is reported. One left by a destroyed island is replaced silently,
  // as when the map is opened again.
  if (dict.count(idIsland) && engine::World::Get().IsAlive(dict[idIsland]))
    engine::Log().error("map island {} is registered twice; the later one is kept", idIsland);
  dict[idIsland] = entity;
  if (!cloudName_.empty())
    if (GameObject* c = viewholders::Resolve(gameObject, cloudName_)) animatorCloud = c->GetComponent<engine::Animator>();
  monoGo = gameObject->GetComponentInChildren<MonoGo>(true);
  cAI = MachineOf(this);
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<BehaviourActorIsland_starter>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<BehaviourActorIsland_open>(this));
}

void ActorIsland::HandleDisable() {
  if (!DataIslands::inst) return;
  auto& dict = DataIslands::inst->dictIslands;
  auto it = dict.find(idIsland);
  // Erases the entry only if it is still this island's own: when two share an id, the earlier one
  // going away must not remove the later one.
  if (it != dict.end() && it->second == entity) dict.erase(it);
}

namespace {

// A missing list, a short list or a lost object is passed over, so callers need not check what the
// scene provides.
void ShowAt(MonoGo* go, size_t i, bool on) {
  if (go && i < go->goList.size())
    if (GameObject* o = go->goList[i].Get()) o->SetActive(on);
}

engine::Routine IslandStarter(engine::Ref<ActorIsland> self) {
  {
    // Islands may be set up before the background, so the starter waits until there is something
    // to attach to.
    WaitUntil until{[] { return IDentity::actorMap_type_mapBack.Get() != nullptr; }};
    co_await until;
  }
  ActorIsland* a = self.Get();
  ActorMap_type_mapBack* back = IDentity::actorMap_type_mapBack.Get();
  if (!a || !back) co_return;
  a->gameObject->SetParent(back->gameObject, true);
  const int c = Island();
  MonoGo* go = a->monoGo.Get();
  auto hideClouds = [a] {
    if (auto* anim = a->animatorCloud.Get()) anim->gameObject->SetActive(false);
  };
  // With the current island at 1, island 0 loses its clouds and swaps entry 0 for entry 1, island
  // 1 loses its clouds and hides entry 1, and island 2 keeps its clouds and hides entry 1.
  if (a->idIsland < c) {
    hideClouds();
    ShowAt(go, 0, false);
    ShowAt(go, 1, true);
  } else if (a->idIsland == c) {
    hideClouds();
    ShowAt(go, 1, false);
  } else {
    ShowAt(go, 1, false);
  }
  co_await NextFrame{};
}

// Only plays the clouds' animation; the save is left alone. The trip enables this before it makes
// island 1 the current one, so on a first run the starter has left the clouds in place to be
// opened.
engine::Routine OpenClouds(engine::Ref<ActorIsland> self) {
  if (ActorIsland* a = self.Get())
    if (auto* anim = a->animatorCloud.Get()) HelperAnimator::AnimPlay(anim, "AnimClouds", 1);
  co_await NextFrame{};
}

}  // namespace

BehaviourActorIsland_starter::BehaviourActorIsland_starter(ActorIsland* a) : GenericBeh(a) {
  name = EnumAI::Starter;
  engine::Ref<ActorIsland> self = a;
  behaviour = [self](Entity, Entity, BehAction) { return IslandStarter(self); };
}

BehaviourActorIsland_open::BehaviourActorIsland_open(ActorIsland* a) : GenericBeh(a) {
  name = EnumAI::OnOpen;
  // Held as a Ref, so a run that starts after the island is destroyed finds nothing to play and
  // ends a frame later.
  engine::Ref<ActorIsland> self = a;
  behaviour = [self](Entity, Entity, BehAction) { return OpenClouds(self); };
  killBehaviour = [](Entity e) {
    UtilsProcessor::StopThisBehOld(e);
    return true;
  };
}
