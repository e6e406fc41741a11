/*
 * Runs the player's boat during a raid: its cores, its shots and the test that ends the attack.
 * Make hangs the mode on the boat's object; the starter loads the core bar, and each Attack spends
 * a core and launches it through CreateCore. WatchCore then owns the flight until it ends as a
 * hit, which starts the house's hit state, or as a miss. The shared indexCoreFire and the global
 * mark onEndAttack together decide when EndAttack starts. Co fires at the remaining houses through
 * the same launch path, with misses recorded so that it moves on.
 */
#include "raids/house_boat.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/actor_app.h"
#include "app/actor_state_game.h"
#include "app/analytics.h"
#include "app/cooldowns.h"
#include "app/identity.h"
#include "app/panels.h"
#include "app/save_records.h"
#include "app/signals.h"
#include "app/sound.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/scene.h"
#include "framework/ballistic.h"
#include "framework/buttons.h"
#include "framework/input.h"
#include "framework/marks.h"
#include "framework/moves.h"
#include "framework/random.h"
#include "framework/segments.h"
#include "islands/house_parts.h"
#include "islands/house_tables.h"
#include "islands/save_records_world.h"
#include "raids/house_enemy.h"
#include "raids/raid_signals.h"
#include "raids/raid_state.h"

using engine::GameObject;
using engine::NextFrame;
using engine::Vec3;
using engine::WaitSeconds;
using engine::WaitUntil;

namespace {

constexpr float kTwoPi = 6.28318530718f;

// Owns the boat's raid mode for as long as the boat's object lives: a new raid
// loads the island anew, and with it a new mode.
class MonoHouseBoatRaid : public engine::ObjComponent {
 public:
  std::unique_ptr<ActorHouseBoatSet> set;
  std::unique_ptr<ActorHouseBoatAI> ai;
};

void Show(GameObject* o, bool on) {
  if (o) o->SetActive(on);
}

// An index outside the list gives null, which Show ignores, so callers need not check how many
// icons the bar has.
GameObject* At(const std::vector<GoRef>& list, int i) {
  return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)].Get() : nullptr;
}

// Effects are made many at a time: their templates are read once.
GameObject* MakeEffect(const std::string& templ, engine::Layer* layer, Vec3 at) {
  static std::map<std::string, nlohmann::json> kept;
  auto it = kept.find(templ);
  if (it == kept.end()) {
    nlohmann::json t;
    try {
      t = engine::Assets::LoadJson("templates", templ);
    } catch (const std::exception& e) {
      engine::Log().error("raid effect '{}' not made: {}", templ, e.what());
      // The failure is kept in the map as a null value, so a broken template is read and logged
      // once and later calls just return null.
      t = nlohmann::json();
    }
    if (t.is_object() && !t.contains("name")) t["name"] = templ;
    it = kept.emplace(templ, std::move(t)).first;
  }
  if (!it->second.is_object()) return nullptr;
  return db::Create(it->second, layer, at);
}

// A straight move whose callback runs once (the island's mover calls a
// finished move back every frame until it is removed).
void MoveOnce(engine::Entity e, Vec3 from, Vec3 to, float time, TypeTween tween, std::function<void()> done) {
  // The flag is shared because copying the callback must not copy the flag: a second copy would
  // otherwise run done again.
  auto fired = std::make_shared<bool>(false);
  U::SetMoveBezierLine(e, {from, to}, time, false, tween, [fired, done = std::move(done)] {
    if (*fired) return;
    *fired = true;
    if (done) done();
  });
}

// An empty result means no attack cooldown exists, which differs from one that has 0 seconds left.
std::optional<float> AttackCooldown() {
  if (!HelperData::CooldownExist(IDcooldowns::attack)) return std::nullopt;
  return HelperData::GetTimeCooldownToObserver(IDcooldowns::attack);
}

const bool kStateAdded = raid_state::Add([](nlohmann::ordered_json& j) {
  ActorHouseBoatAI* ai = ActorHouseBoatAI::Current();
  // The argument is evaluated before orNull runs, so each call below guards its own access to ai.
  // Without a boat mode the keys are still written, as null.
  auto orNull = [ai](auto value) { return ai ? nlohmann::ordered_json(value) : nlohmann::ordered_json(); };
  j["cores"] = orNull(ai ? ai->indexCoreFire : 0);
  j["coreIcons"] = orNull(ai ? ai->CoreIconsShown() : 0);
  j["buyShot"] = orNull(ai && ai->buyShot);
  j["buyBreak"] = orNull(ai && ai->buyBreak);
  j["shotInFlight"] = orNull(ai && ai->ShotInFlight());
  const bool open = ai && ai->WindowOpen();
  // Loot is only asked for while the window is open.
  j["window"] = {{"open", open}, {"loot", open ? nlohmann::ordered_json(ai->WindowLoot()) : nlohmann::ordered_json()}};
  const std::optional<float> cd = AttackCooldown();
  j["cooldown"] = cd ? nlohmann::ordered_json(*cd) : nlohmann::ordered_json();
});

}  // namespace

