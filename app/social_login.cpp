/*
 * Offers login or play without it, and makes the saved online identity after a login. Setup
 * registers four behaviours: the starter brings up the SDK, the login and play triggers wait until
 * a choice may show and then arm a one-press action that enables their behaviour, and idle waits
 * for a login before it makes the identity and closes the loading screen. SDK answers arrive in
 * callbacks that set onName and onPic, which the identity routine polls frame by frame.
 */
#include "app/social_login.h"

#include <nlohmann/json.hpp>

#include "app/actor_app.h"
#include "app/actor_load_game.h"
#include "app/online_identity.h"
#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "app/signals.h"
#include "engine/engine.h"
#include "framework/buttons.h"
#include "engine/jpeg.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/text.h"

TARVELLE_REGISTER_COMPONENT(ActorFacebookManager);

using engine::NextFrame;
using engine::WaitSeconds;
using engine::WaitUntil;
using engine::social::Sdk;

namespace {

// Found without the "not active" complaint: both may legitimately be missing.
ActorLoadGame* LoadingScreen() {
  // The registered instance comes first, then a search of the scenes. The result is null once the
  // screen is gone, so callers check it.
  if (ActorLoadGame* l = ActorLoadGame::single.Get()) return l;
  return engine::SceneManager::Get().FindFirstActive<ActorLoadGame>();
}

bool CursorExists() {
  ActorApp* app = ActorApp::single.Get();
  if (!app) app = engine::SceneManager::Get().FindFirstActive<ActorApp>();
  return app && app->actorCursor.Get() != nullptr;
}

void RequestLoadingScreenClose() {
  if (ActorLoadGame* l = LoadingScreen()) UtilsProcessor::EnableBehaviour(l->entity, EnumAI::idle);
}

bool ProgressFull() {
  ActorLoadGame* l = LoadingScreen();
  // No loading screen, or one without a picture, counts as full; otherwise a wait on this would
  // never end.
  if (!l) return true;
  engine::Sprite* p = l->ProgressPicture();
  // Compared exactly: a bar that stops at 0.99 keeps the wait going.
  return !p || p->fillAmount == 1.0f;
}

// A string is taken as it is because dump() would put quotes around it; other values become their
// JSON text, such as 7 or true.
std::string TextOf(const nlohmann::ordered_json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// The four waits before a choice is offered, one poll a frame each.
bool ChoiceMayShow(ActorFacebookManager* a, int& passed) {
  // `passed` counts the waits already met, and those are not tested again. If the first two hold
  // and the SDK is not ready, it stays at 2 and the next frame resumes with the third. Several
  // waits may pass in one poll. The last one holds the choice back while a player is logged in.
  const std::function<bool()> waits[] = {[a] { return !a->offButton; }, CursorExists,
                                         [] { return Sdk::Get().IsInitialized(); },
                                         [] { return !Sdk::Get().IsLoggedIn(); }};
  while (passed < 4 && waits[passed]()) ++passed;
  return passed == 4;
}

Routine StarterBody(ActorFacebookManager* a) {
  auto& sdk = Sdk::Get();
  // An SDK that is already up only needs activating; on the other path InitCallback does that once
  // Init has finished.
  if (sdk.IsInitialized()) {
    sdk.ActivateApp();
  } else {
    // The SDK outlives the actor: its callbacks reach it through a weak reference.
    engine::Ref<ActorFacebookManager> self = a;
    sdk.Init([self] { if (auto* m = self.Get()) m->InitCallback(); },
             [self](bool shown) { if (auto* m = self.Get()) m->OnHideGame(shown); });
  }
  co_await NextFrame{};
}

Routine LoginTrigger(ActorFacebookManager* a) {
  // Lives in the coroutine's frame, so the reference the wait holds stays valid while the routine
  // is suspended.
  int passed = 0;
  co_await WaitUntil{[a, &passed] { return ChoiceMayShow(a, passed); }};
  a->ShowObject(0, true);
  co_await NextFrame{};
  const Entity e = a->entity;
  a->Arm(1, [e] { UtilsProcessor::EnableBehaviour(e, EnumAI::onLogin); });
  // The trigger does not finish by itself; the armed press is what enables onLogin.
  for (;;) co_await NextFrame{};
}

Routine LoginBody(ActorFacebookManager* a) {
  co_await NextFrame{};
  a->ShowObject(0, false);
  // Holds back a trigger that is still at the first wait of ChoiceMayShow.
  a->offButton = true;
  a->FacebookLogin();
  engine::Log().debug("FacebookLogin: logging in");
}

Routine PlayTrigger(ActorFacebookManager* a) {
  int passed = 0;
  co_await WaitUntil{[a, &passed] { return ChoiceMayShow(a, passed); }};
  // The play target sits outside the login panel so that it stays reachable
  // after a failed login; it shows while it is armed.
  a->ShowObject(2, true);
  const Entity e = a->entity;
  a->Arm(2, [e] { UtilsProcessor::EnableBehaviour(e, EnumAI::onPlay); });
  for (;;) co_await NextFrame{};
}

Routine PlayBody(ActorFacebookManager* a) {
  // The loading screen is asked to close first, and the panels go 0.2 seconds later, just before
  // the input layer changes to LayerGame.
  RequestLoadingScreenClose();
  co_await WaitSeconds{0.2};
  a->ShowObject(0, false);
  a->ShowObject(2, false);
  a->offButton = true;
  engine::Broadcast(SignalOnNewPhysicsLayer{"LayerGame"});
  co_await NextFrame{};
}

Routine IdleTrigger(ActorFacebookManager* a) {
  co_await WaitUntil{[] { return Sdk::Get().IsLoggedIn(); }};
  // Polling the SDK's state catches a login however it was started, not just one from this actor's
  // panel.
  UtilsProcessor::EnableBehaviour(a->entity, EnumAI::idle);
}

Routine IdentityBody(ActorFacebookManager* a) {
  engine::Layer* layer = a->layer;
  co_await WaitSeconds{1.2};
  co_await WaitUntil{[] { return DataSaveGame::inst != nullptr; }};
  // With no databaseAddressSet function installed, this wait passes at once.
  co_await WaitUntil{[] { return !ActorFacebookManager::databaseAddressSet || ActorFacebookManager::databaseAddressSet(); }};

  SaveFirebase saved;
  // An identity file that could not be opened is still the player's identity: no second one is made.
  const save::LoadResult identity = HelperSaving::TryLoad(saved, "SaveFirebase");
  if (identity != save::LoadResult::Loaded && identity != save::LoadResult::NoAccess) {
    SaveFirebase record;
    record.onSaveFirebase = false;
    record.idUnit = FirebasePushIDGenerator::GeneratePushID();
    a->GetName();
    double t = 0;
    // Name and picture each get their own kAnswerTimeout, so two slow answers can take nearly
    // twice that. A missing name skips the picture request altogether.
    while (!a->onName && t < ActorFacebookManager::kAnswerTimeout) {
      co_await NextFrame{};
      t += layer->DeltaTime();
    }
    bool got = a->onName;
    if (got) {
      record.nameUnit = a->nameUnit;
      a->GetPic();
      t = 0;
      while (!a->onPic && t < ActorFacebookManager::kAnswerTimeout) {
        co_await NextFrame{};
        t += layer->DeltaTime();
      }
      // GetPic sets onPic for its fallback picture too, so only a request with no answer at all
      // stops the identity here.
      got = a->onPic;
    }
    if (got) {
      record.iconUnit = engine::Base64Encode(a->bytesIconUnit);
      co_await WaitSeconds{0.7};
      // The record is written only when complete; a run that ends earlier leaves no file, and the
      // next login starts over with a new ID.
      HelperSaving::Save(record, "SaveFirebase");
    } else {
      // Without a name there is no identity worth saving; the next run tries again.
      engine::Log().warn("online identity not made: the social network did not answer");
    }
  }

  if (!LoadingScreen()) {
    // A later login (from the leaderboard cup): the loading screen is long gone.
    co_await NextFrame{};
    co_return;
  }
  co_await WaitUntil{ProgressFull};
  // Asked again because the login may have ended during the waits above; in that case the panels
  // and the play target stay as they are.
  if (Sdk::Get().IsLoggedIn()) {
    RequestLoadingScreenClose();
    co_await WaitSeconds{0.2};
    a->ShowObject(0, false);
    a->ShowObject(2, false);
    // An empty action disarms the play target, so a late tap cannot start onPlay and repeat the
    // closing steps.
    a->Arm(2, {});
    engine::Broadcast(SignalOnNewPhysicsLayer{"LayerGame"});
    co_await NextFrame{};
  } else {
    co_await NextFrame{};
  }
}

}  // namespace

// The object sits in the root scene, which no switch unloads.
void ActorFacebookManager::Setup() {
  ParentActorAI::Setup();
  // Arm and ShowObject find their objects through this list; without it ShowObject does nothing
  // and Arm stores the action without a button.
  monoGo = gameObject->GetComponentInChildren<MonoGo>(true);
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorFacebookManager_starter>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorFacebookManager_onLogin>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorFacebookManager_onPlay>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorFacebookManager_idle>(this));
}

