#pragma once
// The live data a save record mirrors. The data layer normally makes it before
// any record runs; a record used on its own (tools, tests) makes it with its
// start values.
#include <memory>

namespace save {

template <class A>
A& LiveAsset(std::unique_ptr<A>& inst) {
  if (!inst) {
    inst = std::make_unique<A>();
    if constexpr (requires { inst->Setup(); }) inst->Setup();
  }
  return *inst;
}

}  // namespace save
