#pragma once
// The events and offers overlay's layer.
#include "engine/layer.h"

class LayerEvent : public engine::Layer {
 public:
  static inline engine::LayerRef<LayerEvent> inst;
  void Setup() override;
};
