/*
 * Runs the shop panel's own scripts and reports the shop's state. OpenPanel searches the loaded
 * scenes for an open panel; OpenShopScreen returns its name, and ShopState builds on it to
 * describe the notice, buttons, prices, pending purchases and ledger for the state dump.
 * ActorUI_Shop shows or hides the starter pack row each time it is enabled, and MonoStoreNotice
 * appears when no store is available.
 */
#include "shop/shop_screen.h"

#include <nlohmann/json.hpp>

#include "app/const_tooltips.h"
#include "app/save_live.h"
#include "app/save_records.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "engine/store.h"
#include "framework/buttons.h"
#include "shop/in_app.h"
#include "shop/save_events.h"
#include "shop/shop_buttons.h"

TARVELLE_REGISTER_COMPONENT(ActorUI_Shop);
TARVELLE_REGISTER_COMPONENT(MonoStoreNotice);

using engine::NextFrame;

namespace {

// Compared with root object names in full, so a renamed panel template must be renamed here too or
// the shop reads as closed.
constexpr const char* kShopPanels[] = {"UI_Shop", "UI_ShopGoldMashine"};

// Shared by both behaviours below: it waits one frame and ends without doing anything else.
Routine OneFrame() { co_await NextFrame{}; }

// The open shop panel: a live root object of a loaded scene named after its template.
engine::GameObject* OpenPanel(std::string* which = nullptr) {
  for (auto& scene : engine::SceneManager::Get().Scenes())
    for (auto& root : scene->roots) {
      // A root can be empty or already destroyed while still listed, and an inactive panel counts
      // as closed.
      if (!root || root->Destroyed() || !root->ActiveInHierarchy()) continue;
      for (const char* name : kShopPanels)
        if (root->name == name) {
          // Written only on a match, so a caller's empty string stays empty when no panel is open.
          // The first match in scene and root order wins.
          if (which) *which = name;
          return root.get();
        }
    }
  return nullptr;
}

// Values that do not exist are reported as null and lists without entries as empty arrays, so the
// keys set here are present even with the shop closed.
nlohmann::ordered_json ShopState() {
  const auto& store = engine::store::Store::Get();
  nlohmann::ordered_json j;
  j["store"] = store.BackendName();
  j["ready"] = ActorInApp::StoreAvailable();
  std::string screen;
  engine::GameObject* panel = OpenPanel(&screen);
  j["screen"] = panel ? nlohmann::ordered_json(screen) : nlohmann::ordered_json();
  nlohmann::ordered_json notice;
  nlohmann::ordered_json buttons = nlohmann::ordered_json::array();
  if (panel) {
    if (auto* n = panel->GetComponentInChildren<MonoStoreNotice>(); n && !n->Shown().empty()) notice = n->Shown();
    std::vector<InAppMonoBuy*> buys;
    panel->GetComponentsInChildren(buys, false);
    for (InAppMonoBuy* b : buys) {
      // A button hidden by itself or by a parent gets no row.
      if (!b->gameObject->ActiveInHierarchy()) continue;
      nlohmann::ordered_json row;
      row["name"] = b->gameObject->name;
      row["product"] = b->idInap;
      InAppMonoPrice* label = b->gameObject->GetComponent<InAppMonoPrice>();
      // This is the text now on the label, found on the button's own object; it is null if the
      // button has no price label or the label has no text object.
      engine::TextMesh* price = label ? label->txtPrice.Get() : nullptr;
      row["price"] = price ? nlohmann::ordered_json(price->text) : nlohmann::ordered_json();
      MonoMouseOnTriggerEnterButton* button = b->monoButtonOk.Get();
      row["interactable"] = button && button->interactable();
      const auto outcome = b->LastOutcome();
      row["outcome"] = outcome ? nlohmann::ordered_json(ToString(*outcome)) : nlohmann::ordered_json();
      buttons.push_back(std::move(row));
    }
  }
  j["notice"] = notice;
  j["buttons"] = buttons;
  nlohmann::ordered_json prices = nlohmann::ordered_json::object();
  // Worked out afresh for every catalogue product, whether or not a panel is open, so it can
  // differ from a label filled when its button was enabled.
  for (const auto& [id, product] : ConstProduct::products().entries) prices[id] = InAppMonoPrice::PriceText(id);
  j["prices"] = prices;
  nlohmann::ordered_json pending = nlohmann::ordered_json::array();
  if (ActorInApp* a = ActorInApp::inst)
    for (const auto& [transaction, product] : a->PendingProducts())
      pending.push_back({{"transaction", transaction}, {"product", product}});
  j["pending"] = pending;
  j["purchaseProcessed"] = ActorInApp::inst && ActorInApp::inst->purchaseProcessed;
  j["crystals"] = SaveNewC_static::crystal;
  nlohmann::ordered_json ledger = nlohmann::ordered_json::array();
  for (const auto& e : store.Ledger())
    ledger.push_back({{"transaction", e.transactionId},
                      {"product", e.productId},
                      {"store", e.store},
                      {"state", engine::store::ToString(e.state)}});
  j["ledger"] = ledger;
  return j;
}

// Registered during static initialisation; the bool exists only to run the lambda. The function
// itself is handed over, not a result, so no game state is read this early.
const bool shopStateRegistered = [] {
  engine::StateDump::Register("shop", ShopState);
  return true;
}();

}  // namespace

