/*
 * Runs a screen where the player flips through pets, picks or buys one, sees the hero's look for
 * the city level and leaves by a back button. Each actor gathers its scene parts in Setup and
 * registers its behaviours there; a button's trigger keeps its tap areas armed, a tap goes through
 * one shared gate, and a coroutine body does the work. The bodies share
 * Core::CurrentLayerApp::DataUI, which flipping and buying must set back to free at their end.
 * Coroutines hold an engine::Ref to the actor and look it up again after a wait, because the
 * screen may close meanwhile.
 */
#include "islands/pet_screen.h"

#include <algorithm>
#include <memory>

#include <nlohmann/json.hpp>

#include "app/identity.h"
#include "app/localization.h"
#include "app/save_records.h"
#include "app/signals.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "framework/input.h"
#include "framework/value_watch.h"
#include "islands/actor_save_characters.h"
#include "shop/store_hooks.h"

TARVELLE_REGISTER_COMPONENT(ActorPet);
TARVELLE_REGISTER_COMPONENT(ActorHeroUI);

using Core::EnumInputType;
using Core::EnumInputTypeDetails;
using Core::EnumLayerPhysics;
using Core::EnumLayerUI;
using Core::EnumNameBeh;
using Core::HelperProcessorAI;
using engine::NextFrame;
using engine::Routine;

// ---- decisions -------------------------------------------------------------------

namespace pet_screen {

// Not a modulo: any overshoot lands on the first or last pet, so with 3 pets 7 gives 0 and -5
// gives 2. That suits steps of one, and ShownKey and ShowOnly also use it to pull a stray index
// into range.
int WrapIndex(int index, int count) {
  if (count <= 0) return 0;
  if (index >= count) return 0;
  if (index < 0) return count - 1;
  return index;
}

int Flip(int index, int count, EnumInputTypeDetails direction) {
  if (direction == EnumInputTypeDetails::right) ++index;
  else if (direction == EnumInputTypeDetails::left) --index;
  return WrapIndex(index, count);
}

std::string NameTerm(std::string_view key) {
  if (key == PetName(id_name_pets::id_name_dog)) return "ID_name_dog";
  if (key == PetName(id_name_pets::id_name_cat)) return "ID_name_cat";
  if (key == PetName(id_name_pets::id_name_wolf)) return "ID_name_wolf";
  return {};
}

ButtonAction Decide(bool owned) { return owned ? ButtonAction::Choose : ButtonAction::Buy; }

// Scene keys wolf, x, dog come out as dog, wolf, x: known pets by the fixed list, then the rest in
// the order given. Known pets missing from the scene are left out and repeated keys appear once,
// so every index into the result names a scene key.
std::vector<std::string> FlipOrder(const std::vector<std::string>& sceneKeys) {
  std::vector<std::string> out;
  for (id_name_pets pet : {id_name_pets::id_name_dog, id_name_pets::id_name_cat, id_name_pets::id_name_wolf}) {
    const std::string name(PetName(pet));
    if (std::find(sceneKeys.begin(), sceneKeys.end(), name) != sceneKeys.end()) out.push_back(name);
  }
  for (const std::string& k : sceneKeys)
    if (std::find(out.begin(), out.end(), k) == out.end()) out.push_back(k);
  return out;
}

int HeroLookIndex(int cityLevel) {
  // Tested before the division because C++ rounds toward zero: -3 / 5 is 0 and would show the
  // first look. Otherwise 4 gives 0, 12 gives 2, and 100 and up stay at 20.
  if (cityLevel < 0) return -1;
  return std::min(cityLevel / 5, kHeroLooks - 1);
}

}  // namespace pet_screen

