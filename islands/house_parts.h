#pragma once
// What a house shows the modes attached to it: its tags, its scene parts and
// its record. The raid's boat and enemy modes work on this alone; the house's
// own behaviour (home mode, the mode choice) stays in islands/house.h.
#include "engine/object.h"
#include "framework/behaviour.h"
#include "framework/view_holders.h"
#include "islands/house_tables.h"

class MonoMouseOnTriggerEnterButton;

class HouseParts : public engine::Actor {
 public:
  int tagWorld = TagWorld::World0;
  int tagHouse = TagHouse::HouseWorking;
  ComponentAI* cAI = nullptr;
  engine::Ref<MonoGo> monoGo;
  engine::Ref<MonoTxt> monoTxt;
  engine::Ref<MonoMouseOnTriggerEnterButton> monoButton;
  engine::RoutineHandle rotineHandle;
  bool onDestroy = false;
  engine::Entity entTarget;

  // This house's record, looked up anew at every call (a read of
  // "SaveWorld00" replaces the records); null when the city has none.
  SetHouse* Record() const;
  // The scene object name of each kind ("working", "boat", ...).
  static const char* KeyOf(int kind);
};