// ---- set-up ------------------------------------------------------------------------

ActorHouseBoatSet::ActorHouseBoatSet(HouseParts* owner) : GenericActor(owner) {}

ActorHouseBoatAI::ActorHouseBoatAI(HouseParts* owner) : GenericActor(owner), self_(owner) {
  ComponentAI& c = *owner->cAI;
  // Attack has no trigger here and runs when something enables it; EndAttack below waits for its
  // own trigger. Both capture this, so the mode must outlive them.
  UtilsProcessor::AddBehaviour(c, MakeBehaviour(EnumAI::Attack, [this](Entity e, Entity other, BehAction) {
                                 return OnAttack(e, other);
                               }));
  UtilsProcessor::AddBehaviour(
      c, MakeBehaviour(
             EnumAI::EndAttack, [this](Entity, Entity, BehAction) { return OnEndAttack(); },
             [this](Entity e, EnumAI name) { return Trigger_OnEndAttack(e, name); }));
  if (owner->layer) c.handleStarter = owner->layer->Run(AI_Starter());
  onPause_ = ActorApp::SubscribeSettle([this] { SettleShots(); });
}

ActorHouseBoatAI::~ActorHouseBoatAI() {
  // The routines started through Run use this object's members, so they must not resume after it
  // is gone.
  for (auto& h : routines_) h.Stop();
}

void ActorHouseBoatAI::Make(HouseParts& house) {
  // The AI's constructor dereferences cAI, so a house without one gets no raid mode.
  if (!house.gameObject || !house.cAI) return;
  auto* mode = house.gameObject->AddComponent<MonoHouseBoatRaid>();
  mode->set = std::make_unique<ActorHouseBoatSet>(&house);
  mode->ai = std::make_unique<ActorHouseBoatAI>(&house);
}

ActorHouseBoatAI* ActorHouseBoatAI::Of(HouseParts* house) {
  if (!house || !house->gameObject || house->gameObject->Destroyed()) return nullptr;
  auto* m = house->gameObject->GetComponent<MonoHouseBoatRaid>();
  return m ? m->ai.get() : nullptr;
}

ActorHouseBoatAI* ActorHouseBoatAI::Current() { return Of(IDentity::actorHouseBoat.Get()); }

void ActorHouseBoatAI::Run(engine::Routine r) {
  // Finished handles are dropped on each start, which keeps the list from growing with every shot.
  // Without a layer the routine is not run at all.
  std::erase_if(routines_, [](const engine::RoutineHandle& h) { return !h.IsRunning(); });
  if (engine::Layer* l = actor->layer) routines_.push_back(l->Run(std::move(r)));
}

// Looked up afresh on each call and possibly null, so callers ask again after a wait instead of
// keeping the pointer.
GameObject* ActorHouseBoatAI::Hull() const { return GoAt(actor->monoGo, 3); }

void ActorHouseBoatAI::EnableLevelHouse(const std::vector<GoRef>& goList, int indexLevel) {
  // A level beyond the list stops at the last piece, and an empty list shows nothing. Piece 0 is
  // only for level 0: at level 2 the loop shows 0, then hides it and leaves 1 and 2 visible.
  const int last = std::min(indexLevel, static_cast<int>(goList.size()) - 1);
  for (int i = 0; i <= last; ++i) {
    if (i > 0) Show(At(goList, 0), false);
    Show(At(goList, i), true);
  }
}

// ---- starter -----------------------------------------------------------------------