namespace {

using PetRef = engine::Ref<ActorPet>;
using HeroRef = engine::Ref<ActorHeroUI>;

constexpr Core::WorkPhysics kAnyLayer{EnumLayerPhysics::none, EnumLayerPhysics::none};
constexpr Core::WorkUI kOwnUIGate{EnumLayerUI::UI_Free, EnumLayerUI::UI_none};
// A tap asks through this gate: while a body runs every other tap is refused.
constexpr Core::WorkUI kTapGate{EnumLayerUI::UI_Free, EnumLayerUI::UI_SingleBehBusy};

// A term without a translation is shown as it is, while an empty one stays blank, which is how a
// pet outside NameTerm's table ends up without a name.
std::string Translate(const std::string& term) {
  if (term.empty()) return {};
  return localization::LocalizationPackage::Get().GetTranslation(term).value_or(term);
}

ComponentSaveLayerCharacters* Characters() {
  ActorSaveLayerCharacters* s = ActorSaveLayerCharacters::Instance();
  return s ? &s->Component() : nullptr;
}

// No save actor, an unknown key and a stored false all count as not owned.
bool Owned(const std::string& key) {
  ComponentSaveLayerCharacters* c = Characters();
  const bool* owned = c ? c->dictNamePetBuy.Find(key) : nullptr;
  return owned && *owned;
}

// Chooses the pet and writes the record at once.
void Choose(const std::string& key) {
  ActorSaveLayerCharacters* s = ActorSaveLayerCharacters::Instance();
  if (!s) {
    engine::Log().error("Pet screen: no character save to choose {} in", key);
    return;
  }
  s->Component().namePetSelectedPlayer = key;
  s->OnSaveApp();
}

Core::MonoTriggerUI_TapToImage* TapArea(const engine::Ref<Core::MonoList_TriggerTapToImageUI>& list, size_t i) {
  Core::MonoList_TriggerTapToImageUI* l = list.Get();
  return l && i < l->listTapToImageUI.size() ? l->listTapToImageUI[i].Get() : nullptr;
}

// Keeps the tap areas armed while the trigger runs. A trigger serves one tap,
// and a tap refused by the busy gate would otherwise leave its area dead for
// the rest of the screen's life.
Routine KeepArmed(std::vector<Core::MonoTriggerUI_TapToImage*> (*areas)(engine::ObjComponent*), engine::Ref<engine::ObjComponent> owner,
                  Core::InputAction act) {
  for (;;) {
    // The owner is looked up and its areas are gathered anew each frame, so no raw pointer is kept
    // across the wait; once the owner is gone the loop ends.
    engine::ObjComponent* o = owner.Get();
    if (!o) co_return;
    for (Core::MonoTriggerUI_TapToImage* t : areas(o))
      if (t && !t->interactable()) t->SetTrigger(act);
    co_await NextFrame{};
  }
}

// Both looks of the one button are armed, so whichever OnUpdate makes visible can take the tap.
// The cast holds only for an ActorPet owner, which is what the buy behaviour passes.
std::vector<Core::MonoTriggerUI_TapToImage*> BuyArea(engine::ObjComponent* o) {
  auto* a = static_cast<ActorPet*>(o);
  return {TapArea(a->listTapToImageUI, 0), TapArea(a->listTapToImageUI, ActorPet::kChooseArea)};
}
std::vector<Core::MonoTriggerUI_TapToImage*> ArrowAreas(engine::ObjComponent* o) {
  auto* a = static_cast<ActorPet*>(o);
  return {TapArea(a->listTapToImageUI, 1), TapArea(a->listTapToImageUI, 2)};
}
std::vector<Core::MonoTriggerUI_TapToImage*> BackArea(engine::ObjComponent* o) {
  return {TapArea(static_cast<ActorHeroUI*>(o)->listTapToImageUI, 0)};
}

Core::InputAction TapRequest(engine::Entity e, EnumNameBeh name) {
  return [e, name](EnumInputType type, EnumInputTypeDetails detail) {
    // The press may be dispatched after the screen has gone.
    if (!engine::World::Get().IsAlive(e)) return;
    HelperProcessorAI::EnableBehaviourUI(e, name, type, detail, kTapGate);
  };
}

Routine StarterTrigger(engine::Entity e) {
  HelperProcessorAI::EnableBehaviour(e, EnumNameBeh::starter, kAnyLayer);
  co_await NextFrame{};
}

Routine PetStarter(PetRef self) {
  if (ActorPet* a = self.Get()) a->HideAll();
  co_await NextFrame{};
  ActorPet* a = self.Get();
  if (!a) co_return;
  const ComponentSaveLayerCharacters* c = Characters();
  const auto& keys = a->Keys();
  const auto at = c ? std::find(keys.begin(), keys.end(), c->namePetSelectedPlayer) : keys.end();
  // A chosen key the screen does not know shows the first pet, picture and texts alike.
  a->indexPet = at == keys.end() ? 0 : static_cast<int>(at - keys.begin());
  a->ShowOnly(a->indexPet);
  a->OnUpdate();
  co_await NextFrame{};
}

Routine FlipBody(PetRef self, EnumInputTypeDetails direction) {
  if (ActorPet* a = self.Get()) a->HideAll();
  co_await NextFrame{};
  // The texts are not touched here: the watch set up in HandleEnable follows indexPet and calls
  // OnUpdate. With a single pet the index stays the same and ShowOnly just brings back what
  // HideAll hid.
  if (ActorPet* a = self.Get()) {
    a->indexPet = pet_screen::Flip(a->indexPet, static_cast<int>(a->Keys().size()), direction);
    a->ShowOnly(a->indexPet);
  }
  // The layer is global, so it is freed even when the actor has gone; otherwise it would stay busy
  // after this body had ended.
  Core::CurrentLayerApp::DataUI = EnumLayerUI::UI_Free;
  co_await NextFrame{};
}

Routine BuyBody(PetRef self) {
  ActorPet* a = self.Get();
  if (!a) co_return;
  // Copied before the wait, so the purchase and the choice after it both concern the pet that was
  // tapped, whatever indexPet says by then.
  const std::string name = a->ShownKey();
  if (pet_screen::Decide(a->isItPurchased) == pet_screen::ButtonAction::Choose) {
    Choose(name);
  } else if (!name.empty()) {
    // This purchase's own ticket ends the wait whatever the store answers: the
    // shared result stays pending after a cancel or a failure, and waiting on it
    // would hold the screen busy, back button and all, for good.
    const PurchaseTicket ticket = StoreHooks::purchase ? StoreHooks::purchase(name) : PurchaseTicket();
    a->purchaseStarted = true;
    a->lastPurchase = ticket.outcome();
    co_await NextFrame{};
    // The lambda holds ticket by reference, which works because the ticket lives in this
    // coroutine's frame until the wait is over.
    engine::WaitUntil done{[&ticket] { return ticket.Done(); }};
    co_await done;
    if ((a = self.Get())) a->lastPurchase = ticket.outcome();
    // The save record decides, not the ticket's outcome: the pet is chosen only if it is entered
    // there as owned.
    if (Owned(name)) Choose(name);
  }
  // The watch looks only at indexPet, which a purchase leaves alone, so the button's look and
  // label are refreshed by hand.
  if ((a = self.Get())) a->OnUpdate();
  Core::CurrentLayerApp::DataUI = EnumLayerUI::UI_Free;
  co_await NextFrame{};
}

Routine HeroStarter(HeroRef self) {
  if (ActorHeroUI* h = self.Get()) {
    // Without save data the level is -1, which gives look -1 and switches nothing on. shownLook is
    // set only after an object was activated, so a list that is too short also leaves it as it
    // was.
    const int look = pet_screen::HeroLookIndex(DataSaveGame::inst ? DataSaveGame::inst->numCityLevel : -1);
    Core::MonoList_Transform* list = h->listTr.Get();
    if (look >= 0 && list && look < static_cast<int>(list->listTr.size()))
      if (engine::GameObject* o = list->listTr[look].Get()) {
        o->SetActive(true);
        h->shownLook = look;
      }
  }
  co_await NextFrame{};
}

Routine BackBody() {
  // The UI layer stays busy until the scene is gone: a second tap is refused.
  engine::Broadcast(AddNewLayer{"LayerGame", false});
  co_await NextFrame{};
}

const char* UILayerName(EnumLayerUI l) {
  switch (l) {
    case EnumLayerUI::UI_Free: return "UI_Free";
    case EnumLayerUI::UI_SingleBehBusy: return "UI_SingleBehBusy";
    default: return "UI_none";
  }
}

std::string TextAt(const engine::Ref<Core::MonoList_Txt>& list, size_t i) {
  Core::MonoList_Txt* l = list.Get();
  engine::TextMesh* t = l && i < l->listTxt.size() ? l->listTxt[i].Get() : nullptr;
  return t ? t->text : std::string();
}

// Empty when neither actor lives, so a dump taken then carries no fields of this screen. Each
// actor adds just its own part.
nlohmann::ordered_json ScreenState() {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  ActorPet* a = ActorPet::single.Get();
  ActorHeroUI* h = ActorHeroUI::single.Get();
  if (!a && !h) return j;
  j["uiLayer"] = UILayerName(Core::CurrentLayerApp::DataUI);
  if (a) {
    j["pets"] = a->Keys();
    j["indexPet"] = a->indexPet;
    j["shownPet"] = a->ShownKey();
    j["isItPurchased"] = a->isItPurchased;
    j["name"] = TextAt(a->monoList_Txt, 0);
    j["label"] = TextAt(a->monoList_Txt, 1);
    // lastPurchase starts as Pending, so purchaseStarted is what tells a purchase in progress from
    // none at all.
    j["lastPurchase"] = a->purchaseStarted ? ToString(a->lastPurchase) : "none";
  }
  if (h) j["heroLook"] = h->shownLook;
  return j;
}

// The comma expression is there for its side effect: registration happens during static
// initialization, and the constant just receives true.
const bool stateRegistered = (engine::StateDump::Register("charactersScreen", ScreenState), true);

}  // namespace

