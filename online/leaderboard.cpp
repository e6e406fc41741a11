/*
 * Runs the leaderboard screen and the cup that leads to it. On enabling, the screen fills its rows
 * once from the records held in StaticFirebase; afterwards Tick only forwards touches and retries
 * a pending back request. The cup's starter routine waits until the game is ready, then gives its
 * button one of two jobs: opening the screen for a logged-in player, or showing a login popup. The
 * popup moves input to its own physics layer, and each way out of it has to bring "LayerGame"
 * back.
 */
#include "online/leaderboard.h"

#include <algorithm>

#include "app/actor_app.h"
#include "app/identity.h"
#include "app/save/helper_saving.h"
#include "app/save_records.h"
#include "app/signals.h"
#include "app/social_login.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "engine/social.h"
#include "engine/text.h"
#include "framework/input.h"
#include "online/online_records.h"
#include "online/pictures.h"
#include "ui/const_tooltips.h"

TARVELLE_REGISTER_COMPONENT(ActorLeaderBoard);
TARVELLE_REGISTER_COMPONENT(ActorLeaderBoardCup);

using engine::NextFrame;
using engine::WaitSeconds;
using engine::WaitUntil;

namespace {

// Gives null for an index past the end as well as for an empty reference, so callers need a single
// check.
engine::TextMesh* TextAt(const std::vector<engine::Ref<engine::TextMesh>>& list, size_t i) {
  return i < list.size() ? list[i].Get() : nullptr;
}

// A row: its name, gold and (optionally) rank texts and its picture, from one record.
void FillRow(engine::GameObject* row, const User& u, const std::string* rank) {
  auto* txt = row->GetComponent<MonoTxt>();
  auto* pics = row->GetComponent<MonoPictures>();
  if (txt) {
    // Other players' names go on screen as written: text meshes here take no tags.
    // A long one is set smaller so that it keeps clear of the gold.
    if (auto* t = TextAt(txt->headers, 0)) {
      t->text = u.name;
      size_t chars = 0;
      // Counts characters, not bytes: UTF-8 continuation bytes look like 10xxxxxx and are skipped,
      // so a two-byte letter adds one.
      for (unsigned char c : u.name) chars += (c & 0xC0) != 0x80;
      constexpr size_t kFits = 18;
      // At size 48, a name of 27 characters gets 48 * 18 / 27 = 32; from 36 characters on, the
      // floor of 24 holds.
      if (chars > kFits) t->size = std::max(24.0f, t->size * static_cast<float>(kFits) / static_cast<float>(chars));
    }
    // With a rank the first parameter text is the rank and the second the gold; without one, the
    // gold takes the first text.
    if (rank) {
      if (auto* t = TextAt(txt->numParam, 0)) t->text = *rank;
      if (auto* t = TextAt(txt->numParam, 1)) t->text = std::to_string(u.gold);
    } else if (auto* t = TextAt(txt->numParam, 0)) {
      t->text = std::to_string(u.gold);
    }
  }
  if (pics && !pics->images.empty())
    if (auto* image = pics->images[0].Get()) HelperFierbase::StringToImage128x128(*image, u.icon);
}

Routine CursorOff() {
  // The controller may not exist yet when the screen opens.
  co_await WaitUntil{[] { return IDentity::actorMouseController.Get() != nullptr; }};
  // The screen answers image taps only.
  if (ActorMouseController* c = IDentity::actorMouseController.Get()) c->gameObject->SetActive(false);
}

}  // namespace

void ActorLeaderBoard::Setup() {
  single = this;
  monoGo = gameObject->GetComponent<MonoGo>();
  monoPictures = gameObject->GetComponent<MonoPictures>();
}

void ActorLeaderBoard::HandleEnable() {
  // The handle is kept so that HandleDisable can stop the wait; otherwise a controller appearing
  // late would be switched off after the screen has closed.
  if (layer) cursorOff_ = layer->Run(CursorOff());
  RegisterTick();
  MonoGo* g = monoGo.Get();
  if (g && !g->goList.empty())
    if (engine::GameObject* back = g->goList[0].Get())
      if (auto* tap = back->GetComponent<MonoTriggerUI_TapToImage>())
        tap->SetAction(true, [self = engine::Ref<ActorLeaderBoard>(this)] {
          if (ActorLeaderBoard* a = self.Get()) a->Back();
        });
  Fill();
}