void ActorFacebookManager_starter::Set() {
  name = EnumAI::Starter;
  behaviour = [a = actor](Entity, Entity, BehAction) { return StarterBody(a); };
}

void ActorFacebookManager_onLogin::Set() {
  name = EnumAI::onLogin;
  trigger = [a = actor](Entity, EnumAI) { return LoginTrigger(a); };
  behaviour = [a = actor](Entity, Entity, BehAction) { return LoginBody(a); };
}

void ActorFacebookManager_onPlay::Set() {
  name = EnumAI::onPlay;
  trigger = [a = actor](Entity, EnumAI) { return PlayTrigger(a); };
  behaviour = [a = actor](Entity, Entity, BehAction) { return PlayBody(a); };
}

void ActorFacebookManager_idle::Set() {
  name = EnumAI::idle;
  onepunchBeh = true;
  trigger = [a = actor](Entity, EnumAI) { return IdleTrigger(a); };
  behaviour = [a = actor](Entity, Entity, BehAction) { return IdentityBody(a); };
}

void ActorFacebookManager::InitCallback() {
  auto& sdk = Sdk::Get();
  if (sdk.IsInitialized()) sdk.ActivateApp();
  else engine::Log().error("Failed to Initialize the Facebook SDK");
}

void ActorFacebookManager::OnHideGame(bool isGameShown) {
  // Stops the layer's time while the SDK hides the game and sets it back to normal speed
  // afterwards.
  if (layer) layer->timeScale = isGameShown ? 1.0f : 0.0f;
}

