#pragma once
// Value watches: a routine on a layer that reads a value once per frame and
// reports it at its first check and in every later frame in which it differs
// from the value last reported. Counters and bars use them so that they redraw
// only on change. A watch ends when its owner entity is released or its layer
// goes away.
#include <functional>
#include <utility>

#include "engine/entity.h"
#include "engine/layer.h"
#include "engine/routine.h"

namespace detail {

template <class T>
engine::Routine WatchValue(engine::Entity owner, std::function<T()> selector, std::function<void(const T&)> report) {
  auto alive = [owner] { return engine::World::Get().IsAlive(owner); };
  if (!alive()) co_return;
  T last = selector();
  report(last);
  for (;;) {
    co_await engine::NextFrame{};
    if (!alive()) co_return;
    T now = selector();
    if (now == last) continue;
    last = now;
    report(now);
  }
}

}  // namespace detail

struct Observe {
  // Null layer: nothing is watched.
  template <class T>
  static engine::RoutineHandle Watch(engine::Layer* layer, engine::Entity owner, std::function<T()> selector,
                                     std::function<void(const T&)> report) {
    if (!layer || !selector || !report) return {};
    return layer->Run(detail::WatchValue<T>(owner, std::move(selector), std::move(report)));
  }
};