// Empty when neither panel is open.
std::string OpenShopScreen() {
  std::string which;
  OpenPanel(&which);
  return which;
}

ActorUI_Shop_starter::ActorUI_Shop_starter(ActorUI_Shop* a) : GenericBeh(a) { Set(); }

void ActorUI_Shop_starter::Set() {
  name = EnumAI::Starter;
  behaviour = [](Entity, Entity, BehAction) { return OneFrame(); };
}

ActorUI_Shop_onButton::ActorUI_Shop_onButton(ActorUI_Shop* a) : GenericBeh(a) { Set(); }

void ActorUI_Shop_onButton::Set() {
  name = EnumAI::onButton;
  behaviour = [](Entity, Entity, BehAction) { return OneFrame(); };
}

// Only the names are kept here; Setup turns them into objects.
void ActorUI_Shop::Configure(const nlohmann::json& j) {
  itemNames_ = viewholders::Names(j, "goItem");
}

void ActorUI_Shop::Setup() {
  // The base setup comes first because cAI is dereferenced below and must exist by then.
  ParentActorAI::Setup();
  inst = this;
  goItem = viewholders::ResolveObjects(gameObject, itemNames_);
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorUI_Shop_starter>(this));
  UtilsProcessor::AddBehaviour(*cAI, std::make_shared<ActorUI_Shop_onButton>(this));
}

// Needs both an offer that is not closed for good and a tooltip step that has reached
// stepEndTolltipsStart; the step equal to it already passes. A missing "starterpack" record counts
// as an open offer, while offEvent set to true hides the row at any step.
bool ActorUI_Shop::StarterPackRowOn() {
  const DataEventSave00& events = save::LiveAsset(DataEventSave00::inst);
  const auto it = events.dictRareBanners.find("starterpack");
  const bool offerOn = it == events.dictRareBanners.end() || !it->second.offEvent;
  return offerOn && save::LiveAsset(DataSaveGame::inst).tooltipStep >= ConstTooltips::stepEndTolltipsStart;
}

void ActorUI_Shop::HandleEnable() {
  // Set again on each enable, so inst points to the panel enabled last when more than one has been
  // set up.
  inst = this;
  // The row is the first name in the configured goItem list, so the order of that list matters. It
  // is decided only here: an offer closed while the panel stays open does not hide the row until
  // the next enable.
  if (!goItem.empty())
    if (engine::GameObject* row = goItem[0].Get()) row->SetActive(StarterPackRowOn());
}

void MonoStoreNotice::OnEnable() {
  // Checked once per enable, so a store that becomes ready later leaves the notice up until the
  // object is enabled again.
  const bool show = !ActorInApp::StoreAvailable();
  std::vector<engine::TextMesh*> texts;
  gameObject->GetComponentsInChildren(texts);
  // Only the visible flags change, not the active state of the objects, so the notice can be shown
  // again by a later enable.
  for (engine::TextMesh* t : texts) t->visible = show;
  std::vector<engine::Sprite*> pictures;
  gameObject->GetComponentsInChildren(pictures);
  for (engine::Sprite* p : pictures) p->visible = show;
}

// Reads the first text only, which is enough because OnEnable gives the texts it finds the same
// flag. Empty means nothing is on screen, and ShopState then leaves the notice null.
std::string MonoStoreNotice::Shown() const {
  auto* t = gameObject ? gameObject->GetComponentInChildren<engine::TextMesh>(true) : nullptr;
  return t && t->visible && gameObject->ActiveInHierarchy() ? engine::TextMesh::Shown(t->text) : std::string();
}
