/*
 * Shows the player's balance, level, crystals, raid countdown and shields, and opens the shop.
 * Setup finds the child holders and then calls Set, which writes the first gold value and starts
 * one watch routine on the layer for each of the other displays. Gold goes another way: Tick polls
 * the pending amount, and BookPending moves it into the balance, starts the count-up and passes
 * the amount to the machine's win display. Callbacks and routines keep a weak reference and look
 * the HUD up again before use, because they may run after it has gone.
 */
#include "slots/slot_screen_hud.h"

#include <nlohmann/json.hpp>

#include "app/cooldowns.h"
#include "app/identity.h"
#include "app/panels.h"
#include "app/save_live.h"
#include "app/save_records.h"
#include "app/signals.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "framework/buttons.h"
#include "framework/marks.h"
#include "framework/segments.h"
#include "framework/value_watch.h"
#include "islands/const_hero.h"
#include "raids/save_shield.h"
#include "slots/slot_hooks.h"
#include "slots/slot_records.h"
#include "slots/slot_time.h"

TARVELLE_REGISTER_COMPONENT(ActorUI_SlotsMachine);

namespace {
// The tutorial's shop lesson points at the HUD's shop button.
const bool hudParts = [] {
  // These hooks are installed once during static initialisation, so they look up the current HUD
  // on each call instead of capturing one. Without a HUD the getters return null and hudShop does
  // nothing.
  MachineParts::shopButton = []() -> MonoMouseOnTriggerEnterButton* {
    ActorUI_SlotsMachine* hud = IDentity::actorUI_SlotsMachine.Get();
    MonoGo* go = hud ? hud->monoGo.Get() : nullptr;
    engine::GameObject* o = go && !go->goList.empty() ? go->goList[0].Get() : nullptr;
    return o ? o->GetComponent<MonoMouseOnTriggerEnterButton>() : nullptr;
  };
  MachineParts::hudLayer = []() -> engine::Layer* {
    ActorUI_SlotsMachine* hud = IDentity::actorUI_SlotsMachine.Get();
    return hud ? hud->layer : nullptr;
  };
  MachineParts::hudShop = [] {
    if (ActorUI_SlotsMachine* hud = IDentity::actorUI_SlotsMachine.Get()) hud->SetShop();
  };
  return true;
}();
}  // namespace

using engine::Entity;

namespace {

using Self = engine::Ref<ActorUI_SlotsMachine>;

DataSaveGame& Game() { return save::LiveAsset(DataSaveGame::inst); }

// The button is the first object in the holder's goList; a missing holder, object or component
// gives null, which callers must check.
MonoMouseOnTriggerEnterButton* ShopButton(const engine::Ref<MonoGo>& go) {
  MonoGo* g = go.Get();
  engine::GameObject* o = g && !g->goList.empty() ? g->goList[0].Get() : nullptr;
  return o ? o->GetComponent<MonoMouseOnTriggerEnterButton>() : nullptr;
}

// The shields holder's slots: goList2 of the holder at goList2[3].
std::vector<GoRef> ShieldSlots(const engine::Ref<MonoGo>& go) {
  MonoGo* g = go.Get();
  engine::GameObject* holder = g && g->goList2.size() > 3 ? g->goList2[3].Get() : nullptr;
  MonoGo* h = holder ? holder->GetComponent<MonoGo>() : nullptr;
  // An incomplete hierarchy gives an empty list, so the caller's loop simply does nothing.
  return h ? h->goList2 : std::vector<GoRef>{};
}

// Makes the button usable again 0.1 s after anything left it disabled.
engine::Routine ShopGuard(Self self) {
  for (;;) {
    // The yield has to stay at the top of the loop: the `continue` below comes back here, and
    // without it the routine would spin inside one frame.
    co_await engine::NextFrame{};
    ActorUI_SlotsMachine* hud = self.Get();
    if (!hud) co_return;
    MonoMouseOnTriggerEnterButton* b = ShopButton(hud->monoGo);
    if (!b || b->interactable()) continue;
    co_await engine::WaitSeconds{0.1};
    // HUD and button are both looked up again, since either may have been destroyed during the
    // wait.
    if ((hud = self.Get()))
      if (MonoMouseOnTriggerEnterButton* bb = ShopButton(hud->monoGo)) bb->interactable(true);
  }
}

// Shared by the whole process, so the warning appears once even if the HUD is created again.
bool shopMissingLogged = false;

}  // namespace

