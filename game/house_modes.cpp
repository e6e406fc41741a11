// A house enabled during a raid becomes an enemy house: the islands' house
// actor is handed the raid's mode here, since neither knows the other.
// The boat's mode is handed over at game start (game_start.cpp).
#include "islands/house.h"
#include "raids/house_enemy.h"

namespace {

const bool installed = (ActorHouse::makeEnemyMode = &ActorHouseEnemyAI::MakeEnemyMode, true);

}  // namespace
