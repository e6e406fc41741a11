/*
 * Runs a raided house from set-up to ruin. MakeEnemyMode hangs the button binding and the state
 * machine on the house; the starter shows the level, reads the gold share and brings up the aim. A
 * tap announces the house as the cannon's target, and the hit state plays the explosion, the loot
 * number, the booking, the fire and the end mark. The routines hold a reference to the house and
 * look the mode up again after their waits, since the house can go meanwhile.
 */
#include "raids/house_enemy.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "app/actor_app.h"
#include "app/actor_state_game.h"
#include "app/identity.h"
#include "app/save_records.h"
#include "app/sound.h"
#include "app/switching_screens.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "framework/buttons.h"
#include "framework/input.h"
#include "framework/marks.h"
#include "framework/random.h"
#include "framework/segments.h"
#include "islands/enemy_roster.h"
#include "islands/house_parts.h"
#include "islands/save_records_world.h"
#include "raids/raid_state.h"
#include "slots/slot_records.h"

TARVELLE_REGISTER_COMPONENT(MonoHouseEnemy);
TARVELLE_REGISTER_COMPONENT(MonoRaidLook);

using engine::GameObject;
using engine::NextFrame;
using engine::Vec3;
using engine::WaitSeconds;

namespace {

constexpr float kAimTime = 0.2f;
constexpr float kLoot = 1.2f;  // the hit's pace after the smoke: the number, the booking

const enemyParams* RaidedRow() {
  if (!DataGame::inst) return nullptr;
  const auto& rows = ConstMap::enemies();
  const int r = DataGame::inst->curSelectMapEnemyLevelIndex;
  return r >= 0 && r < static_cast<int>(rows.size()) ? &rows[static_cast<size_t>(r)] : nullptr;
}

// A kind the row gives no level stands at level 0.
int32_t LevelFor(int kind) {
  const enemyParams* row = RaidedRow();
  if (!row) return 0;
  auto it = row->houses.find(kind);
  return it == row->houses.end() ? 0 : it->second;
}

// A kind the split gave nothing holds nothing.
int32_t ShareFor(int kind) {
  if (!DataGame::inst) return 0;
  const auto& gold = DataGame::inst->dictEnemyHousesGold;
  auto it = gold.find(kind);
  return it == gold.end() ? 0 : it->second;
}

int32_t CityGold() {
  const enemyParams* row = RaidedRow();
  return row ? row->maxCoinInCity : 0;
}

// The sum is taken in 64 bits and held to the 32-bit range: 2147483600 + 100 stops at 2147483647
// instead of wrapping to a negative total.
int32_t AddClamped(int32_t a, int32_t b) {
  const int64_t s = static_cast<int64_t>(a) + b;
  if (s > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (s < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(s);
}

GameObject* At(const std::vector<GoRef>& list, int i) {
  return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)].Get() : nullptr;
}

// Slot 0 of goList is the ruin and slot 1 the aim; the level art is a separate list, goList2.
GameObject* Ruin(HouseParts* h) { return h && h->monoGo ? At(h->monoGo->goList, 0) : nullptr; }
GameObject* Aim(HouseParts* h) { return h && h->monoGo ? At(h->monoGo->goList, 1) : nullptr; }

// The enemy city's banner on the house, "<key>_enemy" among its objects.
GameObject* Banner(HouseParts* h) {
  return h ? viewholders::Resolve(h->gameObject, std::string(HouseParts::KeyOf(h->tagHouse)) + "_enemy") : nullptr;
}

ActorHouseEnemyAI* Live(const engine::Ref<HouseParts>& house) { return ActorHouseEnemyAI::Of(house.Get()); }

// ---- "raid" state ------------------------------------------------------------------

void RaidState(nlohmann::ordered_json& j) {
  const DataGame* g = DataGame::inst.get();
  auto* state = ActorStateGame_AlphaPhysicsLayer::inst.Get();
  const bool attack = state && state->tagStateGame == TagStateGame::Attack;
  j["row"] = g ? g->curSelectMapEnemyLevelIndex : 0;
  j["gameState"] = attack ? "Attack" : "Main";
  nlohmann::ordered_json houses = nlohmann::ordered_json::array();
  for (auto& s : engine::SceneManager::Get().Scenes())
    s->ForEachObject([&](GameObject& o) {
      if (o.Destroyed()) return;
      auto* h = o.GetComponent<HouseParts>();
      ActorHouseEnemyAI* ai = ActorHouseEnemyAI::Of(h);
      if (!ai) return;
      GameObject* aim = Aim(h);
      // The share comes from the split, not from the mode's coins, so a looted house still reports
      // what it held.
      houses.push_back({{"key", HouseParts::KeyOf(h->tagHouse)},
                        {"level", ai->level},
                        {"share", ShareFor(h->tagHouse)},
                        {"ruined", ai->ruined},
                        {"armed", aim && aim->ActiveInHierarchy()}});
    });
  j["houses"] = std::move(houses);
  j["loot"] = g ? g->curWinGoldInCity : 0;
  j["cityGold"] = CityGold();
}

const bool registered = [] {
  raid_state::Add(RaidState);
  return true;
}();

}  // namespace

