/*
 * Plays the loading screen as two behaviours: the starter brings the pictures in and fills the
 * progress picture, and idle takes them out and removes the scene. Start-up polls the same picture
 * through ProgressPicture, so its fill is what tells the rest of the app that loading is over.
 */
#include "app/actor_load_game.h"

#include "app/signals.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "framework/animator.h"

TARVELLE_REGISTER_COMPONENT(ActorLoadGame);
TARVELLE_REGISTER_LAYER(LayerLoadGame);

using engine::NextFrame;
using engine::WaitSeconds;

void LayerLoadGame::Setup() {
  inst = this;
  AddProcessor<ProcessorAI>();
}

// Null when the holder is gone or has fewer than two images, so callers check the result on each
// use.
engine::Sprite* ActorLoadGame::ProgressPicture() const {
  MonoPictures* m = monoPictures.Get();
  if (!m || m->images.size() < 2) return nullptr;
  return m->images[1].Get();
}

void ActorLoadGame::Setup() {
  ParentActorAI::Setup();
  monoPictures = gameObject->GetComponentInChildren<MonoPictures>();
  monoGo = gameObject->GetComponentInChildren<MonoGo>();
  animator = gameObject->GetComponentInChildren<engine::Animator>();
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorLoadGame_starter>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorLoadGame_idle>(this));
}

void ActorLoadGame_starter::Set() {
  name = EnumAI::Starter;
  behaviour = [this](Entity, Entity, BehAction) { return Behaviour(); };
}

Routine ActorLoadGame_starter::Behaviour() {
  ActorLoadGame* a = actor;
  // Emptied before the pictures are shown, so that no frame shows an old fill.
  if (engine::Sprite* p = a->ProgressPicture()) p->SetFillAmount(0);
  if (MonoPictures* m = a->monoPictures.Get()) m->Show(true);
  if (MonoGo* g = a->monoGo.Get(); g && !g->goList.empty())
    if (engine::GameObject* first = g->goList[0].Get()) first->SetActive(true);
  co_await WaitSeconds{3.4};
  co_await WaitSeconds{HelperAnimator::AnimPlay(a->animator.Get(), "animOnScreen", 1)};
  float t = 0;
  const float T = 5;
  do {
    // Time is added before the fill is set, so the last pass hands over at least 1: from t = 4.99
    // a frame of 0.02 s gives 1.002. The other order would stop short of full.
    t += a->layer->DeltaTime();
    if (engine::Sprite* p = a->ProgressPicture()) p->SetFillAmount(t / T);
    co_await NextFrame{};
  } while (t < T);
  co_await NextFrame{};
}

void ActorLoadGame_idle::Set() {
  name = EnumAI::idle;
  behaviour = [this](Entity, Entity, BehAction) { return Behaviour(); };
}

Routine ActorLoadGame_idle::Behaviour() {
  co_await WaitSeconds{HelperAnimator::AnimPlay(actor->animator.Get(), "animOffScreen", 1)};
  // Sent before the scene is removed, while this routine's own layer is still there.
  engine::Broadcast(SignalCameraMainOn{});
  engine::SceneManager::Get().Remove("LayerLoadGame");
  co_await NextFrame{};
}
