#include "shop/shop_buttons.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "app/actor_app.h"
#include "app/analytics.h"
#include "app/layer_app.h"
#include "app/localization.h"
#include "app/save_records.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "framework/random.h"
#include "framework/view_holders.h"
#include "shop/in_app.h"
#include "shop/store_hooks.h"

namespace {

// Wait predicates capture the routine's own locals by reference: the frame
// outlives every wait, and closures with non-trivial members in a co_await
// expression are destroyed twice by this compiler.
std::string NameOf(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A named object's component; no name means the script's own object.
template <class T>
T* FindComp(engine::GameObject* self, const std::string& name) {
  engine::GameObject* o = name.empty() ? self : viewholders::Resolve(self, name);
  return o ? o->GetComponent<T>() : nullptr;
}

template <class T>
T* FindOptional(engine::GameObject* self, const std::string& name) {
  return name.empty() ? nullptr : FindComp<T>(self, name);
}

bool AppOnline() {
  // Looked up quietly: with no app actor the game counts as offline.
  ActorApp* app = engine::SceneManager::Get().FindFirstActive<ActorApp>();
  return app && app->onOnline;
}

}  // namespace

// Kept out of the header: the routines reach the private state.
struct StoreBuySteps {
  static engine::Routine Run(engine::Ref<InAppMonoBuy> self) {
    InAppMonoBuy* s = self.Get();
    if (!s) co_return;
    engine::Ref<MonoMouseOnTriggerEnterButton> btn = s->monoButtonOk;
    if (auto* b = btn.Get()) b->interactable(AppOnline());
    co_await engine::WaitUntil{[&btn] {
      auto* b = btn.Get();
      return b && b->interactable();
    }};
    btn->SetAction([btn](engine::Entity) {
      if (auto* b = btn.Get()) b->interactable(false);
    });
    co_await engine::WaitUntil{[&btn] {
      auto* b = btn.Get();
      return !b || !b->interactable();
    }};
    s = self.Get();
    if (!s) co_return;
    // This purchase's own ticket: another purchase ending never ends this wait,
    // and a failure or a cancel ends it without a grant.
    const PurchaseTicket ticket = ActorInApp::Purchase(s->idInap);
    s->lastOutcome_ = ticket.outcome();
    co_await engine::NextFrame{};
    co_await engine::WaitUntil{[&ticket] { return ticket.Done(); }};
    if ((s = self.Get())) s->lastOutcome_ = ticket.outcome();
    co_await engine::NextFrame{};
    if ((s = self.Get()) && s->actionAfterPurchase) s->actionAfterPurchase();
    co_await engine::NextFrame{};
  }
};

struct CrystalBuySteps {
  static engine::Routine Run(engine::Ref<InAppMonoBuyCrystal> self) {
    InAppMonoBuyCrystal* s = self.Get();
    if (!s) co_return;
    s->check = false;
    s->delivered_ = false;
    const int32_t price = ConstShopCrystals::Price(s->idInapCrystal);
    engine::Ref<MonoMouseOnTriggerEnterButton> btn = s->monoButton;
    MonoMouseOnTriggerEnterButton* b = btn.Get();
    if (!b) co_return;
    // Decided once: crystals gained while the window is open do not enable it.
    b->interactable(price >= 0 && StaticGameMethod::CanBuy(price, SaveNewC_static::crystal));
    b->SetAction([self, btn, price](engine::Entity) {
      InAppMonoBuyCrystal* me = self.Get();
      if (!me || me->check) return;
      if (auto* bb = btn.Get()) bb->interactable(false);
      // Checked again at the press: crystals spent elsewhere since the window
      // opened must not take the balance below 0.
      if (price < 0 || !StaticGameMethod::CanBuy(price, SaveNewC_static::crystal)) {
        engine::Log().info("crystal item {}: {} crystals no longer pay {}", ProductsCrystalName(me->idInapCrystal),
                           SaveNewC_static::crystal, price);
        return;
      }
      StaticGameMethod::Buy(price, SaveNewC_static::crystal);
      StaticMetricaEvent::SendMetricaEvent_custom_crystal_bought_something();
      me->check = true;
    });
    co_await engine::WaitUntil{[&self] {
      InAppMonoBuyCrystal* me = self.Get();
      return me && me->check;
    }};
    co_await engine::WaitSeconds{0.1};
    if ((s = self.Get())) s->Deliver();
    co_await engine::NextFrame{};
  }
};

// ---- store button ----------------------------------------------------------------

void InAppMonoBuy::Configure(const nlohmann::json& j) {
  idInap = j.value("idInap", idInap);
  buttonName_ = NameOf(j, "monoButtonOk");
}

void InAppMonoBuy::Awake() {
  if (!monoButtonOk) monoButtonOk = FindComp<MonoMouseOnTriggerEnterButton>(gameObject, buttonName_);
}

void InAppMonoBuy::OnEnable() {
  if (!monoButtonOk) Awake();
  lastOutcome_.reset();
  // On the root layer, so a screen switch under the store dialog does not end it.
  engine::Layer* l = LayerApp::inst ? static_cast<engine::Layer*>(LayerApp::inst) : GetLayer();
  if (!l) return;
  rotineBuyHandle = l->Run(StoreBuySteps::Run(this));
}

void InAppMonoBuy::OnDisable() {
  if (rotineBuyHandle.IsRunning()) rotineBuyHandle.Stop();
}

// ---- crystal button --------------------------------------------------------------

std::string InAppMonoBuyCrystal::PriceText(int32_t price) {
  return fmt::format("{} <sprite=\"crystal1\" index=0>", price);
}

void InAppMonoBuyCrystal::Configure(const nlohmann::json& j) {
  if (auto it = j.find("idInapCrystal"); it != j.end()) {
    if (it->is_number_integer())
      idInapCrystal = static_cast<ProductsCrystal>(it->get<int32_t>());
    else if (it->is_string())
      idInapCrystal = ProductsCrystalFromName(it->get<std::string>());
  }
  buttonName_ = NameOf(j, "monoButton");
  txtPriceName_ = NameOf(j, "txtPrice");
}

void InAppMonoBuyCrystal::Awake() {
  if (!monoButton) monoButton = FindComp<MonoMouseOnTriggerEnterButton>(gameObject, buttonName_);
  if (!txtPrice) txtPrice = FindOptional<engine::TextMesh>(gameObject, txtPriceName_);
}

void InAppMonoBuyCrystal::OnEnable() {
  if (!monoButton) Awake();
  if (engine::TextMesh* t = txtPrice.Get()) t->text = PriceText(ConstShopCrystals::Price(idInapCrystal));
  if (engine::Layer* l = GetLayer()) rotineBuyHandle = l->Run(CrystalBuySteps::Run(this));
}

void InAppMonoBuyCrystal::OnDisable() {
  if (!rotineBuyHandle.IsRunning()) return;
  rotineBuyHandle.Stop();
  // Closed between the press and the grant: the crystals are gone, so the
  // purchase is completed here rather than lost.
  if (check && !delivered_) Deliver();
}

void InAppMonoBuyCrystal::Deliver() {
  if (delivered_) return;
  delivered_ = true;
  // oneCore and allDestroy have no entry: their effect is the window's action.
  if (Products* p = ConstProduct::products().Find(ProductsCrystalName(idInapCrystal)); p && p->profitAction)
    p->profitAction();
  if (actionAfterPurchase) actionAfterPurchase();
}

// ---- price label -----------------------------------------------------------------

std::string InAppMonoPrice::PriceLabel(double price, const std::string& iso) { return fmt::format("{} {}", price, iso); }

std::string InAppMonoPrice::PriceText(const std::string& id, bool doubled) {
  const Products* p = ConstProduct::products().Find(id);
  if (!p || !ActorInApp::Offered(id))
    return localization::LocalizationPackage::Get().GetTranslation(kUnavailableTerm).value_or("Unavailable");
  return PriceLabel(doubled ? p->priceInap * 2.0 : p->priceInap, p->isoInap);
}

void InAppMonoPrice::Configure(const nlohmann::json& j) {
  idInap = j.value("idInap", idInap);
  profitName_ = NameOf(j, "txtProfit");
  priceName_ = NameOf(j, "txtPrice");
  pricex2Name_ = NameOf(j, "txtPricex2");
}

void InAppMonoPrice::Awake() {
  if (!txtProfit) txtProfit = FindOptional<engine::TextMesh>(gameObject, profitName_);
  if (!txtPrice) txtPrice = FindOptional<engine::TextMesh>(gameObject, priceName_);
  if (!txtPricex2) txtPricex2 = FindOptional<engine::TextMesh>(gameObject, pricex2Name_);
}

void InAppMonoPrice::OnEnable() {
  Products* p = ConstProduct::products().At(idInap);
  if (!p) return;
  if (engine::TextMesh* t = txtProfit.Get(); t && !p->listProfitInfoTxt.empty()) t->text = p->listProfitInfoTxt.front();
  if (engine::TextMesh* t = txtPrice.Get()) t->text = PriceText(idInap);
  if (engine::TextMesh* t = txtPricex2.Get()) t->text = PriceText(idInap, true);
}

TARVELLE_REGISTER_COMPONENT(InAppMonoBuy);
TARVELLE_REGISTER_COMPONENT(InAppMonoBuyCrystal);
TARVELLE_REGISTER_COMPONENT(InAppMonoPrice);

namespace {
const bool priceHook =
    (StoreHooks::priceText = [](const std::string& id) { return InAppMonoPrice::PriceText(id); }, true);
const bool crystalHook = (StoreHooks::afterCrystalPurchase =
                              [](engine::GameObject* o, std::function<void()> action) {
                                auto* buy = o ? o->GetComponent<InAppMonoBuyCrystal>() : nullptr;
                                if (buy) buy->actionAfterPurchase = std::move(action);
                                return buy != nullptr;
                              },
                          true);
}  // namespace