// ---- mode ------------------------------------------------------------------------------

ActorHouseEnemySet::ActorHouseEnemySet(HouseParts* owner) : GenericActor(owner) { Set(); }

void ActorHouseEnemySet::Set() {
  if (auto* b = actor->monoButton.Get()) {
    const engine::Entity e = actor->entity;
    b->SetAction([e](engine::Entity) { UtilsProcessor::EnableBehaviour(e, EnumAI::Tap); });
  }
}

// Needs the house's cAI, which MakeEnemyMode checks beforehand. A house with no layer gets its two
// states but no starter, so its level and coins stay 0.
ActorHouseEnemyAI::ActorHouseEnemyAI(HouseParts* owner) : GenericActor(owner) {
  orderLayerSprite = raid_fx::kFirstSmokeOrder;
  engine::Ref<HouseParts> house = owner;
  ComponentAI& c = *owner->cAI;
  UtilsProcessor::AddBehaviour(c, MakeBehaviour(EnumAI::Tap, [house](Entity, Entity, BehAction) { return OnTap(house); }));
  UtilsProcessor::AddBehaviour(c, MakeBehaviour(EnumAI::hit, [house](Entity, Entity, BehAction) { return OnHit(house); }));
  if (owner->layer) c.handleStarter = owner->layer->Run(AI_Starter(house));
  // A pause during the hit books its loot now; the sequence plays on without booking it again.
  onPause_ = ActorApp::SubscribeSettle([this] {
    if (struck) BookLoot();
  });
}

// The flag goes up before the sums, so whichever of the pause and the hit comes first adds the
// coins and the other returns at once. Both totals get the same amount, each clamped.
void ActorHouseEnemyAI::BookLoot() {
  if (lootBooked) return;
  lootBooked = true;
  if (DataSaveSlotMachine::inst)
    DataSaveSlotMachine::inst->valueTempGold = AddClamped(DataSaveSlotMachine::inst->valueTempGold, coins);
  if (DataGame::inst) DataGame::inst->curWinGoldInCity = AddClamped(DataGame::inst->curWinGoldInCity, coins);
}

void ActorHouseEnemyAI::MakeEnemyMode(HouseParts& house) {
  if (!house.cAI || !house.gameObject) return;
  auto* holder = house.gameObject->AddComponent<MonoHouseEnemy>();
  holder->set = std::make_unique<ActorHouseEnemySet>(&house);
  holder->ai = std::make_unique<ActorHouseEnemyAI>(&house);
}

ActorHouseEnemyAI* ActorHouseEnemyAI::Of(const HouseParts* house) {
  if (!house || !house->Alive()) return nullptr;
  auto* holder = house->gameObject->GetComponent<MonoHouseEnemy>();
  return holder ? holder->ai.get() : nullptr;
}

void MonoHouseEnemy::OnDestroy() {
  if (ai) ai->coinFlock.ReleaseAll();
}

void MonoRaidLook::OnEnable() {
  auto* state = ActorStateGame_AlphaPhysicsLayer::inst.Get();
  const bool raid = state && state->tagStateGame == TagStateGame::Attack;
  for (auto& c : gameObject->Children()) c->SetActive(raid);
}

// ---- level display ------------------------------------------------------------------

void ActorHouseEnemyAI::EnableLevelHouse(const std::vector<GoRef>& goList, int indexLevel, bool onOn) {
  if (indexLevel < 0) return;
  // With level 3 and onOn true the passes switch on 0 to 3 while the base is hidden again from 1
  // on, which leaves 1, 2 and 3. Level 7 gets 1 to 7 first, then the next step clears 5 down to 0
  // and leaves 6 and 7.
  for (int i = 0; i <= indexLevel; ++i) {
    if (i > 0)
      if (GameObject* base = At(goList, 0)) base->SetActive(false);
    if (GameObject* o = At(goList, i)) o->SetActive(onOn);
  }
  if (indexLevel >= 6)
    for (int i = 5; i >= 0; --i)
      if (GameObject* o = At(goList, i)) o->SetActive(false);
  // The fence keeps art 6 itself; only the objects listed in that art's own MonoGo are hidden.
  if (indexLevel >= 9 && actor->tagHouse == TagHouse::HouseFence)
    if (GameObject* six = At(goList, 6))
      if (auto* own = six->GetComponent<MonoGo>())
        for (auto& g : own->goList)
          if (GameObject* o = g.Get()) o->SetActive(false);
}