void ActorLeaderBoard::Back() {
  // Set before the first attempt: if the app refuses the change now, Tick finds the flag and tries
  // again.
  backPending_ = true;
  SendBackWhenFree();
}

// The tap's action is spent once pressed: a request the running switch would drop
// left the screen with a back button that did nothing, so it waits for the switch.
void ActorLeaderBoard::SendBackWhenFree() {
  ActorApp* app = ActorApp::single.Get();
  if (app && !app->TakesScreenChange()) return;
  backPending_ = false;
  engine::Broadcast(AddNewLayer{"LayerGame", false});
}

void ActorLeaderBoard::HandleDisable() {
  cursorOff_.Stop();
  // A request still waiting is dropped, or the next opening of the screen would leave again at
  // once.
  backPending_ = false;
  UnregisterTick();
}

void ActorLeaderBoard::Tick() {
  // Must come before the cursor check, whose early return would otherwise hold up the retry.
  if (backPending_) SendBackWhenFree();
  ActorMouseController* cursor = IDentity::actorMouseController.Get();
  if (cursor && cursor->gameObject->ActiveInHierarchy()) return;  // it routes the touches itself
  for (const engine::Touch& t : engine::Input::touches) {
    if (t.phase == engine::TouchPhase::Began) UIPointer::Down(t.position);
    else if (t.phase == engine::TouchPhase::Ended) UIPointer::Up();
  }
}

void ActorLeaderBoard::Fill() {
  MonoGo* g = monoGo.Get();
  if (!g) return;
  // One load serves the whole loop, so the rows all come from the same list. It may be null, which
  // hides every row.
  const auto list = StaticFirebase::listLeaderboard.load();
  for (size_t i = 0; i < g->goList2.size(); ++i) {
    engine::GameObject* row = g->goList2[i].Get();
    if (!row) continue;
    // Rows without an entry stay hidden.
    const bool has = list && i < list->size();
    row->SetActive(has);
    if (!has) continue;
    // The rank is the place in the list, which is ordered richest first. The record's own number
    // won't do, as it counts in ascending gold. With three entries, the first three rows show 1 to
    // 3.
    const std::string rank = std::to_string(i + 1);
    FillRow(row, (*list)[i], &rank);
  }
  engine::GameObject* own = g->goList.size() > 1 ? g->goList[1].Get() : nullptr;
  if (!own) return;
  SaveFirebase identity;
  const bool hasIdentity = HelperSaving::Load(identity, "SaveFirebase");
  identity.nameUnit = engine::CapName(identity.nameUnit);
  // Published only after a successful load, so a failed one can't replace the shared identity with
  // an empty record.
  if (hasIdentity) StaticFirebase::Publish(StaticFirebase::saveFirebase, identity);
  const auto self = StaticFirebase::userSelf.load();
  // The own row needs both a saved identity and a loaded own record; with either missing it stays
  // hidden.
  own->SetActive(hasIdentity && self);
  if (hasIdentity && self) FillRow(own, *self, nullptr);
}

// ---- the cup --------------------------------------------------------------------

namespace {

void ShowGo(MonoGo* g, size_t i, bool on) {
  if (g && i < g->goList.size())
    if (engine::GameObject* o = g->goList[i].Get()) o->SetActive(on);
}

void ShowMarker(ActorLeaderBoardCup* a, bool on) {
  MonoPictures* p = a->monoPictures.Get();
  if (p && !p->sprites.empty())
    if (engine::Sprite* s = p->sprites[0].Get()) s->visible = on;
}

// The waits run in order: mouse controller, end of the starting tooltips, login SDK. The login
// state is read once after them, so the button keeps the job it gets here until the routine runs
// again.
Routine CupStarter(ActorLeaderBoardCup* a) {
  ShowMarker(a, false);
  co_await WaitUntil{[] { return IDentity::actorMouseController.Get() != nullptr; }};
  // The save instance is tested first because it may still be null while this polls.
  co_await WaitUntil{[] { return DataSaveGame::inst && DataSaveGame::inst->tooltipStep >= ConstTooltips::stepEndTolltipsStart; }};
  co_await WaitUntil{[] { return engine::social::Sdk::Get().IsInitialized(); }};
  MonoMouseOnTriggerEnterButton* button = a->button.Get();
  if (engine::social::Sdk::Get().IsLoggedIn()) {
    ShowMarker(a, false);
    ShowGo(a->monoGo.Get(), 1, true);
    if (button) button->SetAction([](engine::Entity) { engine::Broadcast(AddNewLayer{"LayerLeaderBoard", false}); });
  } else {
    ShowMarker(a, true);
    ShowGo(a->monoGo.Get(), 0, true);
    engine::Ref<ActorLeaderBoardCup> self = a;
    if (button) button->SetAction([self](engine::Entity) {
        if (ActorLeaderBoardCup* c = self.Get()) c->OpenLoginPopup();
      });
  }
  co_await NextFrame{};
}

Routine LoginAfter(float seconds) {
  co_await WaitSeconds{seconds};
  // Input returns to the game even when there is no login manager to enable.
  engine::Broadcast(SignalOnNewPhysicsLayer{"LayerGame"});
  if (ActorFacebookManager* m = ActorFacebookManager::Instance()) UtilsProcessor::EnableBehaviour(m->entity, EnumAI::onLogin);
}

}  // namespace

