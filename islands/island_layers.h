#pragma once
// The island screens' layers: the tile map under the city, the map of
// islands and the characters' screen.
#include "engine/layer.h"

class LayerTileMap : public engine::Layer {
 public:
  static inline engine::LayerRef<LayerTileMap> inst;
  void Setup() override;
  void OnLayerDestroy() override;
};
class LayerMap : public engine::Layer {
 public:
  static inline engine::LayerRef<LayerMap> inst;
  void Setup() override;
};
class LayerCharacters : public engine::Layer {
 public:
  void Setup() override;
};