// ---- the pet chooser ---------------------------------------------------------------

void ActorPet::Setup() {
  ActorAI::Setup();
  single = this;
  listTapToImageUI = gameObject->GetComponentInChildren<Core::MonoList_TriggerTapToImageUI>(true);
  monoDict_Go = gameObject->GetComponentInChildren<Core::MonoDict_Go>(true);
  monoList_Txt = gameObject->GetComponentInChildren<Core::MonoList_Txt>(true);
  std::vector<std::string> sceneKeys;
  if (Core::MonoDict_Go* d = monoDict_Go.Get())
    for (const auto& [k, g] : d->dict) sceneKeys.push_back(k);
  // The flip order is fixed here, and indexPet counts positions in keys_; a pet added to the
  // dictionary later would not be reached.
  keys_ = pet_screen::FlipOrder(sceneKeys);
  HideAll();
  HelperProcessorAI::AddBehaviourUI(*cAI, std::make_shared<ActorPet_BehaviorUI_buttonBuy>(this));
  HelperProcessorAI::AddBehaviourUI(*cAI, std::make_shared<ActorPet_BehaviorUI_buttons>(this));
  HelperProcessorAI::AddBehaviour(*cAI, std::make_shared<ActorPet_Behavior_starter>(this));
}

void ActorPet::HandleEnable() {
  if (!layer) return;
  // Both lambdas hold a Ref instead of this, so a watch that outlives the actor reads 0 and
  // updates nothing.
  const PetRef self = this;
  std::function<int()> select = [self] {
    ActorPet* a = self.Get();
    return a ? a->indexPet : 0;
  };
  std::function<void(const int&)> show = [self](const int&) {
    if (ActorPet* a = self.Get()) a->OnUpdate();
  };
  watch_ = layer->Run(WatchValue<int>(std::move(select), std::move(show)));
}