void ActorLeaderBoardCup::Setup() {
  ParentActorAI::Setup();
  single = this;
  monoGo = gameObject->GetComponentInChildren<MonoGo>(true);
  button = gameObject->GetComponentInChildren<MonoMouseOnTriggerEnterButton>(true);
  monoPictures = gameObject->GetComponentInChildren<MonoPictures>(true);
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorLeaderBoardCup_starter>(this));
}

void ActorLeaderBoardCup_starter::Set() {
  name = EnumAI::Starter;
  behaviour = [a = actor](Entity, Entity, BehAction) { return CupStarter(a); };
}

// Takes input away from the island, then wires the popup's two buttons: object 0 of its list
// cancels, object 1 confirms.
void ActorLeaderBoardCup::OpenLoginPopup() {
  engine::Broadcast(SignalOnNewPhysicsLayer{"UI_Bilding"});
  engine::GameObject* popup = engine::SceneManager::Get().Instantiate("banner_FB", layer, {540, 960, 0});
  MonoGo* g = popup ? popup->GetComponentInChildren<MonoGo>(true) : nullptr;
  auto buttonAt = [g](size_t i) -> MonoMouseOnTriggerEnterButton* {
    engine::GameObject* o = g && i < g->goList.size() ? g->goList[i].Get() : nullptr;
    return o ? o->GetComponent<MonoMouseOnTriggerEnterButton>() : nullptr;
  };
  MonoMouseOnTriggerEnterButton* cancel = buttonAt(0);
  MonoMouseOnTriggerEnterButton* ok = buttonAt(1);
  if (!cancel || !ok) {
    // A broken template must not leave the island without input.
    engine::Log().error("banner_FB: no cancel and OK buttons");
    if (popup) engine::SceneManager::Get().Destroy(popup);
    if (auto* b = button.Get()) b->interactable(true);
    engine::Broadcast(SignalOnNewPhysicsLayer{"LayerGame"});
    return;
  }
  cancel->interactable(true);
  engine::Ref<ActorLeaderBoardCup> self = this;
  engine::Ref<MonoMouseOnTriggerEnterButton> cancelRef = cancel, okRef = ok;
  std::weak_ptr<engine::GameObject> popupRef = popup->weak_from_this();
  // Shared by both buttons. Everything is reached through weak references, so a part that is
  // already gone is skipped.
  auto close = [self, cancelRef, okRef, popupRef] {
    if (ActorLeaderBoardCup* c = self.Get())
      if (auto* b = c->button.Get()) b->interactable(true);
    if (auto* b = cancelRef.Get()) b->interactable(false);
    if (auto* b = okRef.Get()) b->interactable(false);
    if (auto p = popupRef.lock()) engine::SceneManager::Get().Destroy(p.get());
  };
  cancel->SetAction([close](engine::Entity) {
    close();
    engine::Broadcast(SignalOnNewPhysicsLayer{"LayerGame"});
  });
  // The delayed login runs on the layer because close destroys the popup first.
  engine::Layer* l = layer;
  // Unlike cancel, this doesn't restore "LayerGame" itself; LoginAfter does so once the delay is
  // over.
  ok->SetAction([close, l](engine::Entity) {
    close();
    if (l) l->Run(LoginAfter(kLoginDelay));
  });
}