// Must run before Setup, which is where the tags are applied; without a "tags" key the existing
// list stays.
void ActorUI_SlotsMachine::Configure(const nlohmann::json& j) {
  if (j.contains("tags")) tags = j["tags"].get<std::vector<int>>();
}

void ActorUI_SlotsMachine::Setup() {
  for (int tag : tags) Tags::Add(entity, tag);
  IDentity::actorUI_SlotsMachine = this;
  monoGo = gameObject->GetComponentInChildren<MonoGo>(true);
  monoTxt = gameObject->GetComponentInChildren<MonoTxt>(true);
  monoPictures = gameObject->GetComponentInChildren<MonoPictures>(true);
  // Children set up after their parent: resolve the lists now.
  if (MonoGo* g = monoGo.Get()) g->Awake();
  if (MonoTxt* t = monoTxt.Get()) t->Awake();
  if (MonoPictures* p = monoPictures.Get()) p->Awake();
  auto& w = engine::World::Get();
  // Stays null when the entity carries no ComponentAI.
  cAI = w.Has<ComponentAI>(entity) ? &w.GetComp<ComponentAI>(entity) : nullptr;
  Set();
}

// Registers the HUD again on every enable, so the hooks above reach the one enabled last.
void ActorUI_SlotsMachine::HandleEnable() {
  IDentity::actorUI_SlotsMachine = this;
  RegisterTick();
}

void ActorUI_SlotsMachine::HandleDisable() {
  // Nothing pending is left behind when the screen goes.
  BookPending();
  UnregisterTick();
}

// Polling means that code granting gold only has to set valueTempGold; no signal is needed.
void ActorUI_SlotsMachine::Tick() { BookPending(); }

void ActorUI_SlotsMachine::BookPending() {
  DataSaveSlotMachine& data = save::LiveAsset(DataSaveSlotMachine::inst);
  // Read before booking, because the machine's win display needs the pending amount itself, not
  // the new balance.
  const int32_t amount = data.valueTempGold;
  if (amount == 0) return;
  const GoldBooking b = ::BookPendingGold();
  // ActorSlotsMachineSet watches this value and prints it as the last win.
  data.valueTempGoldToslot = amount;
  engine::TextMesh* t = NumAt(monoTxt, 0);
  // If booking returns 500 and 620, the counter runs between them over two seconds. A zero result
  // is taken as no animation started, so the final number is written directly.
  if (t && HelperBuffers::AddNumAccumulation(t, static_cast<float>(b.from), static_cast<float>(b.to), kCountUpTime,
                                             TypeTween::InOutCubic) == 0)
    t->text = std::to_string(b.to);
}

