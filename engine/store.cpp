/*
 * Takes a purchase from request to grant, with a ledger as its record. InitiatePurchase enters it
 * as Paying and starts the backend's payment; Advance collects payments that ended, erases the
 * failed ones and marks the others Paid, and Deliver hands those to the listener and erases them
 * once it answers Complete. SetBackend has to come before Initialize: it clears the listener,
 * products and ready flag and reads the ledger that Initialize then replays. Of the two backends
 * here, one has no store and the other plays payments out over game time.
 */
#include "engine/store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/file_commit.h"
#include "engine/log.h"
#include "engine/plain_file.h"

namespace engine::store {

const char* ToString(FailureReason reason) {
  switch (reason) {
    case FailureReason::UserCancelled: return "cancelled";
    case FailureReason::PaymentDeclined: return "payment declined";
    case FailureReason::ProductUnavailable: return "product unavailable";
    case FailureReason::PurchasingUnavailable: return "purchasing unavailable";
  }
  // Reached only by a value outside the four reasons, such as one cast from an integer.
  return "?";
}

// WriteLedger puts these words in the file, so StateFrom has to know the same spelling or saved
// purchases are skipped on reading.
const char* ToString(LedgerEntry::State state) { return state == LedgerEntry::State::Paid ? "paid" : "paying"; }

namespace {

// Far more purchases than a player makes; a larger file is not a ledger of ours.
constexpr size_t kMaxLedgerBytes = 16u * 1024u * 1024u;

// Its failed Initialize keeps Store from becoming ready, so InitiatePurchase turns requests down
// before StartPayment is reached.
class NoStore final : public Backend {
 public:
  std::string Name() const override { return "none"; }
  std::optional<std::vector<Product>> Initialize(const std::vector<ProductDefinition>&, std::string& error) override {
    error = "there is no store on this machine";
    return std::nullopt;
  }
  void StartPayment(const Purchase&) override {}
  std::vector<Ended> Advance(double) override { return {}; }
};

// Payments wait in a list and count down as Advance is called; StartPayment itself reports
// nothing.
class TestStore final : public Backend {
 public:
  explicit TestStore(TestStoreConfig c) : config_(std::move(c)) {}

  std::string Name() const override { return "test"; }

  // Succeeds even when no definition has a price, with an empty list. The result follows the order
  // of the definitions, not of the price table.
  std::optional<std::vector<Product>> Initialize(const std::vector<ProductDefinition>& definitions,
                                                 std::string&) override {
    std::vector<Product> offered;
    for (const auto& d : definitions) {
      auto it = config_.prices.find(d.id);
      if (it == config_.prices.end()) continue;  // not set up in this store: not on offer
      offered.push_back({d.id, it->second, config_.currency, true});
    }
    return offered;
  }

  // An armed failure goes with this one payment and is then disarmed, so the next payment succeeds
  // unless FailNextPayment is called again.
  void StartPayment(const Purchase& purchase) override {
    payments_.push_back({purchase, config_.paymentSeconds, armed_});
    armed_.reset();
  }

  // A payment of 0.5 s stepped by 0.2 s has about 0.3, 0.1 and then -0.1 left, so the third call
  // reports it. A length of 0 ends at the next call, even one of 0 seconds.
  std::vector<Ended> Advance(double seconds) override {
    std::vector<Ended> ended;
    for (auto it = payments_.begin(); it != payments_.end();) {
      it->remaining -= seconds;
      if (it->remaining > 0) {
        ++it;
        continue;
      }
      ended.push_back({it->purchase, it->failure});
      it = payments_.erase(it);
    }
    return ended;
  }

  bool FailNextPayment(FailureReason reason) override {
    armed_ = reason;
    return true;
  }