void ActorPet::HideAll() {
  if (Core::MonoDict_Go* d = monoDict_Go.Get()) d->SetActiveAllGo(false);
}

void ActorPet::ShowOnly(int index) {
  HideAll();
  Core::MonoDict_Go* d = monoDict_Go.Get();
  if (!d || keys_.empty()) return;
  const auto it = d->dict.find(keys_[pet_screen::WrapIndex(index, static_cast<int>(keys_.size()))]);
  if (it != d->dict.end())
    if (engine::GameObject* o = it->second.Get()) o->SetActive(true);
}

// Also writes the wrapped value back to indexPet, which makes the lookup below valid, so calling
// this can change the actor's state.
std::string ActorPet::ShownKey() {
  if (keys_.empty()) return {};
  indexPet = pet_screen::WrapIndex(indexPet, static_cast<int>(keys_.size()));
  return keys_[indexPet];
}

void ActorPet::OnUpdate() {
  const std::string key = ShownKey();
  Core::MonoList_Txt* l = monoList_Txt.Get();
  auto text = [l](size_t i) -> engine::TextMesh* { return l && i < l->listTxt.size() ? l->listTxt[i].Get() : nullptr; };
  if (engine::TextMesh* t = text(0)) t->text = Translate(pet_screen::NameTerm(key));
  // Has to be set before the loop that follows: for an owned pet area 3 compares true with true
  // and shows, while area 0 compares false with true and hides; for one not owned both results
  // flip. BuyBody reads the same flag to decide between choosing and buying.
  isItPurchased = !key.empty() && Owned(key);
  engine::TextMesh* label = text(1);
  // The button wears its buy look or its choose look; both run the same state.
  for (size_t i : {size_t{0}, kChooseArea})
    if (Core::MonoTriggerUI_TapToImage* t = TapArea(listTapToImageUI, i); t && t->gameObject)
      t->gameObject->SetActive((i == kChooseArea) == isItPurchased);
  if (isItPurchased) {
    if (label) label->text = Translate("ID_txt_selectPet");
    return;
  }
  // Without a store that sells it there is no price: the shop's "unavailable"
  // text, never a price of 0.
  if (label) label->text = key.empty() ? std::string() : (StoreHooks::priceText ? StoreHooks::priceText(key) : std::string());
}