// Gold is written once here and has no watch; later changes reach the label through BookPending.
// Without a layer there is nothing to run routines on, so the watches, the guard and the shop
// binding are all skipped.
void ActorUI_SlotsMachine::Set() {
  if (engine::TextMesh* t = NumAt(monoTxt, 0)) t->text = std::to_string(Game().valueGold);
  engine::Layer* l = layer;
  if (!l) return;
  const Self self = this;
  watches_.push_back(l->Run(WatchValue<int32_t>([] { return Game().numCityLevel; }, [self](const int32_t& level) {
    ActorUI_SlotsMachine* hud = self.Get();
    if (!hud) return;
    if (engine::TextMesh* t = NumAt(hud->monoTxt, 1)) t->text = std::to_string(level);
    MonoPictures* p = hud->monoPictures.Get();
    engine::Sprite* bar = p && !p->progressBarImages.empty() ? p->progressBarImages[0].Get() : nullptr;
    HeroBar::Update(bar, level, 1.1f, TypeTween::Linear);
  })));
  watches_.push_back(l->Run(WatchValue<int32_t>([] { return SaveNewC_static::crystal; }, [self](const int32_t& c) {
    if (ActorUI_SlotsMachine* hud = self.Get())
      if (engine::TextMesh* t = NumAt(hud->monoTxt, 2)) t->text = std::to_string(c);
  })));
  watches_.push_back(l->Run(WatchValue<float>([] { return HelperData::GetTimeCooldownToObserver(IDcooldowns::attack); },
                                              [self](const float& s) {
                                                if (ActorUI_SlotsMachine* hud = self.Get())
                                                  if (engine::TextMesh* t = NumAt(hud->monoTxt, 3))
                                                    t->text = SlotTime::Caption(s);
                                              })));
  watches_.push_back(l->Run(WatchValue<int32_t>(
      [] { return save::LiveAsset(DataSaveShield::inst).ShieldRook(); }, [self](const int32_t& shields) {
        ActorUI_SlotsMachine* hud = self.Get();
        if (!hud) return;
        // With 2 shields and 3 slots, slots 0 and 1 are switched on and slot 2 off.
        const std::vector<GoRef> slots = ShieldSlots(hud->monoGo);
        for (size_t i = 0; i < slots.size(); ++i)
          if (engine::GameObject* o = slots[i].Get()) o->SetActive(static_cast<int32_t>(i) < shields);
      })));
  shopGuard_ = l->Run(ShopGuard(self));
  SetShop();
}

void ActorUI_SlotsMachine::SetShop() {
  MonoMouseOnTriggerEnterButton* button = ShopButton(monoGo);
  if (!button) return;
  const Self self = this;
  button->SetAction([self](Entity) {
    ActorUI_SlotsMachine* hud = self.Get();
    // The layer is needed as the parent of both the dimmer and the panel.
    if (!hud || !hud->layer) return;
    if (!engine::Assets::Exists("templates", "UI_Shop")) {
      // The shop comes later; until then the button says so once and stays usable.
      if (!shopMissingLogged) engine::Log().warn("shop panel 'UI_Shop' is missing: the shop button has no target yet");
      shopMissingLogged = true;
      return;
    }
    GoRef shadow = db::CreateShadow(hud->layer);
    if (engine::GameObject* s = shadow.Get())
      if (auto* sr = s->GetComponentInChildren<engine::Sprite>(true)) {
        // In to the dimmer's own depth.
        const engine::Color to = sr->color;
        sr->color.a = 0;
        if (HelperBuffers::AddChangeColor(sr, to, 0.13f) == 0) sr->color = to;
      }
    engine::Broadcast(SignalOnNewPhysicsLayer{"UI_Shop"});
    GoRef panel = engine::SceneManager::Get().Instantiate("UI_Shop", hud->layer, {540, 960, 0});
    engine::GameObject* p = panel.Get();
    if (!p) return;
    // A template without an Actor gets one here, and its Awake and OnEnable are called by hand, in
    // that order.
    if (!p->GetComponent<engine::Actor>()) {
      auto* actor = p->AddComponent<engine::Actor>();
      actor->Awake();
      actor->OnEnable();
    }
    MonoGo* go = p->GetComponentInChildren<MonoGo>(true);
    engine::GameObject* closeObj = go && !go->goList.empty() ? go->goList[0].Get() : nullptr;
    // The close action captures weak references to panel and dimmer, so it copes with either being
    // gone already. It hands input back to the slot screen before destroying them.
    if (auto* close = closeObj ? closeObj->GetComponent<MonoMouseOnTriggerEnterButton>() : nullptr)
      close->SetAction([panel, shadow](Entity) {
        engine::Broadcast(SignalOnNewPhysicsLayer{"LayerSlotsMachine"});
        auto& sm = engine::SceneManager::Get();
        if (engine::GameObject* o = panel.Get()) sm.Destroy(o);
        if (engine::GameObject* o = shadow.Get()) sm.Destroy(o);
      });
  });
}
