#pragma once
// A value watch: shows a value when it starts and again in every frame in
// which the value differs from the one last seen. Run it on the screen's layer;
// it ends with the layer.
#include <functional>

#include "engine/routine.h"

template <class T>
engine::Routine WatchValue(std::function<T()> select, std::function<void(const T&)> show) {
  T last = select();
  show(last);
  for (;;) {
    co_await engine::NextFrame{};
    T now = select();
    if (now == last) continue;
    last = now;
    show(now);
  }
}
