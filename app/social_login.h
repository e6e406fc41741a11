#pragma once
// The social login on the loading screen: offers "log in" or "play without
// login", makes the player's online identity ("SaveFirebase") once, and is the
// only thing that asks the loading screen to close.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/social.h"
#include "framework/actor_bases.h"
#include "framework/view_holders.h"

class ActorFacebookManager : public ParentActorAI<ActorFacebookManager> {
 public:
  // goList: 0 the login panel, 1 the login tap target, 2 the play-without-login target.
  engine::Ref<MonoGo> monoGo;
  bool offButton = false;
  std::string nameUnit;
  std::vector<uint8_t> bytesIconUnit;
  bool onName = false;
  bool onPic = false;

  // The database actor installs this; while nothing does, nobody is waited for.
  static inline std::function<bool()> databaseAddressSet;
  // How long the identity waits for the name and picture answers before it
  // gives up for this run (the loading screen must not hang).
  static constexpr double kAnswerTimeout = 10.0;

  void Setup() override;
  void InitCallback();
  void OnHideGame(bool isGameShown);
  void FacebookLogin();
  void AuthCallback(const engine::social::LoginResult& result);
  void FacebookLogout();
  void GetName();
  void GetPic();

  // Tap targets 1 and 2: an armed action runs on one press and is then cleared.
  void Arm(int target, std::function<void()> action);
  bool Armed(int target) const;
  // The press of a tap target; false when it was not armed.
  bool Press(int target);
  void ShowObject(int index, bool on);

 private:
  std::array<std::function<void()>, 3> actions_;
};

struct ActorFacebookManager_starter : GenericBeh<ActorFacebookManager> {
  explicit ActorFacebookManager_starter(ActorFacebookManager* a) : GenericBeh(a) { Set(); }
  void Set();
};
struct ActorFacebookManager_onLogin : GenericBeh<ActorFacebookManager> {
  explicit ActorFacebookManager_onLogin(ActorFacebookManager* a) : GenericBeh(a) { Set(); }
  void Set();
};
struct ActorFacebookManager_onPlay : GenericBeh<ActorFacebookManager> {
  explicit ActorFacebookManager_onPlay(ActorFacebookManager* a) : GenericBeh(a) { Set(); }
  void Set();
};
struct ActorFacebookManager_idle : GenericBeh<ActorFacebookManager> {
  explicit ActorFacebookManager_idle(ActorFacebookManager* a) : GenericBeh(a) { Set(); }
  void Set();
};
