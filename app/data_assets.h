#pragma once
// Data assets: one instance per class, loaded by name from assets/data/NAME.json.
// A class that carries editor-set values reads them in Configure(json).
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/scene.h"

struct DataAssets {
  template <class T>
  static std::unique_ptr<T> Load(const std::string& name) {
    auto asset = std::make_unique<T>();
    if (!engine::Assets::Exists("data", name)) {
      engine::Log().error("data asset '{}' is missing; using its built-in values", name);
      return asset;
    }
    if constexpr (requires(T & t, const nlohmann::json& j) { t.Configure(j); }) {
      try {
        asset->Configure(engine::Assets::LoadJson("data", name));
      } catch (const std::exception& e) {
        engine::Log().error("data asset '{}' unreadable: {}", name, e.what());
      }
    }
    return asset;
  }
};