engine::Routine ActorHouseBoatAI::AI_Starter() {
  if (DataGame::inst) DataGame::inst->curWinGoldInCity = 0;
  HouseParts* h = actor;
  GameObject* bar = GoAt(h->monoGo, 2);
  MonoGo* barGo = bar ? bar->GetComponent<MonoGo>() : nullptr;
  goListBarCore = barGo ? barGo->goList : std::vector<GoRef>{};
  if (auto* b = h->monoButton.Get()) b->interactable(true);
  if (MonoGo* go = h->monoGo.Get()) {
    const SetHouse* r = h->Record();
    EnableLevelHouse(go->goList2, r ? r->level : 0);
  }
  auto* state = ActorStateGame_AlphaPhysicsLayer::inst.Get();
  if (state && state->tagStateGame != TagStateGame::Main) {
    Show(bar, true);
    // The cannon on deck: raid-only pieces the bar names besides its icons.
    if (barGo)
      for (auto& g : barGo->goList2) Show(g.Get(), true);
    indexCoreFire = kCores;
    for (auto& icon : goListBarCore) Show(icon.Get(), true);
    // The last icon stands for the extra core. Without one it is hidden and the count stays at
    // kCores; with one it stays visible and the count is one higher.
    if (SaveNewC_static::numBoatMiniCore <= 0) {
      if (!goListBarCore.empty()) Show(goListBarCore.back().Get(), false);
    } else {
      indexCoreFire = kCores + 1;
    }
  }
  co_await NextFrame{};
}

// ---- the shot ------------------------------------------------------------------------

engine::Routine ActorHouseBoatAI::OnAttack(Entity, Entity entAnother) {
  // The count drops before the icon is hidden, so it doubles as that icon's index: going from 3 to
  // 2 hides icon 2. At 0 a shot goes on only with buyBreak set, and the count stays 0.
  if (indexCoreFire > 0) --indexCoreFire;
  else if (!buyBreak) co_return;
  // Only the first shot of this mode reports the attack and touches the cooldown; later shots skip
  // both.
  if (!timerOn) {
    timerOn = true;
    StaticMetricaEvent::SendMetricaEvent_AttackCompleted();
    // Starts the queue when it is missing or empty, else extends its head.
    HelperData::SetTimeToFirstCooldown(IDcooldowns::attack, Cooldown(ConstHouse::timerAttack, true, true));
  }
  Show(At(goListBarCore, indexCoreFire), false);
  GameObject* hull = Hull();
  // The hull's resting place is read before CreateCore pushes it down by kRecoil, and written back
  // after kRecoilTime. Reading it later would make the recoil permanent.
  const Vec3 L = hull ? hull->transform.localPosition : Vec3{};
  CreateCore(L, entAnother);
  co_await WaitSeconds{kRecoilTime};
  if ((hull = Hull())) hull->transform.localPosition = L;
  co_await WaitSeconds{kShotRest};
  // After the last core no ready signal goes out.
  if (indexCoreFire != 0) engine::Broadcast(SignalOnReadyShot{});
  co_await NextFrame{};
}

void ActorHouseBoatAI::CreateCore(Vec3 L, engine::Entity target, bool autoFire) {
  if (GameObject* hull = Hull()) hull->transform.localPosition = {L.x, L.y - kRecoil, 0};
  for (int i = 0; i < kSmokePuffs; ++i) CreateSmokeShot();

  engine::Layer* layer = actor->layer;
  auto shot = std::make_shared<CoreShot>();
  shot->target = target;
  shot->autoFire = autoFire;
  GameObject* core = MakeEffect("cannon_ball2", layer, actor->gameObject->Position());
  if (!core) {
    // No core to fly: the shot still ends, as a miss.
    OnCoreMissed(*shot);
    return;
  }
  shot->core = core;
  if (auto* pics = core->GetComponentInChildren<MonoPictures>(true); pics && !pics->sprites.empty())
    if (engine::Sprite* s = pics->sprites[0].Get()) s->enabled = true;

  // The callbacks hold the shot weakly, so WatchCore is its lasting owner. A callback that comes
  // after the watch has ended finds nothing and does nothing.
  std::weak_ptr<CoreShot> weak = shot;
  if (auto* relay = core->GetComponentInChildren<MonoOnCollEnter>(true)) {
    relay->entTarget = target;
    // The hit: the house plays its hit sequence, the core is gone.
    relay->action = [weak](engine::Entity house) {
      std::shared_ptr<CoreShot> s = weak.lock();
      // A core touching several colliders still counts as one hit.
      if (!s || s->hit) return;
      // Set before the core is destroyed, so that WatchCore sees a hit and not a vanished core,
      // which it would treat as a miss.
      s->hit = true;
      GameObject* c = s->core.Get();
      if (auto* pics = c ? c->GetComponentInChildren<MonoPictures>(true) : nullptr; pics && !pics->sprites.empty())
        if (engine::Sprite* sp = pics->sprites[0].Get()) sp->order = -1;
      UtilsProcessor::EnableBehaviour(house, EnumAI::hit);
      if (c) engine::SceneManager::Get().Destroy(c);
    };
  } else {
    engine::Log().error("cannon_ball2 has no MonoOnCollEnter: the core cannot hit");
  }

  const engine::Entity e = engine::EntityOf(core);
  auto& flight = engine::World::Get().Add<ComponentMoveBallistic>(e);
  // Coming down below the screen ends the core; the watch releases it.
  auto fell = [weak] {
    if (std::shared_ptr<CoreShot> s = weak.lock()) s->fell = true;
  };
  if (GameObject* t = engine::ObjectOf(target)) {
    flight.CoreLaunch(e, t->Position(), kTargetingRange, fell);
  } else {
    engine::Log().warn("cannon fired without a target: the core drops");
    // Start and end are the same point, so the core has nowhere to fly; the shot then ends as a
    // miss through fell or the time limit.
    flight.Initialize(core->Position(), core->Position(), {}, fell);
  }
  shots_.push_back(shot);
  std::erase_if(shots_, [](const std::weak_ptr<CoreShot>& w) { return w.expired(); });
  // The last strong reference moves into the watch, so shot must not be used after this line. The
  // pruning above runs while the new shot is still held and cannot remove it.
  Run(WatchCore(std::move(shot)));
}

