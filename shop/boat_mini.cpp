/*
 * Drives the mini-boat from the charge count in SaveNewC_static. The idle state's trigger waits
 * for the end of the first run, the touch controller and the home island screen, refreshes the
 * look on the way and arms the button only at zero charges. It then ends and is started again, so
 * it works as a slow poll. A tap enables the idle behaviour, which runs the store offer. The
 * trigger and the state report hold the actor through a Ref and fetch it again before use.
 */
#include "shop/boat_mini.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "app/save_live.h"
#include "app/save_records.h"
#include "framework/buttons.h"
#include "framework/view_holders.h"
#include "shop/offer_popup.h"

TARVELLE_REGISTER_COMPONENT(ActorBoatMini);

using engine::NextFrame;
using engine::WaitUntil;

namespace {

using Self = engine::Ref<ActorBoatMini>;

bool NoCharge() { return SaveNewC_static::numBoatMiniCore <= 0; }
bool OnHomeIslandScreen() { return offers::LiveLayer() == "LayerGame" && !offers::RaidOn(); }

// Null when the MonoGo is gone or its list is too short, so a scene that lacks one of the two
// looks is tolerated; callers test the result.
engine::GameObject* LookAt(const ActorBoatMini& a, size_t i) {
  MonoGo* go = a.monoGo.Get();
  return go && i < go->goList.size() ? go->goList[i].Get() : nullptr;
}

// The trigger goes round every few frames: only a wait that holds it is told.
void Waiting(const Self& self, const char* what, bool (*over)()) {
  if (ActorBoatMini* a = self.Get(); a && !over()) a->waitingFor = what;
}

Routine Trigger(Self self) {
  Waiting(self, "the end of the first run", offers::TutorialFirstRunOver);
  co_await WaitUntil{offers::TutorialFirstRunOver};
  ActorBoatMini* a = self.Get();
  if (!a) co_return;
  a->ShowLook();
  Waiting(self, "the touch controller", offers::HaveController);
  co_await WaitUntil{offers::HaveController};
  Waiting(self, "the home island screen", OnHomeIslandScreen);
  co_await WaitUntil{OnHomeIslandScreen};
  // The actor may have been destroyed during the waits, so the pointer fetched before them must
  // not be used past this point.
  if (!(a = self.Get())) co_return;
  a->waitingFor = NoCharge() ? "a tap" : "the charges to run out";
  if (auto* b = a->monoButton.Get()) {
    b->interactable(NoCharge());
    const engine::Ref<MonoMouseOnTriggerEnterButton> button = b;
    const engine::Entity e = a->entity;
    b->SetAction([button, e](engine::Entity) {
      // Switched off before the state changes, so a second tap does not enable idle again; a later
      // round of the trigger arms it.
      if (auto* bb = button.Get()) bb->interactable(false);
      UtilsProcessor::EnableBehaviour(e, EnumAI::idle);
    });
  }
  // Ends here: the machine starts the trigger again, so the look and the
  // button follow the charges within a few frames.
}

offers::PopupSettings Popup(ActorBoatMini* a) {
  offers::PopupSettings s;
  s.productID = a->productID;
  s.panelTemplate = "banner_" + a->productID;
  // Sold for money only: the panel's crystal button stays hidden.
  s.givesWay = [] { return !OnHomeIslandScreen(); };
  return s;
}

Routine OneFrame() { co_await NextFrame{}; }

}  // namespace

void ActorBoatMini::Configure(const nlohmann::json& j) { productID = j.value("productID", productID); }

void ActorBoatMini::Setup() {
  ParentActorAI::Setup();
  monoGo = gameObject->GetComponent<MonoGo>();
  monoButton = gameObject->GetComponent<MonoMouseOnTriggerEnterButton>();
  // Nothing answers before the first run is over.
  if (auto* b = monoButton.Get()) b->interactable(false);
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorBoatMini_starter>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorBoatMini_idle>(this));
  const Self self = this;
  // The report may be asked for after the actor is gone: it then gets an empty object.
  offers::Describe(productID, engine::Ref<engine::Actor>(this), [self] {
    ActorBoatMini* a = self.Get();
    if (!a) return nlohmann::ordered_json();
    const bool idle = UtilsProcessor::IsRunningBehaviour(a->entity, EnumAI::idle);
    auto* b = a->monoButton.Get();
    return nlohmann::ordered_json{{"waitingFor", idle ? std::string("the popup") : a->waitingFor},
                                  {"charges", SaveNewC_static::numBoatMiniCore},
                                  {"look", a->Look()},
                                  {"button", b && b->interactable()}};
  });
}

// At zero charges in a raid neither object is shown. With 10 charges only the charged object
// shows, raid or not.
void ActorBoatMini::ShowLook() {
  engine::GameObject* forSale = LookAt(*this, 0);
  engine::GameObject* charged = LookAt(*this, 1);
  if (NoCharge()) {
    if (forSale) forSale->SetActive(!offers::RaidOn());
    if (charged) charged->SetActive(false);
  } else {
    if (forSale) forSale->SetActive(false);
    if (charged) charged->SetActive(true);
  }
}

// Judged by activity in the hierarchy, so a boat under an inactive parent reports "none" even when
// one look is switched on.
std::string ActorBoatMini::Look() const {
  engine::GameObject* forSale = LookAt(*this, 0);
  engine::GameObject* charged = LookAt(*this, 1);
  if (forSale && forSale->ActiveInHierarchy()) return "forSale";
  if (charged && charged->ActiveInHierarchy()) return "charged";
  return "none";
}

void ActorBoatMini_starter::Set() {
  name = EnumAI::Starter;
  behaviour = [](Entity, Entity, BehAction) { return OneFrame(); };
}

void ActorBoatMini_idle::Set() {
  name = EnumAI::idle;
  trigger = [a = actor](Entity, EnumAI) { return Trigger(a); };
  behaviour = [a = actor](Entity, Entity, BehAction) { return offers::RunPopup(offers::HostOf(a), Popup(a)); };
}
