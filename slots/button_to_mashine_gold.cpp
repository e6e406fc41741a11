/*
 * Drives the button that leads from the main slot screen to the gold machine. Setup caches the
 * view holders and registers two behaviours; the idle one has a trigger that waits for the game to
 * be ready, then binds the press to that same behaviour, whose body broadcasts the layer change.
 * Separately, a watch started on enable and stopped on disable keeps the countdown text current.
 * The coroutines hold a weak reference and look the actor up again after waiting, since it may be
 * gone by then.
 */
#include "slots/button_to_mashine_gold.h"

#include "app/actor_app.h"
#include "app/const_tooltips.h"
#include "app/identity.h"
#include "app/save_live.h"
#include "app/save_records.h"
#include "app/signals.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "framework/buttons.h"
#include "framework/input.h"
#include "framework/value_watch.h"
#include "slots/slot_records.h"
#include "slots/slots_machine_gold.h"

TARVELLE_REGISTER_COMPONENT(ActorButtonToMashineGold);

using engine::NextFrame;
using engine::WaitUntil;

namespace {

using Self = engine::Ref<ActorButtonToMashineGold>;

MonoMouseOnTriggerEnterButton* Button(ActorButtonToMashineGold* a) {
  return a && a->gameObject ? a->gameObject->GetComponent<MonoMouseOnTriggerEnterButton>() : nullptr;
}

// Falls back to a scene search while the app actor's static reference is unset. With no app actor
// at all the name is empty, so it matches no scene and a press asks for no layer.
std::string AppScene() {
  ActorApp* app = ActorApp::single.Get();
  if (!app) app = engine::SceneManager::Get().FindFirstActive<ActorApp>();
  return app ? app->curScene : std::string();
}

}  // namespace

ActorButtonToMashineGold_starter::ActorButtonToMashineGold_starter(ActorButtonToMashineGold* a) : GenericBeh(a) {
  Set();
}

void ActorButtonToMashineGold_starter::Set() {
  name = EnumAI::Starter;
  behaviour = [this](Entity, Entity, BehAction) { return Behaviour(); };
}

Routine ActorButtonToMashineGold_starter::Behaviour() { co_await NextFrame{}; }

ActorButtonToMashineGold_idle::ActorButtonToMashineGold_idle(ActorButtonToMashineGold* a) : GenericBeh(a) { Set(); }

void ActorButtonToMashineGold_idle::Set() {
  name = EnumAI::idle;
  behaviour = [this](Entity, Entity, BehAction) { return Behaviour(); };
  trigger = [this](Entity e, EnumAI) { return Trigger(e); };
}

Routine ActorButtonToMashineGold_idle::Trigger(Entity e) {
  // Copied before the first wait: `actor` must not be read through this behaviour once the actor
  // may have been destroyed.
  const Self self = actor;
  co_await WaitUntil{[] { return IDentity::actorMouseController.Get() != nullptr; }};
  co_await WaitUntil{[] {
    return save::LiveAsset(DataSaveGame::inst).tooltipStep >= ConstTooltips::stepEndTolltipsStart;
  }};
  ActorButtonToMashineGold* a = self.Get();
  if (!a) co_return;
  if (MonoGo* go = a->monoGo.Get(); go && !go->goList.empty())
    if (engine::GameObject* view = go->goList[0].Get()) view->SetActive(true);
  co_await NextFrame{};
  if (!(a = self.Get())) co_return;
  if (MonoMouseOnTriggerEnterButton* b = Button(a))
    b->SetAction([e](Entity) { UtilsProcessor::EnableBehaviour(e, EnumAI::idle); });
}

Routine ActorButtonToMashineGold_idle::Behaviour() {
  const Self self = actor;
  ActorButtonToMashineGold* a = self.Get();
  if (!a) co_return;
  // An injected `currentScene` wins over the app actor. A press on any screen but the main slot
  // one broadcasts nothing, yet still reaches the re-enabling below.
  const std::string scene = a->currentScene ? a->currentScene() : AppScene();
  if (scene == "LayerSlotsMachine") engine::Broadcast(AddNewLayer{"LayerSlotMachineGold", true});
  co_await NextFrame{};
  // The press leaves the button off; a tap that led nowhere must not leave it dead.
  if ((a = self.Get()))
    if (MonoMouseOnTriggerEnterButton* b = Button(a)) b->interactable(true);
}

void ActorButtonToMashineGold::Setup() {
  ParentActorAI::Setup();
  inst = this;
  monoGo = gameObject->GetComponent<MonoGo>();
  monoTxt = gameObject->GetComponent<MonoTxt>();
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorButtonToMashineGold_starter>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorButtonToMashineGold_idle>(this));
}

void ActorButtonToMashineGold::HandleEnable() {
  if (!layer) return;
  const Self self = this;
  // The timer actor's countdown, shown whenever it changes.
  watch_ = layer->Run(WatchValue<float>([] { return save::LiveAsset(DataSaveMachineGold::inst).rotationTimer(); },
                                        [self](const float& t) {
                                          // Runs on a later tick than the enable, so actor, holder
                                          // and text are each checked again. A timer at exactly 0
                                          // clears the text instead of showing a zero countdown.
                                          ActorButtonToMashineGold* a = self.Get();
                                          MonoTxt* txt = a ? a->monoTxt.Get() : nullptr;
                                          engine::TextMesh* m = txt && !txt->numParam.empty() ? txt->numParam[0].Get() : nullptr;
                                          if (m) m->text = t == 0 ? std::string() : ActorSlotsMachineGold::RefillCaption(t);
                                        }));
}

// Each enable starts a fresh watch, so the old one has to end here.
void ActorButtonToMashineGold::HandleDisable() { watch_.Stop(); }
