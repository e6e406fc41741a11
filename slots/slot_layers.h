#pragma once
// The two slot machines' screen layers and the processors their reels need.
#include "engine/layer.h"

class LayerSlotsMachine : public engine::Layer {
 public:
  static inline engine::LayerRef<LayerSlotsMachine> inst;
  void Setup() override;
  void OnLayerDestroy() override;
};
class LayerSlotsMachineGold : public engine::Layer {
 public:
  static inline engine::LayerRef<LayerSlotsMachineGold> inst;
  void Setup() override;
  void OnLayerDestroy() override;
};
