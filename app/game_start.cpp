/*
 * Prepares the process for a run and, as its last step, starts the engine. The data directory is
 * settled early because the save helpers, the online settings and the store choice all take it.
 * The state-dump entries look up the app or the save layer each time they are called, so they can
 * be registered before either exists.
 */
#include <nlohmann/json.hpp>

#include "app/actor_app.h"
#include "app/actor_state_game.h"
#include "app/layer_app_data.h"
#include "app/notifications.h"
#include "app/panels.h"
#include "app/save/helper_saving.h"
#include "app/save/wall_clock.h"
#include "app/sound.h"
#include "framework/view_holders.h"
#include "islands/house.h"
#include "online/online_settings.h"
#include "raids/house_boat.h"
#include "raids/offline_attacks.h"
#include "shop/in_app.h"
#include "engine/file_commit.h"
#include "engine/frontend.h"
#include "engine/network.h"
#include "engine/url.h"

namespace engine {

void StartGame(const EngineOptions& options) {
  EngineOptions opts = options;
  // From here on the copy is what counts: the caller's options are const and may still hold an
  // empty directory.
  if (opts.dataDir.empty()) opts.dataDir = DefaultDataDir();
  GameStatics::ResetAll();
  HelperSaving::SetDataDir(opts.dataDir);
  save::SetWallClock([] { return Clock::Now(); });
  Network::ForceOffline(opts.offline);
  // Only a window may hand addresses to the system; a headless run logs them.
  Url::UseSystemOpener(!opts.headless);
  const OnlineSettings settings = OnlineSettings::Read(opts.dataDir, opts);
  OnlineSettings::Apply(settings, opts.dataDir, opts.headless);
  ActorInApp::ChooseStore(settings.testStore, opts.dataDir);

  // Reads as JSON null while there is no app.
  StateDump::Register("screen", [] {
    ActorApp* app = ActorApp::single.Get();
    return app ? nlohmann::ordered_json(app->curScene) : nlohmann::ordered_json();
  });
  StateDump::Register("inputLayer", [] { return nlohmann::ordered_json(LiveInputLayer::curLayerPhysicsString); });
  StateDump::Register("online", [] {
    ActorApp* app = ActorApp::single.Get();
    return app ? nlohmann::ordered_json(app->onOnline) : nlohmann::ordered_json();
  });
  // Without a save layer this gives an empty object, not null.
  StateDump::Register("saves", [] {
    return LayerAppData::inst ? LayerAppData::inst->Snapshot() : nlohmann::ordered_json::object();
  });
  StateDump::Register("saving", [] {
    nlohmann::ordered_json j;
    j["failing"] = files::Failing();
    j["unsaved"] = files::UnsavedFiles();
    j["notice"] = SaveFailedNotice::Shown();
    return j;
  });
  ActorMobileNotifications::planDefense = &OfflineAttacks::SetDefense;
  ActorHouse::makeBoatMode = &ActorHouseBoatAI::Make;
  // The hook carries a plain int, so a caller must pass the number of a NameClip value.
  MonoSound::play = [](int clip) { Broadcast(SignalSoundPlay{static_cast<NameClip>(clip)}); };
  // A pause or resume that arrives without an app is dropped.
  Engine::Get().onPause = [](bool paused) {
    if (ActorApp* app = ActorApp::single.Get()) app->OnApplicationPause(paused);
  };
  Engine::Get().Start(opts);
}

}  // namespace engine
