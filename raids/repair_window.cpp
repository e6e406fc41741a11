/*
 * Shows the recorded attacks on the home island and sells their repair for gold or crystals. Setup
 * finds the buttons and creates two behaviours: one dims the screen and prices the repair, the
 * other fills the attacker rows once the window has the input and attacks exist. A press runs
 * through Choose, which tests the balance and locks the window, then SlideOut, then Finish, which
 * pays, clears the attack records and destroys the window. The prices are set once in Arm and
 * shared by the later steps, and onButton lets a single choice through.
 */
#include "raids/repair_window.h"

#include <fmt/format.h>

#include "app/actor_state_game.h"
#include "app/analytics.h"
#include "app/identity.h"
#include "app/panels.h"
#include "app/save_records.h"
#include "app/signals.h"
#include "app/sound.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "framework/buttons.h"
#include "framework/moves.h"
#include "framework/random.h"
#include "framework/segments.h"
#include "islands/house_tables.h"
#include "islands/save_records_world.h"
#include "online/online_records.h"
#include "online/pictures.h"
#include "online/save_attackers.h"
#include "raids/defence_rules.h"
#include "raids/save_shield.h"
#include "slots/slot_records.h"

TARVELLE_REGISTER_COMPONENT(ActorUIDefense1);

using engine::Entity;
using engine::GameObject;
using engine::NextFrame;
using engine::Vec3;
using engine::WaitSeconds;
using engine::WaitUntil;

namespace {

using Self = engine::Ref<ActorUIDefense1>;

// An entity without an object gives the origin, so a slide can still be set up from there.
Vec3 PositionOf(Entity e) {
  GameObject* o = engine::ObjectOf(e);
  return o ? o->Position() : Vec3{};
}

bool AttacksRecorded() { return DataSaveShield::inst && !DataSaveShield::inst->defenses.empty(); }

// What the gold button may spend now: the booked gold with what is still
// pending (a payment not booked yet counts against it).
// Without the pending amount nothing could be paid: nothing is in hand then.
int64_t GoldInHand() {
  if (!DataSaveGame::inst || !DataSaveSlotMachine::inst) return 0;
  // Widened before the sum so that two large amounts cannot overflow 32 bits. With 500 booked and
  // -200 pending, 300 is in hand.
  return static_cast<int64_t>(DataSaveGame::inst->valueGold) + DataSaveSlotMachine::inst->valueTempGold;
}

// After a paid repair: no attack, no attacker and no ruin is left.
void ResetAfterRepair() {
  // A new empty list is stored instead of clearing the old one, so a reader that still holds the
  // old pointer keeps a whole list.
  SaveAttackers_static::listAttackers.store(std::make_shared<const SaveAttackers_static::Users>());
  SaveAttackers_static::listAlreadyAttacked = std::vector<listAttackersParams>{};
  // Only the houses of World0 are restored; other worlds keep their flags.
  if (DataGame::inst)
    if (auto w = DataGame::inst->dictWorld.find(TagWorld::World0); w != DataGame::inst->dictWorld.end())
      for (auto& [kind, house] : w->second)
        if (house) house->onDestroyed = false;
  // Empties what AttacksRecorded tests. It also lets new raids be planned at a pause, since
  // planning is skipped while any are pending.
  if (DataSaveShield::inst) DataSaveShield::inst->defenses = {};
}

void SetButtonText(MonoTriggerUI_TapToImage* b, const std::string& text) {
  if (b)
    if (engine::TextMesh* t = b->textButton.Get()) t->text = text;
}

// The shadow's entity is kept because SlideOut fades it and Finish destroys it. Without a shadow
// the window is still armed.
engine::Routine Starter(Self self) {
  ActorUIDefense1* a = self.Get();
  if (!a) co_return;
  if (GameObject* shadow = db::CreateShadow(a->layer)) {
    a->eShadow = engine::EntityOf(shadow);
    if (auto* sr = shadow->GetComponentInChildren<engine::Sprite>(true)) {
      engine::Color full = sr->color;
      sr->color.a = 0;
      HelperBuffers::AddChangeColor(sr, full, ActorUIDefense1::kShadowInTime, TypeTween::InCubic);
    }
  }
  a->Arm();
  co_await NextFrame{};
}

// Holds the row behaviour back until the window has the input layer and the game is in Main, then
// until attacks are recorded. The first conditions are not tested again during the second wait.
engine::Routine RowsTrigger(Entity e, EnumAI name) {
  co_await NextFrame{};
  {
    WaitUntil until{[] {
      return LiveInputLayer::curLayerPhysicsString == ActorUIDefense1::kOwnLayer &&
             ActorStateGame_AlphaPhysicsLayer::inst &&
             ActorStateGame_AlphaPhysicsLayer::inst->tagStateGame == TagStateGame::Main;
    }};
    co_await until;
  }
  {
    WaitUntil until{AttacksRecorded};
    co_await until;
  }
  UtilsProcessor::EnableBehaviour(e, name);
}

engine::Routine Rows(Self self) {
  if (ActorUIDefense1* a = self.Get()) a->FillRows();
  co_await NextFrame{};
}

// Takes nothing from the window, because the window has been destroyed by the time it runs.
engine::Routine LayerBackLater() {
  co_await WaitSeconds{ActorUIDefense1::kLayerBackDelay};
  engine::Broadcast(SignalOnNewPhysicsLayer{"LayerGame"});
}

}  // namespace

