#pragma once
// The leaderboard screen ("LayerLeaderBoard": the ten richest players with
// rank, name, gold and picture, and the player's own row) and the cup on the
// home island that opens it, or offers the login to a player who has none.
#include "engine/entity.h"
#include "framework/actor_bases.h"
#include "framework/buttons.h"
#include "framework/view_holders.h"

class ActorLeaderBoard : public SingleActor<ActorLeaderBoard> {
 public:
  engine::Ref<MonoGo> monoGo;              // goList: 0 back button, 1 own row; goList2: the rows
  engine::Ref<MonoPictures> monoPictures;  // not used

  void Setup() override;
  void HandleEnable() override;
  void HandleDisable() override;
  // With the touch controller off, the screen passes touches to its images itself.
  void Tick() override;

  // Fills the rows from the leaderboard list and the own row from the own record.
  void Fill();
  // The back button: to the island, at once or as soon as the screen's opening has ended.
  void Back();

 private:
  void SendBackWhenFree();

  engine::RoutineHandle cursorOff_;
  bool backPending_ = false;
};

class ActorLeaderBoardCup : public ParentActorAI<ActorLeaderBoardCup> {
 public:
  engine::Ref<MonoGo> monoGo;  // goList: 0 shown logged out, 1 shown logged in
  engine::Ref<MonoMouseOnTriggerEnterButton> button;
  engine::Ref<MonoPictures> monoPictures;  // sprites[0]: the marker shown logged out

  void Setup() override;
  // The popup "banner_FB" that offers the login.
  void OpenLoginPopup();
  static constexpr float kLoginDelay = 0.06f;
};

struct ActorLeaderBoardCup_starter : GenericBeh<ActorLeaderBoardCup> {
  explicit ActorLeaderBoardCup_starter(ActorLeaderBoardCup* a) : GenericBeh(a) { Set(); }
  void Set();
};