// ---- coin bands -------------------------------------------------------------------------

float ActorHouseEnemyAI::Share(int32_t coins, int32_t maxCoinInCity) {
  // A city with no gold (the roster's first row) has nothing to share out.
  if (maxCoinInCity <= 0) return 0;
  return static_cast<float>(coins) / static_cast<float>(maxCoinInCity);
}

CoinBand ActorHouseEnemyAI::Band(float share) {
  // Written as a negated test so that a NaN share also ends here, along with 0 and below.
  if (!(share > 0)) return {};
  // The rows rise, so the first upper end that is not passed decides. A share of 0.075 is above
  // 0.04 and 0.07 and takes the 0.2 row: 7 or 8 coins and 0.26 s of sound.
  for (const BandRow& r : kCoinBands)
    if (share <= r.upTo) return r.band;
  return {};
}

// ---- states -----------------------------------------------------------------------------

engine::Routine ActorHouseEnemyAI::AI_Starter(engine::Ref<HouseParts> house) {
  if (ActorHouseEnemyAI* ai = Live(house)) {
    HouseParts* h = house.Get();
    ai->level = LevelFor(h->tagHouse);
    if (h->monoGo) ai->EnableLevelHouse(h->monoGo->goList2, ai->level, true);
  }
  co_await NextFrame{};
  if (ActorHouseEnemyAI* ai = Live(house)) ai->coins = ShareFor(house->tagHouse);
  co_await WaitSeconds{1.0};
  if (!Live(house)) co_return;
  if (GameObject* aim = Aim(house.Get())) {
    aim->transform.localScale = {0, 0, 0};
    HelperBuffers::AddResize(aim, {1, 1, 1}, kAimTime, TypeTween::Linear);
    aim->SetActive(true);
  }
}

engine::Routine ActorHouseEnemyAI::OnTap(engine::Ref<HouseParts> house) {
  HouseParts* h = house.Get();
  if (!h) co_return;
  MonoMouseOnTriggerEnterButton* b = h->monoButton.Get();
  ActorMouseController* mouse = IDentity::actorMouseController.Get();
  if (mouse && mouse->offMouse) {
    // A shot is under way: the tap is ignored and the house stays armed. The
    // press turned the button off; it answers again when the cannon is ready.
    if (b && IDentity::listActorHouseEnemy.Contains(h)) b->interactable(true);
    co_return;
  }
  if (b) b->interactable(true);
  h->onDestroy = true;
  engine::Broadcast(SignalControlAttack{true, h->entity, false});
  co_await NextFrame{};
}

// Counted from the hit, with kLoot at 1.2: the ruin appears at 0.05 s, the loot number at 0.05 +
// 0.5 + 0.72 = 1.27 s, the booking 0.96 s later at 2.23 s, the fire at 2.59 s and the end mark at
// 2.89 s. Changing one wait shifts what follows it.
engine::Routine ActorHouseEnemyAI::OnHit(engine::Ref<HouseParts> house) {
  HouseParts* h = house.Get();
  // Answers only when the house is its own recorded target. The booking step clears entTarget, so
  // a further hit needs the house to be targeted anew.
  if (!h || !(h->entTarget == h->entity)) co_return;
  // Raised before the first wait, so a pause from here on books the loot at once.
  if (ActorHouseEnemyAI* ai = Live(house)) ai->struck = true;
  if (auto* b = h->monoButton.Get()) b->interactable(false);
  IDentity::listActorHouseEnemy.Remove(h);
  engine::Broadcast(SignalSoundPlay{NameClip::sound_explosionBuilding});
  raid_fx::RockHit(h->layer, h->gameObject->Position());
  co_await WaitSeconds{0.05};

  ActorHouseEnemyAI* ai = Live(house);
  if (!ai) co_return;
  h = house.Get();
  // The last index of the list with onOn false hides the whole of the level art, whatever level
  // was showing, before the ruin replaces it.
  if (h->monoGo) ai->EnableLevelHouse(h->monoGo->goList2, static_cast<int>(h->monoGo->goList2.size()) - 1, false);
  if (GameObject* ruin = Ruin(h)) ruin->SetActive(true);
  if (GameObject* banner = Banner(h)) banner->SetActive(false);
  ai->ruined = true;
  const CoinBand band = Band(Share(ai->coins, CityGold()));
  const int32_t count = band.Any() ? Rand::Set.Range(band.coinsFrom, band.coinsTo) : 0;
  ai->CreateExplosion(count, band.soundTime);
  co_await WaitSeconds{0.5};

  const float t = kLoot;
  co_await WaitSeconds{0.72};
  if (!(ai = Live(house))) co_return;
  h = house.Get();
  const Vec3 p = h->gameObject->Position();
  // Reads coins while they still hold the loot: a pause that booked them early leaves the field
  // alone, so the number shown is the same either way.
  ai->CreateAttackTextWin(ai->coins, {p.x, p.y + kTextFrom, 0}, {p.x, p.y + kTextTo, 0});
  co_await WaitSeconds{t * 0.8};

  if (!(ai = Live(house))) co_return;
  h = house.Get();
  // The loot joins whatever gold is still pending; nothing already won is written over.
  ai->BookLoot();
  ai->coins = 0;
  h->entTarget = {};
  co_await WaitSeconds{t * 0.3};

  if (!(h = house.Get())) co_return;
  if (GameObject* ruin = Ruin(h)) raid_fx::Create("AnimBurningBuilding", h->layer, ruin->Position());
  co_await WaitSeconds{0.3};

  // Reached only if the house outlived the waits above; an earlier exit leaves no end mark.
  Check::SetGlobalMark(TagMarks::onEndAttack, false);
  co_await NextFrame{};
}