// The owner's cAI must exist already, which is why Setup calls the parent's Setup before making
// this object. The behaviours hold a Ref to the window, not the raw pointer, and find null once it
// has gone.
ActorUIDefense1AI::ActorUIDefense1AI(ActorUIDefense1* owner) : GenericActor(owner) {
  ComponentAI& c = *owner->cAI;
  Self self = owner;
  UtilsProcessor::AddBehaviour(c, MakeBehaviour(EnumAI::Starter, [self](Entity, Entity, BehAction) { return Starter(self); }));
  UtilsProcessor::AddBehaviour(
      c, MakeBehaviour(
             EnumAI::idle, [self](Entity, Entity, BehAction) { return Rows(self); },
             [](Entity e, EnumAI name) { return RowsTrigger(e, name); }));
}

// A key that is absent keeps the name already held. The names are read in Setup, so this has to
// come first.
void ActorUIDefense1::Configure(const nlohmann::json& j) {
  names_[0] = j.value("buttonBuyGold", names_[0]);
  names_[1] = j.value("buttonBuyCrystal", names_[1]);
  names_[2] = j.value("buttonCancel", names_[2]);
}

void ActorUIDefense1::Setup() {
  ParentActorAI::Setup();
  single = this;
  IDentity::actorUIDefense1 = this;
  monoGo = gameObject->GetComponent<MonoGo>();
  // An empty name, an unresolved object or an object without the component all give null.
  auto button = [this](const std::string& name) -> MonoTriggerUI_TapToImage* {
    GameObject* o = name.empty() ? nullptr : viewholders::Resolve(gameObject, name);
    return o ? o->GetComponent<MonoTriggerUI_TapToImage>() : nullptr;
  };
  buttonBuyGold = button(names_[0]);
  buttonBuyCrystal = button(names_[1]);
  buttonCancel = button(names_[2]);
  // A missing button is logged but does not stop the window: each later use tests its button, so
  // the others still work.
  if (!buttonBuyGold || !buttonBuyCrystal || !buttonCancel)
    engine::Log().error("repair window '{}' misses a button", gameObject->name);
  ai_ = std::make_unique<ActorUIDefense1AI>(this);
}

void ActorUIDefense1::HandleEnable() {
  // The rows wait for this layer, so without the signal they would stay unfilled.
  engine::Broadcast(SignalOnNewPhysicsLayer{kOwnLayer});
  SlideIn();
}

// The shared entry is cleared only if it is empty or names this window, so one that a newer window
// has put there survives.
void ActorUIDefense1::OnDestroy() {
  // The ruins open a new window once this one is gone.
  if (ActorUIDefense1* held = IDentity::actorUIDefense1.Get(); !held || held == this) IDentity::actorUIDefense1 = nullptr;
  ParentActorAI::OnDestroy();
}