 private:
  struct Payment {
    Purchase purchase;
    double remaining;
    std::optional<FailureReason> failure;
  };
  TestStoreConfig config_;
  std::vector<Payment> payments_;
  std::optional<FailureReason> armed_;
};

std::optional<LedgerEntry::State> StateFrom(const std::string& s) {
  if (s == "paid") return LedgerEntry::State::Paid;
  if (s == "paying") return LedgerEntry::State::Paying;
  return std::nullopt;
}

}  // namespace

std::unique_ptr<Backend> MakeNoStore() { return std::make_unique<NoStore>(); }

// Repairs the config before the backend gets it: 0 and 3600 s are accepted, while -1, 3601 and NaN
// become 0.5 s. A price of 0 stays on offer.
std::unique_ptr<Backend> MakeTestStore(TestStoreConfig config) {
  if (!std::isfinite(config.paymentSeconds) || config.paymentSeconds < 0 || config.paymentSeconds > 3600) {
    Log().error("test store: a payment time of {} s is not one; 0.5 s it is", config.paymentSeconds);
    config.paymentSeconds = 0.5;
  }
  for (auto it = config.prices.begin(); it != config.prices.end();) {
    if (!std::isfinite(it->second) || it->second < 0) {
      Log().error("test store: the price of {} is not a price; it is not offered", it->first);
      it = config.prices.erase(it);
    } else {
      ++it;
    }
  }
  return std::make_unique<TestStore>(std::move(config));
}

Store& Store::Get() {
  static Store s;
  return s;
}

// backend_ is never null, here or after SetBackend, so the other methods call it without a check.
Store::Store() : backend_(MakeNoStore()) {}

// Payments under way go with the old backend. counter_ is not reset, so new transaction ids stay
// apart from those given earlier in the run.
void Store::SetBackend(std::unique_ptr<Backend> backend, std::filesystem::path ledgerFile) {
  backend_ = backend ? std::move(backend) : MakeNoStore();
  ledgerFile_ = std::move(ledgerFile);
  products_.clear();
  listener_ = nullptr;
  ready_ = false;
  ledger_.clear();
  // Comes after the clear: ReadLedger appends to ledger_ and takes an id already in it for a
  // duplicate.
  ReadLedger();
}

std::string Store::BackendName() const { return backend_->Name(); }

// When the backend fails, the method returns before it touches the ledger, so paid purchases wait
// there for an initialisation that succeeds.
void Store::Initialize(std::vector<ProductDefinition> definitions, Listener* listener) {
  listener_ = listener;
  ready_ = false;
  products_.clear();
  std::string error;
  auto offered = backend_->Initialize(definitions, error);
  if (!offered) {
    Log().info("store ({}): not available: {}", BackendName(), error);
    if (listener_) listener_->OnInitializeFailed(error);
    return;
  }
  products_ = std::move(*offered);
  ready_ = true;
  Log().info("store ({}): ready, {} of {} products on offer", BackendName(), products_.size(), definitions.size());
  if (listener_) listener_->OnInitialized();

  // A purchase still in the store's dialog when the last run ended was never paid.
  const std::string name = BackendName();
  // Entries of another backend are left alone, so switching stores does not lose their purchases.
  const auto unpaid = [&](const LedgerEntry& e) { return e.store == name && e.state == LedgerEntry::State::Paying; };
  if (std::any_of(ledger_.begin(), ledger_.end(), unpaid)) {
    for (const auto& e : ledger_)
      if (unpaid(e)) Log().info("store: purchase {} of {} was never paid; dropped", e.transactionId, e.productId);
    std::erase_if(ledger_, unpaid);
    WriteLedger();
  }
  // Copied out first because Deliver erases from ledger_, which would break a loop running over
  // it.
  std::vector<Purchase> replay;
  for (const auto& e : ledger_)
    if (e.store == name && e.state == LedgerEntry::State::Paid) replay.push_back({e.transactionId, e.productId, true});
  for (const auto& p : replay) {
    Log().info("store: purchase {} of {} was paid and not granted; granting it now", p.transactionId, p.productId);
    Deliver(p);
  }
}

// The comparison keeps a listener that was already replaced from removing its successor.
void Store::ForgetListener(const Listener* listener) {
  if (listener_ == listener) listener_ = nullptr;
}

// The pointer leads into products_ and is good only until the next Initialize or SetBackend.
const Product* Store::FindProduct(std::string_view id) const {
  for (const auto& p : products_)
    if (p.id == id) return &p;
  return nullptr;
}

// whyNot is written only when nothing is returned; on success it keeps its old value.
std::optional<std::string> Store::InitiatePurchase(const std::string& productId, FailureReason& whyNot) {
  if (!ready_) {
    whyNot = FailureReason::PurchasingUnavailable;
    return std::nullopt;
  }
  const Product* p = FindProduct(productId);
  if (!p || !p->availableToPurchase) {
    whyNot = FailureReason::ProductUnavailable;
    return std::nullopt;
  }
  std::string id = NewTransactionId();
  // Recorded before the payment starts, so a payment under way has an entry for Advance to find.
  ledger_.push_back({id, productId, BackendName(), LedgerEntry::State::Paying});
  WriteLedger();
  backend_->StartPayment({id, productId, false});
  return id;
}

// One step can end several payments; they are handled one by one, with the ledger updated before
// the listener hears of each.
void Store::Advance(double seconds) {
  for (const auto& e : backend_->Advance(seconds)) {
    if (e.failure) {
      Erase(e.purchase.transactionId);
      WriteLedger();
      Log().info("store: purchase {} of {} ended: {}", e.purchase.transactionId, e.purchase.productId,
                 ToString(*e.failure));
      if (listener_) listener_->OnPurchaseFailed(e.purchase, *e.failure);
      continue;
    }
    // Paid: on record before the grant, so a run that ends in between grants it next time.
    if (LedgerEntry* entry = Find(e.purchase.transactionId)) entry->state = LedgerEntry::State::Paid;
    else ledger_.push_back({e.purchase.transactionId, e.purchase.productId, BackendName(), LedgerEntry::State::Paid});
    WriteLedger();
    Deliver(e.purchase);
  }
}

bool Store::FailNextPayment(FailureReason reason) { return backend_->FailNextPayment(reason); }

bool Store::Deliver(const Purchase& purchase) {
  if (!listener_) return false;  // stays paid in the ledger for the next initialisation
  // What the grant writes and the ledger without the purchase land in one
  // commit: a run that ends at any instant either grants it again or never.
  files::Batch batch;
  // Pending leaves here before the erase, so the entry stays Paid and is replayed by a later
  // Initialize.
  if (listener_->ProcessPurchase(purchase) != ProcessingResult::Complete) return false;
  Erase(purchase.transactionId);
  WriteLedger();
  return true;
}

LedgerEntry* Store::Find(const std::string& transactionId) {
  for (auto& e : ledger_)
    if (e.transactionId == transactionId) return &e;
  return nullptr;
}

void Store::Erase(const std::string& transactionId) {
  std::erase_if(ledger_, [&](const LedgerEntry& e) { return e.transactionId == transactionId; });
}

// The counter starts at 0 in each run and the time tells runs apart; within one millisecond the
// counter does. For "test" at 5000 ms the first two ids are test-5000-1 and test-5000-2.
std::string Store::NewTransactionId() {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::Now().time_since_epoch()).count();
  return BackendName() + "-" + std::to_string(ms) + "-" + std::to_string(++counter_);
}