// ---- effects -----------------------------------------------------------------------------

namespace {

// The coins follow the smoke 0.9 s later.
engine::Routine CoinsLater(engine::Ref<HouseParts> house, int32_t numCoins, float soundTime) {
  co_await WaitSeconds{0.9};
  if (HouseParts* h = house.Get(); h && h->layer) h->layer->Run(ActorHouseEnemyAI::CoWait1(house, numCoins, soundTime));
}

}  // namespace

void ActorHouseEnemyAI::CreateExplosion(int32_t numCoins, float soundTime) {
  // Each explosion starts its smoke from the top order again, since CreateSmoke lowers it puff by
  // puff.
  orderLayerSprite = raid_fx::kFirstSmokeOrder;
  engine::Layer* layer = actor->layer;
  if (!layer) return;
  engine::Ref<HouseParts> house = actor;
  layer->Run(CoWait0(house));
  layer->Run(CoinsLater(house, numCoins, soundTime));
}

engine::Routine ActorHouseEnemyAI::CoWait0(engine::Ref<HouseParts> house) {
  const float duration = Rand::Set.Range(0.8f, 1.2f);
  const float strength = Rand::Set.Range(20.5f, 25.2f);
  const int vibrato = Rand::Set.Range(10, 25);
  ActorMainCamera::Shake(duration, strength, vibrato, 90);
  co_await WaitSeconds{0.2};
  // The count is worked off in whole batches of 7, one batch a frame, so it rounds up: 35 gives 35
  // puffs in 5 frames, 36 gives 42 in 6, and 44 gives 49 in 7.
  int n = Rand::Set.Range(35, 45);
  while (n > 0) {
    ActorHouseEnemyAI* ai = Live(house);
    if (!ai) co_return;
    for (int k = 0; k < 7; ++k) ai->CreateSmoke();
    n -= 7;
    co_await NextFrame{};
  }
}

engine::Routine ActorHouseEnemyAI::CoWait1(engine::Ref<HouseParts> house, int32_t numCoins, float soundTime) {
  HouseParts* h = house.Get();
  if (!h) co_return;
  if (soundTime != 0)
    if (ActorSound* sound = ActorSound::inst.Get()) h->layer->Run(sound->SoundWin(soundTime, h->layer));
  // One coin a frame spreads the fountain out: 60 coins take 60 frames. The mode is looked up for
  // each coin because the flock that tracks it belongs to the mode.
  for (int32_t i = 0; i < numCoins; ++i) {
    ActorHouseEnemyAI* ai = Live(house);
    if (!ai) co_return;
    ai->CreateCoins();
    co_await NextFrame{};
  }
}

void ActorHouseEnemyAI::CreateSmoke() {
  GameObject* ruin = Ruin(actor);
  const Vec3 p = ruin ? ruin->Position() : actor->gameObject->Position();
  raid_fx::CreateSmoke(actor->layer, p, orderLayerSprite);
  // A later puff is drawn under the earlier ones, until raid_fx reaches the lowest order it
  // allows.
  orderLayerSprite -= 1;
}

void ActorHouseEnemyAI::CreateCoins() {
  GameObject* ruin = Ruin(actor);
  const Vec3 at = ruin ? ruin->Position() : actor->gameObject->Position();
  raid_fx::CoinFlight f;
  f.destination = kCoinsTo;
  // The house's layer serves twice: as the clock for the pauses between hops and as the fallback
  // home when there is no root layer.
  raid_fx::CreateCoin(actor->layer, actor->layer, at, f, coinFlock);
}

void ActorHouseEnemyAI::CreateAttackTextWin(int32_t valueWin, Vec3 posStartText, Vec3 posEndText) {
  if (engine::Layer* layer = actor->layer) layer->Run(raid_fx::AttackTextWin(layer, valueWin, posStartText, posEndText));
}
