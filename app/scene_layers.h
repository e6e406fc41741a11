#pragma once
// The scene layers of the screens and services; each registers the
// processors its actors need.
#include "engine/layer.h"
#include "framework/actor_bases.h"

// The characters' save actor, up before every other scene and for the whole run.
class LayerSaveComponent : public engine::Layer {
 public:
  void Setup() override;
};
class LayerBackEnd : public engine::Layer {
 public:
  void Setup() override;
};
class LayerCameraMain : public engine::Layer {};
class LayerSwitchingScreens : public engine::Layer {
 public:
  static inline engine::LayerRef<LayerSwitchingScreens> inst;
  void Setup() override { inst = this; }
};
class LayerGame : public engine::Layer {
 public:
  static inline engine::LayerRef<LayerGame> inst;
  void Setup() override;
};
class LayerTileMap : public engine::Layer {
 public:
  static inline engine::LayerRef<LayerTileMap> inst;
  void Setup() override;
  void OnLayerDestroy() override;
};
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
class LayerMap : public engine::Layer {
 public:
  static inline engine::LayerRef<LayerMap> inst;
  void Setup() override;
};
class LayerLeaderBoard : public engine::Layer {
 public:
  void Setup() override;
};
class LayerCharacters : public engine::Layer {
 public:
  void Setup() override;
};
class LayerTooltip : public engine::Layer {
 public:
  static inline engine::LayerRef<LayerTooltip> inst;
  void Setup() override;
};
class LayerEvent : public engine::Layer {
 public:
  static inline engine::LayerRef<LayerEvent> inst;
  void Setup() override;
};
class LayerExamplesUI : public Core::SingleLayer<LayerExamplesUI> {
 public:
  void Setup() override;
};
