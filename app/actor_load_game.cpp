#include "app/actor_load_game.h"

#include "app/signals.h"
#include "engine/engine.h"
#include "engine/scene.h"

TARVELLE_REGISTER_COMPONENT(ActorLoadGame);
TARVELLE_REGISTER_LAYER(LayerLoadGame);

using engine::NextFrame;
using engine::WaitSeconds;

void LayerLoadGame::Setup() {
  inst = this;
  AddProcessor<ProcessorAI>();
}

namespace {

engine::Routine Starter(ActorLoadGame* a) {
  if (engine::Sprite* p = a->ProgressPicture()) p->SetFillAmount(0);
  for (auto& pic : a->pictures)
    if (auto* s = pic.Get()) s->visible = true;
  co_await WaitSeconds{3.4};
  // The slide-in clip; the placeholder screen has none, so it lasts 0 s.
  float t = 0;
  const float T = 5;
  do {
    t += a->layer->DeltaTime();
    if (engine::Sprite* p = a->ProgressPicture()) p->SetFillAmount(t / T);
    co_await NextFrame{};
  } while (t < T);
  co_await NextFrame{};
}

engine::Routine Idle() {
  engine::Broadcast(SignalCameraMainOn{});
  engine::SceneManager::Get().Remove("LayerLoadGame");
  co_await NextFrame{};
}

}  // namespace

void ActorLoadGame::Setup() {
  ParentActorAI::Setup();
  std::vector<engine::Sprite*> found;
  gameObject->GetComponentsInChildren(found);
  for (auto* s : found)
    if (s->gameObject != gameObject) pictures.emplace_back(s);
  if (pictures.size() > 1) progress_ = pictures[1].Get();
  UtilsProcessor::AddBehaviour(*cAI, MakeBehaviour(EnumAI::Starter, [this](Entity, Entity, BehAction) { return Starter(this); }));
  UtilsProcessor::AddBehaviour(*cAI, MakeBehaviour(EnumAI::idle, [](Entity, Entity, BehAction) { return Idle(); }));
}
