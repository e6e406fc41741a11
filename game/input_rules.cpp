// The touch controller's rules: which taps and swipes the tutorial lets
// through, and where a swipe leads between the island and the two machines.
#include "app/actor_app.h"
#include "app/actor_state_game.h"
#include "app/const_tooltips.h"
#include "app/identity.h"
#include "app/save_records.h"
#include "app/sound.h"
#include "engine/log.h"
#include "engine/physics_layers.h"
#include "engine/scene.h"
#include "framework/input.h"
#include "islands/house_tables.h"
#include "islands/save_islands.h"
#include "slots/slot_records.h"

namespace {

int LayerNo(const char* name) { return engine::PhysicsLayers::NameToLayer(name); }

// Without a progress record (tools, test scenes) there is no tutorial to filter by.
int TooltipStep() {
  return DataSaveGame::inst ? DataSaveGame::inst->tooltipStep : ConstTooltips::stepFullEndEndTolltips;
}

// The app's single instance is asked first, then a search for an active one. With no app the name
// is empty, which matches none of the scenes the swipe rules list.
std::string AppScene() {
  ActorApp* app = ActorApp::single.Get();
  if (!app) app = engine::SceneManager::Get().FindFirstActive<ActorApp>();
  return app ? app->curScene : std::string();
}

// The third island announces its own scene name; its buttons sit on the island layer.
void Press(ActorMouseController& c) {
  const auto& islands = ConstHouse::dictIsland();
  if (c.Scene() == "Location03_Inferno" && c.curLayerPhysics == LayerNo("Location03_Inferno") &&
      DataSaveIslands::inst && DataSaveIslands::inst->CurIslands() == 2 && islands.count(2) &&
      islands.at(2) == "Location03_Inferno") {
    // Number and name are rewritten together so that both speak of the same layer. TapAllowed has
    // no case for the third island's own layer, so only as LayerGame can its buttons take taps at
    // step 4.
    c.curLayerPhysics = LayerNo("LayerGame");
    c.curLayerPhysicsString = "LayerGame";
    engine::Log().info("   !!!!!!!!!!!!!!!!!!!! переход !!!!!!!!!!!!!!!!!!!!! curLayerPhysics {} || NameToLayer {} ",
                       c.curLayerPhysics, c.curLayerPhysicsString);
  }
}

bool TapAllowed(const ActorMouseController& c) {
  int step = TooltipStep();
  // Tested ahead of the tutorial's object, so at steps 17 and 18 even that object takes no tap.
  if (step == 17 || step == 18) return false;
  // The tutorial's one tappable object.
  if (IDentity::actorTooltip.Held() && !c._boundsActorTooltip.IsZero() &&
      c._boundsActorTooltip.Contains(c.gameObject->Position()))
    return true;
  int l = c.curLayerPhysics;
  if (l == LayerNo("LayerTooltip") || l == LayerNo("LayerSlotsMachine") || l == LayerNo("LayerSlotMachineGold") ||
      l == LayerNo("LayerMap"))
    return step != 8;
  // On the remaining layers taps open up after step 12, except for the island at step 4 and
  // UI_Bilding at each step that gets here. At step 10 a tap on LayerGame is refused, while one on
  // UI_Bilding passes.
  return step > 12 || (l == LayerNo("LayerGame") && step == 4) || l == LayerNo("UI_Bilding");
}

bool SwipeAllowed(const ActorMouseController& c) {
  int step = TooltipStep();
  int l = c.curLayerPhysics;
  if (l == LayerNo("UI_Bilding") || l == LayerNo("UI_Shop") || l == LayerNo("UI_Shop2") || l == LayerNo("MoveToNewIsland"))
    return false;
  if (step == ConstTooltips::stepEndTolltipsStart && l == LayerNo("LayerTooltip")) return false;
  std::string scene = c.Scene();
  if (scene != "LayerGame" && scene != "LayerSlotsMachine" && scene != "LayerSlotMachineGold") return false;
  if (auto* st = ActorStateGame_AlphaPhysicsLayer::inst.Get(); st && st->tagStateGame == TagStateGame::Attack)
    return false;
  // Before stepEndTolltipsStart only the listed steps take swipes. Step 19 does too while the gold
  // machine's record exists and its rotation count is exactly 0; without the record the swipe is
  // refused.
  if (step < ConstTooltips::stepEndTolltipsStart) {
    bool listed = step == 2 || step == 5 || step == 8 || step == 17 || step == 18;
    bool goldSpent = step == 19 && DataSaveMachineGold::inst && DataSaveMachineGold::inst->rotationCount() == 0;
    if (!listed && !goldSpent) return false;
  }
  return true;
}

// The sound comes ahead of the step checks, so a permitted swipe that leads nowhere is still
// heard, such as up at step 18 or sideways at step 5.
void Swipe(ActorMouseController& c, TypeSwipe dir) {
  engine::Broadcast(SignalSoundPlay{NameClip::sound_swipe});
  int step = TooltipStep();
  std::string scene = c.Scene();
  if (dir == TypeSwipe::up || dir == TypeSwipe::down) {
    if (step == 18 || step == 20) return;
    if (scene == "LayerGame") {
      engine::Broadcast(AddNewLayer{"LayerSlotsMachine", false});
    } else if (scene == "LayerSlotsMachine" || scene == "LayerSlotMachineGold") {
      // Without an island record the way back is to island 0, and an island missing from the table
      // leads to LayerGame.
      int island = DataSaveIslands::inst ? DataSaveIslands::inst->CurIslands() : 0;
      engine::Log().info(" =========================================== мейн  {}  ", island);
      const auto& islands = ConstHouse::dictIsland();
      auto it = islands.find(island);
      engine::Broadcast(AddNewLayer{it != islands.end() ? it->second : "LayerGame", false});
    }
    return;
  }
  // Sideways moves work at steps 17 and 18 and from 21 on. The direction is not looked at again:
  // the island leads to the slots, the slots to gold and gold back to the slots, so only a
  // vertical swipe returns to the island.
  if (step < 17 || step == 19 || step == 20) return;
  if (scene == "LayerGame") engine::Broadcast(AddNewLayer{"LayerSlotsMachine", false});
  else if (scene == "LayerSlotsMachine") engine::Broadcast(AddNewLayer{"LayerSlotMachineGold", true});
  else if (scene == "LayerSlotMachineGold") engine::Broadcast(AddNewLayer{"LayerSlotsMachine", false});
}

// Handed down as the program starts, before any controller is up.
const bool installed = [] {
  InputRules::tapAllowed = &TapAllowed;
  InputRules::swipeAllowed = &SwipeAllowed;
  InputRules::swipe = &Swipe;
  InputRules::press = &Press;
  InputRules::scene = &AppScene;
  return true;
}();

}  // namespace
