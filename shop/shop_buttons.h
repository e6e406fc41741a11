#pragma once
// Scene scripts that turn a screen element into a shop element: a store buy
// button, a crystal buy button and a price label. Each buy button buys once
// per enable.
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/object.h"
#include "engine/routine.h"
#include "engine/view.h"
#include "framework/buttons.h"
#include "shop/catalogue.h"
#include "shop/in_app.h"

class InAppMonoBuy : public engine::ObjComponent {
 public:
  std::string idInap;
  engine::Ref<MonoMouseOnTriggerEnterButton> monoButtonOk;
  std::function<void()> actionAfterPurchase;

  void Configure(const nlohmann::json& j) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  bool Running() const { return rotineBuyHandle.IsRunning(); }
  // The outcome of this enable's purchase; none before its press.
  std::optional<PurchaseOutcome> LastOutcome() const { return lastOutcome_; }

 private:
  friend struct StoreBuySteps;
  engine::RoutineHandle rotineBuyHandle;
  std::string buttonName_;
  std::optional<PurchaseOutcome> lastOutcome_;
};

class InAppMonoBuyCrystal : public engine::ObjComponent {
 public:
  ProductsCrystal idInapCrystal = ProductsCrystal::none;
  engine::Ref<MonoMouseOnTriggerEnterButton> monoButton;
  engine::Ref<engine::TextMesh> txtPrice;
  std::function<void()> actionAfterPurchase;

  void Configure(const nlohmann::json& j) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  bool Running() const { return rotineBuyHandle.IsRunning(); }

  // "50 <sprite=...>": the price and the crystal icon.
  static std::string PriceText(int32_t price);

 private:
  friend struct CrystalBuySteps;
  engine::RoutineHandle rotineBuyHandle;
  bool check = false;
  bool delivered_ = false;  // the grant of this press has run
  std::string buttonName_, txtPriceName_;
  void Deliver();
};

class InAppMonoPrice : public engine::ObjComponent {
 public:
  std::string idInap;
  engine::Ref<engine::TextMesh> txtProfit, txtPrice, txtPricex2;

  void Configure(const nlohmann::json& j) override;
  void Awake() override;
  void OnEnable() override;

  // A store price in its default decimal text, a space and the currency code.
  static std::string PriceLabel(double price, const std::string& iso);
  // What the label shows for a product: its store price (doubled for the x2
  // label), or the "unavailable" term when no ready store offers it.
  static std::string PriceText(const std::string& id, bool doubled = false);
  static constexpr const char* kUnavailableTerm = "txt_shop_unavailable";

 private:
  std::string profitName_, priceName_, pricex2Name_;
};