ActorPet_BehaviorUI_buttonBuy::ActorPet_BehaviorUI_buttonBuy(ActorPet* owner) : GenericBehUI(owner) { Set(); }

void ActorPet_BehaviorUI_buttonBuy::Set() {
  statBeh = Core::BehStat(EnumNameBeh::UI_buttonBuy, false);
  selfStartWorkUI = kOwnUIGate;
  actionInput = TapRequest(actor->entity, EnumNameBeh::UI_buttonBuy);
  const PetRef self = actor;
  engine::Ref<engine::ObjComponent> owner = actor;
  // The trigger reads actionInput through this when it starts, and KeepArmed then works on its own
  // copy, so actionInput must be assigned before the trigger can run.
  trigger = [owner, this](EnumNameBeh) { return KeepArmed(&BuyArea, owner, actionInput); };
  behRoutineUI = [self](EnumInputType, EnumInputTypeDetails) { return BuyBody(self); };
  killBehaviour = &HelperProcessorAI::wait_for_the_behavior_to_complete;
}

ActorPet_BehaviorUI_buttons::ActorPet_BehaviorUI_buttons(ActorPet* owner) : GenericBehUI(owner) { Set(); }

void ActorPet_BehaviorUI_buttons::Set() {
  statBeh = Core::BehStat(EnumNameBeh::UI_buttons, false);
  selfStartWorkUI = kOwnUIGate;
  actionInput = TapRequest(actor->entity, EnumNameBeh::UI_buttons);
  const PetRef self = actor;
  engine::Ref<engine::ObjComponent> owner = actor;
  trigger = [owner, this](EnumNameBeh) { return KeepArmed(&ArrowAreas, owner, actionInput); };
  // The tap's detail carries the arrow's direction, so one behaviour serves both arrows.
  behRoutineUI = [self](EnumInputType, EnumInputTypeDetails detail) { return FlipBody(self, detail); };
  killBehaviour = &HelperProcessorAI::wait_for_the_behavior_to_complete;
}

