#pragma once
// The modal popup every store offer shares (starter pack, everyday promo,
// spin-limit subscription, mini-boat, timed promos): a dimmer fades in, the
// panel drops from above the screen, OK buys through the store, Cancel closes,
// and the panel rises out again while the dimmer fades.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/object.h"
#include "engine/routine.h"
#include "framework/buttons.h"
#include "framework/view_holders.h"
#include "shop/in_app.h"
#include "shop/save_events.h"

struct ComponentAI;

namespace offers {

constexpr engine::Vec3 kPanelStart{540, 2598, 0};  // above the top edge; the panel leaves to here too
constexpr engine::Vec3 kShadowAt{540, 960, 0};
constexpr float kShadowInTime = 0.5f;
constexpr float kShadowOutTime = 0.4f;
constexpr const char* kTutorialLayer = "LayerTooltip";

// The live input layer's name.
const std::string& LiveLayer();
// A raid is on (the island scene holds an enemy city).
bool RaidOn();
bool TutorialFirstRunOver();
bool HaveController();
bool Online();

// An offer's record in the live table, looked up at every call: a resume
// replaces the table's records, so nobody keeps one across frames. An id the
// table lacks gets its built-in record.
RareBanner& Record(const std::string& id);
RareBannerSubscription& Subscription(const std::string& id);

// What differs between the popup's users.
struct PopupSettings {
  std::string productID;         // what OK buys
  std::string panelTemplate;     // "banner_" + id; the promos use the id itself
  std::string recordID;          // the offer table's record; empty: none (mini-boat, promos)
  std::string inputLayer = "UI_Shop";
  bool rememberLayer = true;     // false: the host's own layerBackWork is kept (promos)
  bool hideCrystal = true;       // the panel's crystal button takes no part
  bool showEvent = false;        // "custom_show_banner_" + id once OK is live
  bool frameAfterPurchase = true;
  // Above 0: after passing the give-way test, wait this long and test again.
  double recheckAfter = 0;
  // Gives way (the body ends at once, nothing opens) while this holds.
  std::function<bool()> givesWay;
  // After a completed purchase, before the panel moves out.
  std::function<void(engine::GameObject* panel)> afterPurchase;
  // After the move-out, before input goes back; bought tells the outcome.
  std::function<void(bool bought)> afterClose;
};

// The actor that runs a popup: its machine's continue flag is the close signal.
struct PopupHost {
  engine::Ref<engine::Actor> actor;
  std::string* layerBackWork = nullptr;  // the actor's field, read while the actor lives
  ComponentAI* Machine() const;
};

template <class A>
PopupHost HostOf(A* a) {
  return PopupHost{engine::Ref<engine::Actor>(a), &a->layerBackWork};
}

enum class PopupStep { opening, open, buying, closing };
const char* ToString(PopupStep s);

// One open popup.
struct OpenPopup : std::enable_shared_from_this<OpenPopup> {
  PopupSettings settings;
  PopupHost host;
  GoRef shadow, panel;
  engine::Ref<MonoMouseOnTriggerEnterButton> ok, cancel;
  engine::RoutineHandle buyRoutine;
  PopupStep step = PopupStep::opening;
  std::string waitingFor = "slide-in";
  std::optional<PurchaseOutcome> outcome;
  bool closing = false;

  // Cancel, or the end of a purchase: the panel leaves, then input goes back,
  // the continue flag is set and both objects go. Runs once.
  void Close(bool bought);
};

// The popup as the body of an offer's state; ends one frame after the close.
engine::Routine RunPopup(PopupHost host, PopupSettings settings);

// Fades the dimmer out and sends the panel up to kPanelStart; `action` runs
// once, when the panel has arrived (at once without a panel).
void MoveOut(GoRef shadow, GoRef panel, std::function<void()> action);

// The popup now open (null when none), and the last one's end.
std::shared_ptr<OpenPopup> Current();
struct LastResult {
  std::string productID;
  std::string outcome;  // "complete", "failed", "cancelled", "unavailable", "closed"
  bool bought = false;
};
const std::optional<LastResult>& Last();
void ForgetLast();

// Each offer actor describes where it stands, for the state section, while it lives.
void Describe(const std::string& offer, engine::Ref<engine::Actor> actor,
              std::function<nlohmann::ordered_json()> what);

}  // namespace offers
