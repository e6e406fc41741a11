#pragma once
// The shell's scene layers: the services up for the whole run and the play
// screen the island and the raids share. Each registers the processors its
// actors need; a subsystem's own screen has its layer beside it.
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
class LayerExamplesUI : public Core::SingleLayer<LayerExamplesUI> {
 public:
  void Setup() override;
};
