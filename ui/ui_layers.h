#pragma once
// The tutorial overlay's layer.
#include "engine/layer.h"

class LayerTooltip : public engine::Layer {
 public:
  static inline engine::LayerRef<LayerTooltip> inst;
  void Setup() override;
};
