#pragma once
// The shop screen "UI_Shop": rows of store buttons and price labels, opened by
// the island HUD's and the slot screen's shop buttons (which also close it).
// Its actor decides which rows show: the starter-pack row (item 0) only while
// that offer is still on and the scripted first run is over. On both shop
// panels a notice says so when no store can sell on this machine.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "framework/actor_bases.h"
#include "framework/view_holders.h"

class ActorUI_Shop;

struct ActorUI_Shop_starter : GenericBeh<ActorUI_Shop> {
  explicit ActorUI_Shop_starter(ActorUI_Shop* a);
  void Set();
};

// Nothing starts it: the starter-pack row sells the pack through its own store button.
struct ActorUI_Shop_onButton : GenericBeh<ActorUI_Shop> {
  explicit ActorUI_Shop_onButton(ActorUI_Shop* a);
  void Set();
};

class ActorUI_Shop : public ParentActorAI<ActorUI_Shop> {
 public:
  // The shop actor while its panel exists; absent once the panel is removed.
  static inline engine::Ref<ActorUI_Shop> inst;
  std::vector<GoRef> goItem;  // the item rows; item 0 is the starter pack

  void Configure(const nlohmann::json& j) override;
  void Setup() override;
  void HandleEnable() override;

  // True when the starter-pack row is to be shown now.
  static bool StarterPackRowOn();

 private:
  std::vector<std::string> itemNames_;
};

// Shows its object's texts and pictures only while no store can sell.
class MonoStoreNotice : public engine::ObjComponent {
 public:
  void OnEnable() override;
  // The notice's text while it shows, else empty.
  std::string Shown() const;
};

// The shop panels that are open: "UI_Shop", "UI_ShopGoldMashine", or empty.
std::string OpenShopScreen();