ActorPet_Behavior_starter::ActorPet_Behavior_starter(ActorPet* owner) : GenericBeh(owner) { Set(); }

void ActorPet_Behavior_starter::Set() {
  statBeh = Core::BehStat(EnumNameBeh::starter, true);
  workPhysicsesWork = kAnyLayer;
  const engine::Entity e = actor->entity;
  const PetRef self = actor;
  // A starter has no tap area; its trigger makes the request itself, so the body needs no input
  // from the player.
  trigger = [e](EnumNameBeh) { return StarterTrigger(e); };
  behRoutine = [self](Core::EntitySet) { return PetStarter(self); };
  killBehaviour = &HelperProcessorAI::wait_for_the_behavior_to_complete;
}

// ---- the hero view -------------------------------------------------------------------

void ActorHeroUI::Setup() {
  ActorAI::Setup();
  single = this;
  listTapToImageUI = gameObject->GetComponentInChildren<Core::MonoList_TriggerTapToImageUI>(true);
  listTr = gameObject->GetComponentInChildren<Core::MonoList_Transform>(true);
  HelperProcessorAI::AddBehaviourUI(*cAI, std::make_shared<ActorHeroUI_BehaviorUI_ButtonCancel>(this));
  HelperProcessorAI::AddBehaviour(*cAI, std::make_shared<ActorHeroUI_Behavior_Starter>(this));
}

void ActorHeroUI::HandleEnable() { RegisterTick(); }

void ActorHeroUI::Tick() {
  // With the controller active, passing touches on here as well would deliver each press twice.
  // Without it only the start and end of a touch are forwarded, and its other phases are passed
  // over.
  ActorMouseController* cursor = IDentity::actorMouseController.Get();
  if (cursor && cursor->gameObject->ActiveInHierarchy()) return;  // it routes the touches itself
  for (const engine::Touch& t : engine::Input::touches) {
    if (t.phase == engine::TouchPhase::Began) UIPointer::Down(t.position);
    else if (t.phase == engine::TouchPhase::Ended) UIPointer::Up();
  }
}

ActorHeroUI_BehaviorUI_ButtonCancel::ActorHeroUI_BehaviorUI_ButtonCancel(ActorHeroUI* owner) : GenericBehUI(owner) {
  Set();
}

void ActorHeroUI_BehaviorUI_ButtonCancel::Set() {
  statBeh = Core::BehStat(EnumNameBeh::UI_ButtonCancel, false);
  selfStartWorkUI = kOwnUIGate;
  actionInput = TapRequest(actor->entity, EnumNameBeh::UI_ButtonCancel);
  engine::Ref<engine::ObjComponent> owner = actor;
  trigger = [owner, this](EnumNameBeh) { return KeepArmed(&BackArea, owner, actionInput); };
  behRoutineUI = [](EnumInputType, EnumInputTypeDetails) { return BackBody(); };
  killBehaviour = &HelperProcessorAI::wait_for_the_behavior_to_complete;
}

ActorHeroUI_Behavior_Starter::ActorHeroUI_Behavior_Starter(ActorHeroUI* owner) : GenericBeh(owner) { Set(); }

void ActorHeroUI_Behavior_Starter::Set() {
  statBeh = Core::BehStat(EnumNameBeh::starter, true);
  workPhysicsesWork = kAnyLayer;
  const engine::Entity e = actor->entity;
  const HeroRef self = actor;
  trigger = [e](EnumNameBeh) { return StarterTrigger(e); };
  behRoutine = [self](Core::EntitySet) { return HeroStarter(self); };
  killBehaviour = &HelperProcessorAI::wait_for_the_behavior_to_complete;
}