// Clearing ledgerFile_ is how this method switches to memory only, since WriteLedger does nothing
// without a path.
void Store::ReadLedger() {
  if (ledgerFile_.empty()) return;
  // Opened without blocking and read only when it is a plain file: a FIFO in its place held the start for ever.
  const PlainFileRead file = ReadPlainFile(ledgerFile_, kMaxLedgerBytes);
  if (file.status == PlainFileRead::Status::Missing) return;  // no unfinished purchases
  if (file.status == PlainFileRead::Status::Failed) {
    // Not written over either: what it holds is unknown.
    Log().error("store: the ledger {} cannot be read ({}); this run keeps its ledger in memory", ledgerFile_.string(),
                file.why);
    ledgerFile_.clear();
    return;
  }
  // With exceptions off, malformed text gives a discarded value. That and the null used for
  // something other than a file both fail the object test below and take the same way aside.
  nlohmann::json j = file.status == PlainFileRead::Status::Read ? nlohmann::json::parse(file.text, nullptr, false)
                                                                 : nlohmann::json();
  const auto list = j.is_object() ? j.find("purchases") : j.end();
  if (!j.is_object() || list == j.end() || !list->is_array()) {
    // Moved aside, never written over: it may hold a paid purchase.
    const std::string what = file.status == PlainFileRead::Status::NotAFile ? file.why + ", not a file" : "unreadable";
    std::string err;
    const auto aside = files::SetAside(ledgerFile_, false, err);
    if (!aside) {
      Log().error("store: the ledger {} is {} and could not be moved aside ({}); this run keeps its ledger "
                  "in memory",
                  ledgerFile_.string(), what, err);
      ledgerFile_.clear();
    } else {
      Log().error("store: the ledger {} is {}; moved aside as {}", ledgerFile_.string(), what,
                  aside->filename().string());
    }
    return;
  }
  for (const auto& item : *list) {
    // A missing key and a value that is not a string both come back empty, so a numeric
    // transactionId is skipped like an absent one.
    auto text = [&](const char* key) {
      auto it = item.is_object() ? item.find(key) : item.end();
      return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    LedgerEntry e{text("transactionId"), text("productId"), text("store")};
    const auto state = StateFrom(text("state"));
    // Find refuses a repeated transaction id: the first entry stays, and a purchase cannot be
    // replayed twice.
    if (e.transactionId.empty() || e.productId.empty() || e.store.empty() || !state || Find(e.transactionId)) {
      Log().error("store: a ledger entry without transaction, product, store or state is skipped: {}", item.dump());
      continue;
    }
    e.state = *state;
    ledger_.push_back(std::move(e));
  }
}

// Writes the whole ledger anew, so callers change ledger_ first and then call this.
void Store::WriteLedger() {
  if (ledgerFile_.empty()) return;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& e : ledger_)
    list.push_back({{"transactionId", e.transactionId},
                    {"productId", e.productId},
                    {"store", e.store},
                    {"state", ToString(e.state)}});
  // An empty ledger still gives an object with a "purchases" array, which ReadLedger accepts as
  // having no entries.
  const nlohmann::ordered_json doc = {{"purchases", list}};
  if (!files::Stage(ledgerFile_, doc.dump(1) + "\n"))
    Log().error("store: the ledger {} could not be written; the previous one is kept", ledgerFile_.string());
}

}  // namespace engine::store