engine::Routine ActorHouseBoatAI::WatchCore(std::shared_ptr<CoreShot> shot) {
  float waited = 0;
  // The wait ends on a hit, a lost core, a fall below the screen or after kCoreBound seconds, so a
  // core that gets stuck cannot hold up the end of the raid.
  while (!shot->hit && shot->core && !shot->fell && waited < kCoreBound) {
    co_await NextFrame{};
    waited += actor->layer ? actor->layer->DeltaTime() : 0.0f;
  }
  // The hit is tested first because a hit also removes the core; anything that gets past this line
  // is a miss.
  if (shot->hit) co_return;
  if (GameObject* c = shot->core.Get()) engine::SceneManager::Get().Destroy(c);
  OnCoreMissed(*shot);
}

void ActorHouseBoatAI::OnCoreMissed(const CoreShot& shot) {
  engine::Log().warn("a core missed its target {}: the shot ends without a hit", shot.target.id);
  if (shot.autoFire) {
    // Co skips the houses listed here; otherwise it could pick the same unreachable house again
    // without end.
    missedTargets_.push_back(shot.target.id);
    return;
  }
  // The last core: no hit will mark the end, so the miss does, once the shot is over.
  if (indexCoreFire <= 0) Run(MissMark());
}

engine::Routine ActorHouseBoatAI::MissMark() {
  const engine::Entity e = actor->entity;
  {
    // The mark waits for the Attack state to finish, so EndAttack is not triggered in the middle
    // of the last shot. The entity is captured by value, so the condition does not need this
    // object.
    WaitUntil shotOver{[e] { return !UtilsProcessor::IsRunningBehaviour(e, EnumAI::Attack); }};
    co_await shotOver;
  }
  Check::SetGlobalMark(TagMarks::onEndAttack);
}

void ActorHouseBoatAI::CreateSmokeShot() {
  engine::Broadcast(SignalSoundPlay{NameClip::sound_cannon});
  engine::Layer* layer = actor->layer;
  const Vec3 p = actor->gameObject->Position();
  GameObject* puff = MakeEffect("Smoke", layer, p);
  if (!puff) return;
  const engine::Entity e = engine::EntityOf(puff);
  // T is the puff's whole life: it grows and drifts for T seconds and has faded out at 0.9 T,
  // shortly before the move's callback destroys it.
  const float T = Rand::Set.Range(0.5f, 0.9f);
  const float d = Rand::Set.Range(0.3f, 0.5f);
  puff->transform.localScale = {d, d, 0};
  const float g = Rand::Set.Range(1.1f, 1.4f);
  HelperBuffers::AddResize(puff, {g, g, 0}, T, TypeTween::Linear);
  const int k = Rand::Set.Range(0, 4);
  if (auto* pics = puff->GetComponentInChildren<MonoPictures>(true); pics && !pics->sprites.empty()) {
    for (auto& s : pics->sprites)
      if (engine::Sprite* sp = s.Get()) sp->enabled = false;
    // The remainder keeps the pick inside the list when there are few pictures: k = 3 with 2
    // pictures takes number 1.
    if (engine::Sprite* sp = pics->sprites[static_cast<size_t>(k) % pics->sprites.size()].Get()) {
      sp->enabled = true;
      // Every cannon puff shares one order; only the screen band is ours.
      sp->order = kSmokeScreenOrder + (orderLayerSprite - kFirstOrder);
      engine::Color to = sp->color;
      to.a = 0;
      HelperBuffers::AddChangeColor(sp, to, 0.9f * T, TypeTween::InCubic);
    }
  }
  // The angle is in radians, about 29 to 86 degrees, so both parts of the direction are positive.
  // The puff starts 10 units out and ends 160 to 250 units out.
  const float a = Rand::Set.Range(0.5f, 1.5f);
  const float G = Rand::Set.Range(160.0f, 250.0f);
  const Vec3 dir{std::cos(a), std::sin(a), 0};
  GoRef ref = puff;
  MoveOnce(e, {p.x + 10 * dir.x, p.y + 10 * dir.y, 0}, {p.x + G * dir.x, p.y + G * dir.y, 0}, T, TypeTween::OutCubic,
           [ref] {
             if (GameObject* o = ref.Get()) engine::SceneManager::Get().Destroy(o);
           });
}

