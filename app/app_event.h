#pragma once
// A no-argument event whose handlers run in the order they were added.
// Subscribing returns a token; dropping the token unsubscribes, so a handler
// owned by a destroyed actor is never called.
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

class AppEvent {
 public:
  using Handler = std::function<void()>;

  class Subscription {
   public:
    Subscription() = default;
    Subscription(std::weak_ptr<std::vector<std::shared_ptr<Handler>>> list, std::shared_ptr<Handler> h)
        : list_(std::move(list)), handler_(std::move(h)) {}
    Subscription(Subscription&&) noexcept = default;
    Subscription& operator=(Subscription&& o) noexcept {
      Reset();
      list_ = std::move(o.list_);
      handler_ = std::move(o.handler_);
      return *this;
    }
    ~Subscription() { Reset(); }
    void Reset() {
      if (auto l = list_.lock(); l && handler_) std::erase(*l, handler_);
      handler_.reset();
      list_.reset();
    }
    bool Active() const { return handler_ && !list_.expired(); }

   private:
    std::weak_ptr<std::vector<std::shared_ptr<Handler>>> list_;
    std::shared_ptr<Handler> handler_;
  };

  [[nodiscard]] Subscription Subscribe(Handler h) {
    auto sp = std::make_shared<Handler>(std::move(h));
    handlers_->push_back(sp);
    return Subscription(handlers_, sp);
  }
  bool Empty() const { return handlers_->empty(); }
  size_t Count() const { return handlers_->size(); }
  // Handlers added or removed while raising take effect from the next raise;
  // one removed during this raise is not called.
  void Raise() {
    auto copy = *handlers_;
    for (auto& h : copy)
      if (std::find(handlers_->begin(), handlers_->end(), h) != handlers_->end()) (*h)();
  }

 private:
  std::shared_ptr<std::vector<std::shared_ptr<Handler>>> handlers_ =
      std::make_shared<std::vector<std::shared_ptr<Handler>>>();
};
