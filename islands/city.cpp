#include "islands/city.h"

#include <nlohmann/json.hpp>

#include "app/actor_state_game.h"
#include "app/save_records.h"
#include "app/signals.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "framework/buttons.h"
#include "framework/marks.h"
#include "islands/enemy_roster.h"
#include "islands/house.h"
#include "islands/save_enemy.h"
#include "islands/save_records_world.h"
#include "online/online_records.h"
#include "online/pictures.h"
#include "slots/slot_records.h"

TARVELLE_REGISTER_COMPONENT(ActorCity);

using engine::GameObject;

void ActorCity::Configure(const nlohmann::json& j) {
  if (j.contains("tags")) tags = j["tags"].get<std::vector<int>>();
  indexCity = j.value("indexCity", indexCity);
}

void ActorCity::Setup() {
  inst = this;
  for (int t : tags) Tags::Add(entity, t);
  auto& w = engine::World::Get();
  cAI = w.Has<ComponentAI>(entity) ? &w.GetComp<ComponentAI>(entity) : &w.Add<ComponentAI>(entity);
  monoGo = gameObject->GetComponentInChildren<MonoGo>(true);
  monoTxt = gameObject->GetComponentInChildren<MonoTxt>(true);
}

void ActorCity::HandleEnable() {
  // Every view holder of the scene has resolved its lists by now.
  if (!setting) setting = std::make_unique<ActorCitySetting>(this);
}

ActorCitySetting::ActorCitySetting(ActorCity* owner) : GenericActor(owner) { Set(); }

void ActorCitySetting::Set() {
  MonoGo* go = actor->monoGo.Get();
  MonoTxt* txt = actor->monoTxt.Get();
  const auto& roster = ConstMap::enemies();
  const int i = actor->indexCity;
  if (i < 0 || i >= static_cast<int>(roster.size())) {
    engine::Log().error("city {} is not a row of the roster", i);
    return;
  }
  auto goAt = [go](size_t k) -> GameObject* { return go && k < go->goList.size() ? go->goList[k].Get() : nullptr; };
  auto txtAt = [txt](size_t k) -> engine::TextMesh* {
    return txt && k < txt->numParam.size() ? txt->numParam[k].Get() : nullptr;
  };
  MonoMouseOnTriggerEnterButton* button = nullptr;
  if (GameObject* b = goAt(2)) button = b->GetComponent<MonoMouseOnTriggerEnterButton>();
  if (button) {
    engine::Ref<ActorCity> self = actor;
    button->SetAction([self](engine::Entity) {
      if (ActorCity* c = self.Get()) c->setting->StartRaid();
    });
  }
  if (auto* t = txtAt(0)) t->text = std::to_string(roster[static_cast<size_t>(i)].level);
  // The owner: one opponent read from the database; without one (offline, or
  // before the read) the city shows the scene's picture and a placeholder name, and
  // can still be raided.
  auto users = StaticFirebase::listRandomUsersEnemy.load();
  if (users && i < static_cast<int>(users->size())) {
    const User& u = (*users)[static_cast<size_t>(i)];
    if (u.icon != StaticFirebase::iconEmpty)
      if (GameObject* pic = goAt(3)) HelperFierbase::StringToImage128x128(pic->GetComponent<UiImage>(), u.icon);
    if (auto* t = txtAt(1)) t->text = u.name;
  } else if (auto* t = txtAt(1)) {
    t->text = kNoOwner;
  }
  const int cityLevel = DataSaveGame::inst ? DataSaveGame::inst->numCityLevel : 0;
  const bool locked = cityLevel < roster[static_cast<size_t>(i)].level;
  if (GameObject* lock = goAt(1)) lock->SetActive(locked);
  if (button) button->interactable(!locked);
}

std::vector<int32_t> ActorCitySetting::SplitGold(int32_t maxCoinInCity, int houseKeys, RandomGenerator& rng,
                                                 int32_t& rest) {
  int32_t P = maxCoinInCity;
  std::vector<int32_t> shares{0};
  int32_t a = RoundHalfEven(P * 0.5);
  P -= a;
  shares.push_back(a);
  int32_t b = RoundHalfEven(P * 0.5);
  P -= b;
  shares.push_back(b);
  for (int i = 1;;) {
    i += 1;
    if (i >= houseKeys - 2) break;
    const float r = rng.Value();
    int32_t c = RoundHalfEven(static_cast<double>(r) * 0.1 * P);
    P -= c;
    shares.push_back(c);
  }
  shares.push_back(P);
  rest = P;
  // Every order equally likely: any house may hold any share, the rest included.
  HelperList::Shuffle(shares, rng);
  return shares;
}

void ActorCitySetting::StartRaid() {
  // The raid's houses come with a later build; until then the city stays on
  // the map instead of opening an island with nothing to shoot.
  if (!ActorHouse::makeEnemyMode || !ActorHouse::makeBoatMode) {
    static bool logged = false;
    if (!logged) engine::Log().warn("raids are not in this build yet; city {} stays on the map", actor->indexCity);
    logged = true;
    if (MonoGo* go = actor->monoGo.Get(); go && go->goList.size() > 2)
      if (GameObject* b = go->goList[2].Get())
        if (auto* button = b->GetComponent<MonoMouseOnTriggerEnterButton>()) button->interactable(true);
    return;
  }
  DataGame& g = *DataGame::inst;
  const int i = actor->indexCity;
  g.curSelectMapEnemyLevelIndex = i;
  if (auto* s = ActorStateGame_AlphaPhysicsLayer::inst.Get()) s->tagStateGame = TagStateGame::Attack;
  // Gold still pending is booked, not dropped: the raid's loot comes on top of it.
  if (DataSaveSlotMachine::inst && DataSaveGame::inst) BookPendingGold();
  const auto& saved = DataSaveEnemy00::inst ? DataSaveEnemy00::inst->enemies : ConstMap::enemies();
  const int32_t M = i >= 0 && i < static_cast<int>(saved.size()) ? saved[static_cast<size_t>(i)].maxCoinInCity : 0;
  // The shares go to the six houses that are not the boat, whatever the last
  // split left in the map, so no share is ever without a house.
  static constexpr int kEnemyKinds[] = {TagHouse::HouseWorking, TagHouse::HouseBarracks, TagHouse::HouseFence,
                                        TagHouse::HouseTown,    TagHouse::HouseStorage,  TagHouse::HouseTownHall};
  int32_t rest = 0;
  std::vector<int32_t> shares = SplitGold(M, static_cast<int>(std::size(kEnemyKinds)), Rand::Set, rest);
  g.PackGoldInEnemyCity(rest);
  std::map<int, int32_t> split;
  for (size_t k = 0; k < std::size(kEnemyKinds); ++k) split[kEnemyKinds[k]] = k < shares.size() ? shares[k] : 0;
  g.dictEnemyHousesGold = std::move(split);
  engine::Broadcast(AddNewLayer{"LayerGame", false});
}
