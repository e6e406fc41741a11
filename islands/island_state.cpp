// The "island" section of the headless state dump: where the city is, what
// each house would cost next, and what the player can touch now.
#include <nlohmann/json.hpp>

#include "app/actor_state_game.h"
#include "app/identity.h"
#include "app/save_records.h"
#include "engine/engine.h"
#include "engine/physics_layers.h"
#include "islands/house.h"
#include "islands/house_build.h"
#include "islands/island_controller.h"
#include "islands/map.h"
#include "islands/save_islands.h"
#include "islands/save_records_world.h"

namespace {

// Reads the live records without changing them. A missing record shows as 0, so a 0 here can mean
// either the value or no save yet.
nlohmann::ordered_json IslandState() {
  nlohmann::ordered_json j;
  const int island = DataSaveIslands::inst ? DataSaveIslands::inst->CurIslands() : 0;
  j["island"] = island;
  j["tripStep"] = DataSaveIslands::inst ? DataSaveIslands::inst->stepToNewIsland : 0;
  j["cityLevel"] = DataSaveGame::inst ? DataSaveGame::inst->numCityLevel : 0;
  j["heroStage"] = DataSaveGame::inst ? DataSaveGame::inst->curArtIndexHero : 0;
  j["tutorialStep"] = DataSaveGame::inst ? DataSaveGame::inst->tooltipStep : 0;
  j["inputLayer"] = engine::PhysicsLayers::LayerToName(LiveInputLayer::curLayerPhysics);
  // Made an array from the start, so a city without houses is dumped as an empty list and not as
  // null.
  nlohmann::ordered_json houses = nlohmann::ordered_json::array();
  if (DataGame::inst) {
    auto w = DataGame::inst->dictWorld.find(TagWorld::World0);
    if (w != DataGame::inst->dictWorld.end())
      for (const auto& [kind, house] : w->second) {
        // Empty slots are left out, so entries must be found by their kind and not by their
        // position.
        if (!house) continue;
        nlohmann::ordered_json h;
        h["key"] = ActorHouse::KeyOf(kind);
        h["kind"] = kind;
        h["level"] = house->level;
        const HouseOffer o = HouseOffer::For(kind, house->level, island, 0, 0);
        // At the top level both prices are null, which keeps "nothing left to buy" apart from a
        // price of 0.
        h["priceGold"] = o.topLevel ? nlohmann::ordered_json() : nlohmann::ordered_json(o.price);
        h["priceCrystal"] = o.topLevel ? nlohmann::ordered_json() : nlohmann::ordered_json(o.priceCrystal);
        h["ruin"] = house->onDestroyed;
        houses.push_back(std::move(h));
      }
  }
  j["houses"] = std::move(houses);
  nlohmann::ordered_json panel;
  // The open panel is held weakly and counts only while its view exists. The final panel is
  // considered only when there is no such panel; with neither, the value stays null.
  if (auto p = ActorHouseAI::openPanel.lock(); p && p->panel)
    panel = {{"kind", p->kind}, {"level", p->level}, {"priceGold", p->price}, {"priceCrystal", p->priceCrystal}};
  else if (ActorHouseAI::openFinalPanel)
    panel = {{"kind", ActorHouseAI::openFinalKind}, {"final", true}};
  j["buildPanel"] = std::move(panel);
  j["tablet"] = static_cast<bool>(ActorControllerIslands::tablet);
  ActorMap_type_mapBack* back = IDentity::actorMap_type_mapBack.Get();
  j["mapBackgroundY"] = back ? nlohmann::ordered_json(back->gameObject->Position().y) : nlohmann::ordered_json();
  return j;
}

// The comma expression calls Register while the program's static objects are initialised and then
// yields true, so no other code has to call it.
const bool registered = (engine::StateDump::Register("island", IslandState), true);

}  // namespace