void ActorFacebookManager::FacebookLogin() {
  Sdk::Get().LogInWithReadPermissions({"public_profile"},
                                      [this](const engine::social::LoginResult& r) { AuthCallback(r); });
}

// Only logs the outcome. The flow goes on through IdleTrigger, which sees the login in the SDK's
// own state.
void ActorFacebookManager::AuthCallback(const engine::social::LoginResult& result) {
  const auto* token = Sdk::Get().CurrentAccessToken();
  if (result.loggedIn && token) {
    engine::Log().info("{}", token->userId);
    for (auto& perm : token->permissions) engine::Log().info("{}", perm);
  } else {
    engine::Log().info("User cancelled login");
  }
}

void ActorFacebookManager::FacebookLogout() { Sdk::Get().LogOut(); }

void ActorFacebookManager::GetName() {
  Sdk::Get().API("me?fields=name", [this](const engine::social::GraphResult& r) {
    // An answer without an object leaves onName false, so IdentityBody runs to its timeout and
    // saves nothing.
    if (!r.resultDictionary || !r.resultDictionary->is_object()) return;
    for (auto& [key, value] : r.resultDictionary->items()) {
      // The answer is outside input: only a name's capped form is logged or kept.
      const std::string text = key == "name" ? engine::CapName(TextOf(value)) : TextOf(value);
      engine::Log().info("{} : {}", key, text);
      if (key == "name") {
        nameUnit = text;
        onName = true;
      }
    }
  });
}

void ActorFacebookManager::GetPic() {
  Sdk::Get().API("me/picture?type=square&height=128&width=128", [this](const engine::social::GraphResult& r) {
    std::vector<uint8_t> bytes;
    if (r.texture) bytes = engine::EncodeJpeg(*r.texture, 40);
    // A missing texture and a failed encoding both end up with no bytes and take the fallback,
    // which is not written through SocialPicture.
    if (!bytes.empty()) {
      bytesIconUnit = std::move(bytes);
      SocialPicture::Write(bytesIconUnit);
    } else {
      bytesIconUnit = SocialPicture::Fallback();
    }
    // Set after the bytes are in place, because IdentityBody encodes them as soon as it sees the
    // flag.
    onPic = true;
  });
}

void ActorFacebookManager::Arm(int target, std::function<void()> action) {
  if (target < 0 || target >= static_cast<int>(actions_.size())) return;
  // Noted before the move, which leaves `action` in an unspecified state.
  const bool armed = static_cast<bool>(action);
  actions_[static_cast<size_t>(target)] = std::move(action);
  // The button object of the target answers taps while armed.
  MonoGo* g = monoGo.Get();
  // The action is already stored at this point, so Press works for a target that has no button
  // object.
  if (!g || target >= static_cast<int>(g->goList.size())) return;
  engine::GameObject* o = g->goList[static_cast<size_t>(target)].Get();
  if (auto* button = o ? o->GetComponent<MonoTriggerUI_TapToImage>() : nullptr) {
    // The button goes through Press instead of holding the action itself, so a tap also uses up
    // the arming.
    if (armed) button->action = [this, target] { Press(target); };
    else button->action = nullptr;
  }
}

bool ActorFacebookManager::Armed(int target) const {
  return target >= 0 && target < static_cast<int>(actions_.size()) && actions_[static_cast<size_t>(target)];
}

bool ActorFacebookManager::Press(int target) {
  if (!Armed(target)) return false;
  // Cleared before it runs: each arming serves one press.
  auto action = std::move(actions_[static_cast<size_t>(target)]);
  // A moved-from function need not be empty, hence the explicit clear. Doing it before the call
  // lets the action arm the same target again without losing that.
  actions_[static_cast<size_t>(target)] = nullptr;
  action();
  return true;
}

// Index 0 is the login panel and 2 the play target; an index outside the list is ignored.
void ActorFacebookManager::ShowObject(int index, bool on) {
  MonoGo* g = monoGo.Get();
  if (!g || index < 0 || index >= static_cast<int>(g->goList.size())) return;
  if (engine::GameObject* o = g->goList[static_cast<size_t>(index)].Get()) o->SetActive(on);
}
