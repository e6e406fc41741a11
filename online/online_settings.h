#pragma once
// The online settings: the database endpoint, the administrator's display
// name, the local profile that stands in for the social network, the store
// ("none" or "test"), the game's page in the store (opened by the rating
// popup) and the rewarded videos' backend and keys. They come from
// "settings.json" in the data folder; the
// command line wins over the file.
//
//   {"database": "postgresql://user:password@host:5432/db",
//    "adminName": "...", "playerName": "...", "playerPicture": "/path/to/face.png",
//    "store": "test", "storePage": "https://...", "ads": "none|test", "adsAppKey": "...",
//    "adsRewardedUnit": "..."}
#include <filesystem>
#include <string>

#include "engine/ads.h"
#include "engine/database.h"
#include "engine/engine.h"

struct OnlineSettings {
  std::string database;  // empty: the embedded database in the data folder
  std::string adminName;
  std::string playerName;
  std::filesystem::path playerPicture;
  bool testStore = false;  // "store": "test"; no real payments either way
  std::string storePage;     // empty: the rating popup cannot send the player to the store
  engine::ads::Settings ads;  // backend "none" unless "test" (or --test-ads)

  static constexpr const char* kFile = "settings.json";
  // A settings file is a few lines; a larger one is not read.
  static constexpr size_t kMaxBytes = 1024 * 1024;
  static constexpr const char* kEmbeddedFile = "online.sqlite";
  static constexpr const char* kSessionFile = "local_profile_session";

  // The file (when there is one) under the command line's values.
  static OnlineSettings Read(const std::filesystem::path& dataDir, const engine::EngineOptions& options);

  // Settles the settings for this run: the administrator name, the local
  // profile as the social network, and the game's database (not connected
  // until the database actor asks).
  static void Apply(const OnlineSettings& settings, const std::filesystem::path& dataDir, bool headless);
  static const OnlineSettings& Current();
  // Holds the settings as this run's without applying them (tools, tests).
  static void Hold(const OnlineSettings& settings);
};

// The tree a fresh database starts from: every generated opponent of the name
// table under "dolls", numbered from 0 with its own picture, and "admin" with
// the dolls' count and no users. The same on every machine but for the keys.
engine::db::Json InitialOnlineTree();
