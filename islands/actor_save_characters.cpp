/*
 * Keeps one component of saved character choices in step with its file. The starter behaviour and
 * Component() both go through Load, so the file is read once, by whichever comes first. OnSaveApp
 * writes the component back, on the app's pause signal or when the shop asks for it through a
 * hook. Setup has to run before either, because it adds the component that Load fills.
 */
#include "islands/actor_save_characters.h"

#include <memory>

#include "app/actor_app.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "shop/shop_hooks.h"

TARVELLE_REGISTER_COMPONENT(ActorSaveLayerCharacters);

namespace {
// The shop grants pets and keeps the choices through this actor.
const bool shopHooks = [] {
  ShopHooks::grantPet = &ActorSaveLayerCharacters::GrantPet;
  ShopHooks::saveCharacters = [] {
    // With no actor up there is no component to save, and the call does nothing.
    if (ActorSaveLayerCharacters* characters = ActorSaveLayerCharacters::single.Get()) characters->OnSaveApp();
  };
  return true;
}();
}  // namespace

using Core::EnumLayerPhysics;
using Core::EnumNameBeh;
using Core::HelperProcessorAI;

namespace {

using Self = engine::Ref<ActorSaveLayerCharacters>;

constexpr Core::WorkPhysics kAnyLayer{EnumLayerPhysics::none, EnumLayerPhysics::none};

// Waiting a frame is also what makes this function a coroutine; the behaviour is enabled before
// the wait.
engine::Routine StarterTrigger(engine::Entity e) {
  HelperProcessorAI::EnableBehaviour(e, EnumNameBeh::starter, kAnyLayer);
  co_await engine::NextFrame{};
}

engine::Routine StarterBody(Self self) {
  if (ActorSaveLayerCharacters* a = self.Get()) a->Load();
  co_await engine::NextFrame{};
}

}  // namespace

ActorSaveLayerCharacters_behavior_starter::ActorSaveLayerCharacters_behavior_starter(ActorSaveLayerCharacters* owner)
    : GenericBeh(owner) {
  Set();
}

void ActorSaveLayerCharacters_behavior_starter::Set() {
  statBeh = Core::BehStat(EnumNameBeh::starter, true);
  workPhysicsesWork = kAnyLayer;
  anyEnts = {};
  const engine::Entity e = actor->entity;
  // The routines get copies of the entity and of a reference that is checked when they run, not
  // this object, so a started routine does not depend on the behaviour's lifetime.
  const Self self = actor;
  trigger = [e](EnumNameBeh) { return StarterTrigger(e); };
  behRoutine = [self](Core::EntitySet) { return StarterBody(self); };
}

void ActorSaveLayerCharacters::Setup() {
  ActorAI::Setup();
  single = this;
  engine::World::Get().Add<ComponentSaveLayerCharacters>(entity);
  HelperProcessorAI::AddBehaviour(*cAI, std::make_shared<ActorSaveLayerCharacters_behavior_starter>(this));
}

void ActorSaveLayerCharacters::HandleEnable() {
  // One handler for the live actor: a second enable replaces it, a gone actor's goes with it.
  if (ActorApp* app = engine::SceneManager::Get().FindFirstActive<ActorApp>()) {
    const Self self = this;
    onPause_ = app->disableApp.Subscribe([self] {
      if (ActorSaveLayerCharacters* a = self.Get()) a->OnSaveApp();
    });
  }
}

void ActorSaveLayerCharacters::OnDestroy() {
  onPause_.Reset();
  ActorAI::OnDestroy();
}

// Component() loads first, so a pause that arrives before the starter has run writes back the
// file's own choices and not an empty component.
void ActorSaveLayerCharacters::OnSaveApp() { SaveLayerCharacters::Write(Component()); }

void ActorSaveLayerCharacters::Load() {
  if (loaded_) return;
  // Raised before the read, so a read that throws is not tried again by a later call.
  loaded_ = true;
  SaveLayerCharacters::Read(engine::World::Get().GetComp<ComponentSaveLayerCharacters>(entity));
}

ComponentSaveLayerCharacters& ActorSaveLayerCharacters::Component() {
  Load();
  return engine::World::Get().GetComp<ComponentSaveLayerCharacters>(entity);
}

void ActorSaveLayerCharacters::GrantPet(std::string_view pet) {
  // With a live actor only the component changes here; the file gets the pet at the next
  // OnSaveApp.
  if (ActorSaveLayerCharacters* a = single.Get()) {
    a->Component().dictNamePetBuy.Set(pet, true);
    return;
  }
  // A file that cannot be opened is never written over (the save layer refuses), so this only adds.
  ComponentSaveLayerCharacters file;
  SaveLayerCharacters::Read(file);
  file.dictNamePetBuy.Set(pet, true);
  if (!SaveLayerCharacters::Write(file)) engine::Log().error("Pet {} bought but the character save was not written", pet);
}
