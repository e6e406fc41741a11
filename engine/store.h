#pragma once
// The in-app store as the game sees it: products registered by id, their
// prices once the store is ready, purchases whose end is reported to one
// listener, and a ledger of purchases not yet granted, kept in a file and
// replayed at the next initialisation.
//
// Two backends. "none" (the default): there is no store on this machine, the
// initialisation fails and nothing is sold. "test": behaves like a platform's
// sandbox store: the products of its price table are on offer, a payment ends
// after a short delay of game time, and a test can make the next payment fail
// or be cancelled. Neither takes real payments. Everything runs on the main
// thread; the store's clock moves only through Advance.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::store {

enum class ProductKind { Consumable, NonConsumable, Subscription };

struct ProductDefinition {
  std::string id;
  ProductKind kind = ProductKind::Consumable;
};

struct Product {
  std::string id;
  double localizedPrice = 0;
  std::string isoCurrencyCode;
  bool availableToPurchase = false;
};

struct Purchase {
  std::string transactionId;
  std::string productId;
  bool replayed = false;  // paid in an earlier run and not granted then
};

enum class ProcessingResult { Complete, Pending };

enum class FailureReason {
  UserCancelled,          // the player closed the store's dialog
  PaymentDeclined,        // the payment did not go through
  ProductUnavailable,     // not offered by this store
  PurchasingUnavailable,  // no store, or not initialised
};
const char* ToString(FailureReason reason);

// The game's side: ActorInApp.
class Listener {
 public:
  virtual ~Listener() = default;
  virtual void OnInitialized() = 0;
  virtual void OnInitializeFailed(const std::string& reason) = 0;
  // A paid purchase: grant it. Complete finishes it (it leaves the ledger);
  // Pending keeps it in the ledger for the next initialisation.
  virtual ProcessingResult ProcessPurchase(const Purchase& purchase) = 0;
  virtual void OnPurchaseFailed(const Purchase& purchase, FailureReason reason) = 0;
};

// A store platform.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::string Name() const = 0;
  // The store's products among the definitions; nothing, with the reason, when
  // there is no store to reach.
  virtual std::optional<std::vector<Product>> Initialize(const std::vector<ProductDefinition>& definitions,
                                                         std::string& error) = 0;
  // The store's dialog for one purchase; its end comes out of Advance.
  virtual void StartPayment(const Purchase& purchase) = 0;
  struct Ended {
    Purchase purchase;
    std::optional<FailureReason> failure;  // none: paid
  };
  virtual std::vector<Ended> Advance(double seconds) = 0;
  // Sandbox stores: the next payment started ends with this failure. False
  // when this store cannot be told so.
  virtual bool FailNextPayment(FailureReason) { return false; }
};

std::unique_ptr<Backend> MakeNoStore();

struct TestStoreConfig {
  std::map<std::string, double> prices;  // what is on offer, by product id
  std::string currency = "USD";
  double paymentSeconds = 0.5;  // from the purchase to its report, in game time
};
std::unique_ptr<Backend> MakeTestStore(TestStoreConfig config);

// A purchase the store has started and the game has not finished.
struct LedgerEntry {
  enum class State { Paying, Paid };
  std::string transactionId;
  std::string productId;
  std::string store;  // the backend's name: only that store replays it
  State state = State::Paying;
};
const char* ToString(LedgerEntry::State state);

class Store {
 public:
  static Store& Get();

  // Puts a backend in (none when null) with the file of its ledger (empty: the
  // ledger lives in memory only); products, listener and payments under way
  // are forgotten, the ledger is read again.
  void SetBackend(std::unique_ptr<Backend> backend, std::filesystem::path ledgerFile = {});
  std::string BackendName() const;

  // Registers the products and initialises. The listener hears OnInitialized
  // or OnInitializeFailed at once; after OnInitialized every paid purchase of
  // the ledger is replayed through ProcessPurchase, and purchases that were
  // still in the store's dialog when the last run ended (never paid) are dropped.
  void Initialize(std::vector<ProductDefinition> definitions, Listener* listener);
  // The listener is going: nothing is reported to it any more.
  void ForgetListener(const Listener* listener);
  bool Ready() const { return ready_; }
  const std::vector<Product>& Products() const { return products_; }
  const Product* FindProduct(std::string_view id) const;

  // Starts the purchase of an offered product: its transaction id, or nothing
  // with the reason (store not ready, product not offered).
  std::optional<std::string> InitiatePurchase(const std::string& productId, FailureReason& whyNot);
  // The store's clock: payments that end are reported from here.
  void Advance(double seconds);
  bool FailNextPayment(FailureReason reason);

  const std::vector<LedgerEntry>& Ledger() const { return ledger_; }
  const std::filesystem::path& LedgerFile() const { return ledgerFile_; }

 private:
  Store();
  void ReadLedger();
  void WriteLedger();
  LedgerEntry* Find(const std::string& transactionId);
  void Erase(const std::string& transactionId);
  // Hands a paid purchase to the listener; true when it was finished.
  bool Deliver(const Purchase& purchase);
  std::string NewTransactionId();

  std::unique_ptr<Backend> backend_;
  std::filesystem::path ledgerFile_;
  std::vector<LedgerEntry> ledger_;
  std::vector<Product> products_;
  Listener* listener_ = nullptr;
  bool ready_ = false;
  uint64_t counter_ = 0;
};

}  // namespace engine::store
