#pragma once
// The actor that owns the characters' saved choices: one load of
// "ComponentSaveLayerCharacters" when it starts, a write at every pause and
// every pet choice. The island pet, the pet screen and the pet grants of the
// store reach the component through its single instance.
#include <string_view>

#include "app/app_event.h"
#include "framework/core_behaviour.h"
#include "islands/save_characters.h"

class ActorSaveLayerCharacters : public Core::ActorAI<ActorSaveLayerCharacters> {
 public:
  void Setup() override;
  void HandleEnable() override;
  void HandleDisable() override {}
  void OnDestroy() override;

  // The pause and pet-choice write.
  virtual void OnSaveApp();

  // The one read of the file (the starter's step); later calls do nothing.
  void Load();
  bool Loaded() const { return loaded_; }
  // The component on the actor's entity, read from the file first when the
  // starter has not run yet: a change made before the load would be lost to it.
  ComponentSaveLayerCharacters& Component();

  // A paid pet becomes owned: in the live actor's component, or, with none up,
  // in the file itself (which the actor reads when it comes).
  static void GrantPet(std::string_view pet);

 private:
  bool loaded_ = false;
  AppEvent::Subscription onPause_;
};

struct ActorSaveLayerCharacters_behavior_starter : Core::GenericBeh<ActorSaveLayerCharacters> {
  explicit ActorSaveLayerCharacters_behavior_starter(ActorSaveLayerCharacters* owner);
  void Set();
};