// Fixes both prices for the life of the window and gives the buttons their texts and actions. With
// no shield record, the prices come from an empty list. The crystal price is derived from the gold
// price, so the order of the two lines matters.
void ActorUIDefense1::Arm() {
  const std::vector<SetDefense> none;
  const std::vector<SetDefense>& attacks = DataSaveShield::inst ? DataSaveShield::inst->defenses : none;
  priceRecoveryGold = DefenceRules::RepairPriceGold(attacks);
  priceRecoveryCrystal = DefenceRules::RepairPriceCrystal(priceRecoveryGold);
  // Only booked gold decides how the button starts; Choose also counts pending gold. At a price of
  // 300, with 400 booked and -200 pending, the button is lit but the press is refused.
  const int32_t gold = DataSaveGame::inst ? DataSaveGame::inst->valueGold : 0;
  Self self = this;
  // Makes an action that carries its choice by value and does nothing if the window has gone.
  auto choose = [self](Choice c) {
    return [self, c] {
      if (ActorUIDefense1* a = self.Get()) a->Choose(c);
    };
  };
  // Cancel needs no balance, so it is enabled at once.
  if (auto* b = buttonCancel.Get()) b->SetAction(true, choose(Choice::Cancel));
  if (auto* b = buttonBuyGold.Get()) {
    SetButtonText(b, fmt::format("{} <sprite=\"coin\" index=0>", priceRecoveryGold));
    b->SetAction(StaticGameMethod::CanBuy(priceRecoveryGold, gold), choose(Choice::Gold));
  }
  if (auto* b = buttonBuyCrystal.Get()) {
    SetButtonText(b, fmt::format("{} <sprite=\"crystal1\" index=0>", priceRecoveryCrystal));
    b->SetAction(StaticGameMethod::CanBuy(priceRecoveryCrystal, SaveNewC_static::crystal), choose(Choice::Crystal));
  }
}

void ActorUIDefense1::Choose(Choice choice) {
  // Later taps during the slide end here, so Finish cannot be started twice.
  if (onButton) return;
  // The balance is tested again at the press: it may have dropped since the window opened.
  if (choice == Choice::Gold && GoldInHand() < priceRecoveryGold) {
    // A refused press turns off only its own button. onButton is still false, so the other payment
    // and Cancel can be used.
    if (auto* b = buttonBuyGold.Get()) b->SetAction(false, {});
    engine::Log().info("repair: gold no longer enough for {}", priceRecoveryGold);
    return;
  }
  if (choice == Choice::Crystal && !StaticGameMethod::CanBuy(priceRecoveryCrystal, SaveNewC_static::crystal)) {
    if (auto* b = buttonBuyCrystal.Get()) b->SetAction(false, {});
    engine::Log().info("repair: crystals no longer enough for {}", priceRecoveryCrystal);
    return;
  }
  // Set only after the balance tests, or a refused press would lock the whole window.
  onButton = true;
  // One tap, one outcome: the other buttons are off before anything is paid.
  for (auto* b : {buttonBuyGold.Get(), buttonBuyCrystal.Get(), buttonCancel.Get()})
    if (b) b->InteractableOff();
  Self self = this;
  // Nothing is paid until the slide ends. If the window is destroyed before that, the Ref is null
  // and neither the payment nor the reset happens.
  SlideOut([self, choice] {
    if (ActorUIDefense1* a = self.Get()) a->Finish(choice);
  });
}

// Runs at the end of the slide. Both payments take the price and then clear the attacks, while
// Cancel leaves the records as they are; all three then remove the window.
void ActorUIDefense1::Finish(Choice choice) {
  switch (choice) {
    case Choice::Cancel:
      // The ruins stay and so do the attacks: the window may be opened again.
      if (DataSaveShield::inst) DataSaveShield::inst->markWasAttackOnlyRook = false;
      break;
    case Choice::Gold:
      // Paid through the pending gold, which the island's counter books; the
      // press made sure it covers the price, so the booking never stops at 0.
      if (DataSaveSlotMachine::inst) StaticGameMethod::Buy(priceRecoveryGold, DataSaveSlotMachine::inst->valueTempGold);
      ResetAfterRepair();
      break;
    case Choice::Crystal:
      StaticGameMethod::Buy(priceRecoveryCrystal, SaveNewC_static::crystal);
      StaticMetricaEvent::SendMetricaEvent_custom_crystal_bought_something();
      ResetAfterRepair();
      break;
  }
  // The layer is copied to a local first, because members must not be read after this object is
  // destroyed and the routine below still needs it.
  engine::Layer* l = layer;
  auto& sm = engine::SceneManager::Get();
  if (GameObject* d = engine::ObjectOf(eShadow)) sm.Destroy(d);
  sm.Destroy(gameObject);
  // The input goes back to the game layer only after the delay, so taps do not reach the island
  // the moment the window goes.
  if (l) l->Run(LayerBackLater());
}

