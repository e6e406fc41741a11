#pragma once
// The two timed promo icons (gold pack on the island, energy pack on the slot
// screen): a waiting phase with the icon hidden, then an active phase with a
// countdown; a tap opens the pack's store offer.
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "framework/actor_bases.h"
#include "shop/save_promo.h"

class MonoMouseOnTriggerEnterButton;
class MonoPictures;
class MonoTxt;

namespace promo {

struct PhaseLengths {
  float wait = 0.0f;
  float active = 0.0f;
};

// "hh:mm:ss" of whole seconds; empty once the time is up.
std::string FormatCountdown(float seconds);
// The built-in lengths of a product id (zeros, logged, for an unknown one).
PhaseLengths BuiltInLengths(const std::string& productID);
// Hours from the two terms when the remote sheet has arrived, else the
// built-in lengths. A term that is missing or not a whole number falls back to
// the built-in length of that phase.
PhaseLengths CurrentLengths(const std::string& productID, const std::string& termWait,
                            const std::string& termActive);
// The art index from its term when the remote sheet has arrived, else the
// built-in one.
int CurrentArtIndex(const std::string& productID, const std::string& termArt);
bool RemoteTermsArrived();

}  // namespace promo

class ActorPromo_Type : public ParentActorAI<ActorPromo_Type> {
 public:
  std::string productID;
  std::string iconArtID;
  std::string productTimeWait;    // term: waiting hours
  std::string productTimeActive;  // term: active hours
  std::string layerBackWork;
  engine::Ref<MonoMouseOnTriggerEnterButton> monoButton;
  engine::Ref<MonoPictures> monoPictures;
  engine::Ref<MonoTxt> monoTxt;
  bool onStartAi = false;

  void Configure(const nlohmann::json& j) override;
  void Setup() override;
  void HandleEnable() override;
  void HandleDisable() override {}

  // The live timers of this promo. Looked up on every use: a resume replaces
  // the whole map, and a resume without a file empties it (then the promo
  // starts over from full phases).
  PromoParams& promoParams();
  void OnIcon(bool on);
  // Gold or energy specific: may the icon show now (apart from the phase)?
  virtual bool IconPlaceReady() const = 0;
  // The per-frame icon logic of both kinds.
  void IconTick();

 protected:
  void AddStates();
};

class ActorPromo_Type_coinPack : public ActorPromo_Type {
 public:
  void Setup() override;
  void HandleEnable() override;
  void HandleDisable() override;
  void Tick() override { IconTick(); }
  bool IconPlaceReady() const override;
};

class ActorPromo_Type_energyPack : public ActorPromo_Type {
 public:
  void Setup() override;
  void HandleEnable() override;
  void HandleDisable() override;
  void Tick() override { IconTick(); }
  bool IconPlaceReady() const override;
};

struct ActorPromo_Behaviour_starter : GenericBeh<ActorPromo_Type> {
  explicit ActorPromo_Behaviour_starter(ActorPromo_Type* a) : GenericBeh(a) { Set(); }
  void Set();
};
struct ActorPromo_Behaviour_idle : GenericBeh<ActorPromo_Type> {
  explicit ActorPromo_Behaviour_idle(ActorPromo_Type* a) : GenericBeh(a) { Set(); }
  void Set();
};
struct ActorPromo_Behaviour_Wait : GenericBeh<ActorPromo_Type> {
  explicit ActorPromo_Behaviour_Wait(ActorPromo_Type* a) : GenericBeh(a) { Set(); }
  void Set();
};
struct ActorPromo_Behaviour_Hit : GenericBeh<ActorPromo_Type> {
  explicit ActorPromo_Behaviour_Hit(ActorPromo_Type* a) : GenericBeh(a) { Set(); }
  void Set();
};
