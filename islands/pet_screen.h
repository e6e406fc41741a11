#pragma once
// The characters screen ("LayerCharacters"): the pet chooser, which flips
// through the pets, chooses an owned one or buys one through the store, and
// the hero view with the screen's back button. Both run on the second
// machine; every body holds the global UI layer busy, so one tap runs at a
// time and every other tap on the screen is refused until it ends.
#include <string>
#include <string_view>
#include <vector>

#include "framework/core_behaviour.h"
#include "framework/core_ui.h"
#include "framework/view_holders.h"
#include "shop/purchase_records.h"

// The screen's decisions, apart from the scene so that they can be checked alone.
namespace pet_screen {
// A shown position brought into [0, count): past the end wraps to the first,
// below 0 to the last. 0 when there are no pets.
int WrapIndex(int index, int count);
// An arrow's tap: right is the next pet, left the one before, wrapping both ways.
int Flip(int index, int count, Core::EnumInputTypeDetails direction);
// The localization term of a pet's name; empty for a key outside the table.
std::string NameTerm(std::string_view key);
// What the button does for the shown pet.
enum class ButtonAction { Choose, Buy };
ButtonAction Decide(bool owned);
// The flip order: the pet table's order first (the dictionary keeps no order
// of its own), then any further keys of the scene.
std::vector<std::string> FlipOrder(const std::vector<std::string>& sceneKeys);
// The hero's look for a city level: one per band of five levels, capped at
// the last; -1 (nothing shown) for a level below 0.
int HeroLookIndex(int cityLevel);
constexpr int kHeroLooks = 21;
}  // namespace pet_screen

class ActorPet : public Core::ActorAI<ActorPet> {
 public:
  // [0] buy or choose, [1] [2] the arrows; [3] the same button in its choose
  // look, shown instead of [0] for an owned pet.
  engine::Ref<Core::MonoList_TriggerTapToImageUI> listTapToImageUI;
  static constexpr size_t kChooseArea = 3;
  engine::Ref<Core::MonoDict_Go> monoDict_Go;                        // pet key -> the pet's object
  engine::Ref<Core::MonoList_Txt> monoList_Txt;                      // [0] the name, [1] the button's label
  int indexPet = 0;
  bool isItPurchased = false;
  // The outcome of the last purchase this screen started (shown in the state).
  PurchaseOutcome lastPurchase = PurchaseOutcome::Pending;
  bool purchaseStarted = false;

  void Setup() override;
  void HandleEnable() override;
  void HandleDisable() override {}

  // Refreshes the name and the label for the shown pet.
  void OnUpdate();

  // The keys of monoDict_Go in flipping order.
  const std::vector<std::string>& Keys() const { return keys_; }
  // The key at indexPet (brought into range); empty with no pets.
  std::string ShownKey();
  // Shows only the pet at indexPet.
  void ShowOnly(int index);
  void HideAll();

 private:
  std::vector<std::string> keys_;
  engine::RoutineHandle watch_;
};

struct ActorPet_BehaviorUI_buttonBuy : Core::GenericBehUI<ActorPet> {
  explicit ActorPet_BehaviorUI_buttonBuy(ActorPet* owner);
  void Set();
  Core::InputAction actionInput;
};

struct ActorPet_BehaviorUI_buttons : Core::GenericBehUI<ActorPet> {
  explicit ActorPet_BehaviorUI_buttons(ActorPet* owner);
  void Set();
  Core::InputAction actionInput;
};

struct ActorPet_Behavior_starter : Core::GenericBeh<ActorPet> {
  explicit ActorPet_Behavior_starter(ActorPet* owner);
  void Set();
};

class ActorHeroUI : public Core::ActorAI<ActorHeroUI> {
 public:
  engine::Ref<Core::MonoList_TriggerTapToImageUI> listTapToImageUI;  // [0] the back button
  engine::Ref<Core::MonoList_Transform> listTr;                      // the hero's 21 looks
  int shownLook = -1;

  void Setup() override;
  void HandleEnable() override;
  void HandleDisable() override {}
  // The screen has no touch controller: it passes touches to its images itself.
  void Tick() override;
};

struct ActorHeroUI_BehaviorUI_ButtonCancel : Core::GenericBehUI<ActorHeroUI> {
  explicit ActorHeroUI_BehaviorUI_ButtonCancel(ActorHeroUI* owner);
  void Set();
  Core::InputAction actionInput;
};

struct ActorHeroUI_Behavior_Starter : Core::GenericBeh<ActorHeroUI> {
  explicit ActorHeroUI_Behavior_Starter(ActorHeroUI* owner);
  void Set();
};