// Row i shows attack i. With 5 rows and 2 attacks, rows 0 and 1 are filled and 2 to 4 are hidden;
// attacks beyond the last row are not listed.
void ActorUIDefense1::FillRows() {
  MonoGo* go = monoGo.Get();
  if (!go) return;
  const size_t n = DataSaveShield::inst ? DataSaveShield::inst->defenses.size() : 0;
  for (size_t i = 0; i < go->goList2.size(); ++i) {
    GameObject* row = go->goList2[i].Get();
    if (!row) continue;
    if (i >= n) {
      row->SetActive(false);
      continue;
    }
    row->SetActive(true);
    auto* parts = row->GetComponent<MonoGo>();
    if (!parts) continue;
    const DefenceRules::AttackerRow r = DefenceRules::Row(i);
    // A row with fewer parts gives null for the absent ones, and each use below skips them.
    auto part = [parts](size_t k) { return k < parts->goList.size() ? parts->goList[k].Get() : nullptr; };
    if (GameObject* pic = part(0)) {
      auto* image = pic->GetComponent<UiImage>();
      if (r.icon == StaticFirebase::iconEmpty) {
        // No picture: the frame's own empty portrait shows.
        if (image) image->sprite = nullptr;
        if (auto* s = pic->GetComponent<engine::Sprite>()) s->picture = nullptr;
      } else if (image) {
        // A UiImage is preferred for the portrait; the Sprite is used only when there is none.
        HelperFierbase::StringToImage128x128(*image, r.icon);
      } else if (auto* s = pic->GetComponent<engine::Sprite>()) {
        HelperFierbase::StringToImage128x128(*s, r.icon);
      }
    }
    if (GameObject* o = part(1))
      if (auto* t = o->GetComponent<engine::TextMesh>()) {
        t->richText = false;  // a player's name, never markup
        t->text = r.name;
      }
    if (GameObject* o = part(2))
      if (auto* t = o->GetComponent<engine::TextMesh>())
        t->text = fmt::format("{} <sprite=\"characterlevelcoin 1\" index=0>", r.taken);
    for (size_t k : {size_t{3}, size_t{4}})
      if (GameObject* o = part(k)) o->SetActive(false);
  }
}

void ActorUIDefense1::SlideIn() { ActorUIBase::SlideDown(entity, {}); }

// Fades the shadow and moves the window away together; next runs when the move ends, whether or
// not a shadow exists.
void ActorUIDefense1::SlideOut(std::function<void()> next) {
  if (GameObject* shadow = engine::ObjectOf(eShadow))
    if (auto* sr = shadow->GetComponentInChildren<engine::Sprite>(true)) {
      // The fade starts from the current colour, so closing during the fade-in does not jump to
      // full strength first.
      engine::Color to = sr->color;
      to.a = 0;
      HelperBuffers::AddChangeColor(sr, to, kShadowOutTime, TypeTween::InCubic);
    }
  const Entity e = entity;
  // A finished move calls back every frame until it is removed: once only.
  auto done = std::make_shared<bool>(false);
  // Two points make a straight path, from wherever the window is now to kGone, so a slide-in that
  // is cut short continues without a jump.
  U::SetMoveBezierLine(e, {PositionOf(e), kGone}, ConstHouse::speedMovePanelBuild, false, TypeTween::InCubic,
                       [e, done, next = std::move(next)] {
                         // The flag is shared so that every copy of this callback sees the same
                         // value; a bool captured by value would be separate in each copy.
                         if (*done) return;
                         *done = true;
                         auto& w = engine::World::Get();
                         if (w.IsAlive(e) && w.Has<ComponentMoveBezierLine>(e)) w.Remove<ComponentMoveBezierLine>(e);
                         if (next) next();
                       });
}