// ---- the end test ------------------------------------------------------------------------

engine::Routine ActorHouseBoatAI::Trigger_OnEndAttack(Entity e, EnumAI) {
  {
    // Both halves are needed: a mark set while cores remain does not end the attack, and an empty
    // bar still waits for the last shot's outcome.
    WaitUntil ended{[this] { return indexCoreFire <= 0 && Check::ExistGlobalMark(TagMarks::onEndAttack); }};
    co_await ended;
  }
  UtilsProcessor::EnableBehaviour(e, EnumAI::EndAttack);
  co_await NextFrame{};
}

// ---- destroy all -------------------------------------------------------------------------

engine::Routine ActorHouseBoatAI::Co() {
  missedTargets_.clear();
  indexCoreFire = 1;  // the end test waits while houses remain
  while (IDentity::listActorHouseEnemy.Count() > 0) {
    engine::Entity target;
    IDentity::listActorHouseEnemy.ForEach([&](HouseParts* h) {
      // ForEach runs through every house, so once a target is found the rest are passed over and
      // the first match wins.
      if (!target.Empty()) return;
      MonoMouseOnTriggerEnterButton* b = h->monoButton.Get();
      const bool missed = std::find(missedTargets_.begin(), missedTargets_.end(), h->entity.id) != missedTargets_.end();
      if (b && b->interactable() && !missed) target = h->entity;
    });
    // Houses remain, but none can be shot at: the fire is over.
    if (target.Empty()) break;
    GameObject* hull = Hull();
    const Vec3 L = hull ? hull->transform.localPosition : Vec3{};
    engine::Broadcast(SignalControlAttack{false, target, true});
    CreateCore(L, target, true);
    co_await WaitSeconds{kRecoilTime};
    if ((hull = Hull())) hull->transform.localPosition = L;
    // The pause comes before the next pick, so a hit or miss reported within it already counts
    // when the list is searched again.
    co_await WaitSeconds{Rand::Set.Range(2.8f, 3.2f)};
  }
  // This opens the count half of the end test; the mark comes from a hit or, with houses left
  // after the pause, from the line below.
  indexCoreFire = 0;
  co_await WaitSeconds{1.0};
  // Stopped short of the last house: no hit will mark the end, so this does.
  if (IDentity::listActorHouseEnemy.Count() > 0) Check::SetGlobalMark(TagMarks::onEndAttack);
}

// ---- state dump ----------------------------------------------------------------------------

int ActorHouseBoatAI::CoreIconsShown() const {
  int n = 0;
  for (auto& icon : goListBarCore)
    if (GameObject* o = icon.Get(); o && o->ActiveInHierarchy()) ++n;
  return n;
}

void ActorHouseBoatAI::SettleShots() {
  for (auto& w : shots_) {
    std::shared_ptr<CoreShot> s = w.lock();
    // Only cores still on their way are settled; those that hit, fell or lost their object are
    // passed over. For the rest, BookLoot is called on the target house as the raid is settled.
    if (!s || s->hit || s->fell || !s->core) continue;
    GameObject* target = engine::ObjectOf(s->target);
    HouseParts* house = target ? target->GetComponent<HouseParts>() : nullptr;
    if (ActorHouseEnemyAI* enemy = ActorHouseEnemyAI::Of(house)) enemy->BookLoot();
  }
}

bool ActorHouseBoatAI::ShotInFlight() const {
  // An entry may outlive its shot, so the lock must succeed and the core must still exist.
  for (auto& w : shots_)
    if (std::shared_ptr<CoreShot> s = w.lock(); s && s->core) return true;
  return false;
}
