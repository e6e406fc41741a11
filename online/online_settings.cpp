/*
 * Builds the online settings from a JSON file and the engine options, connects the services they
 * choose, and makes the first content of a fresh database. Read only returns a value; Apply keeps
 * it for Current and then installs the ads, the social profile and the database, in that order.
 * InitialOnlineTree is not called here but handed to the database as a callback.
 */
#include "online/online_settings.h"

#include <chrono>

#include <nlohmann/json.hpp>

#include "app/online_identity.h"
#include "engine/jpeg.h"
#include "engine/log.h"
#include "engine/plain_file.h"
#include "engine/social.h"
#include "engine/text.h"
#include "engine/url.h"
#include "online/online_records.h"
#include "online/opponent_names.h"

namespace {

OnlineSettings& Held() {
  static OnlineSettings s;
  return s;
}

// A missing key and a value of another type both come back empty, so a caller that must tell them
// apart has to check the key itself.
std::string Text(const nlohmann::json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// The options are laid over the file's values at the end, and only where they are set, so they
// still count when the file is ignored.
OnlineSettings OnlineSettings::Read(const std::filesystem::path& dataDir, const engine::EngineOptions& options) {
  OnlineSettings s;
  const auto file = dataDir / kFile;
  // Opened without blocking and read only when it is a plain file: a FIFO in its
  // place held the start for ever, and a folder stopped it with the library's error.
  const engine::PlainFileRead read = engine::ReadPlainFile(file, kMaxBytes);
  if (read.status == engine::PlainFileRead::Status::NotAFile) {
    engine::Log().error("{}: {}, not a file; its settings are ignored", file.string(), read.why);
  } else if (read.status == engine::PlainFileRead::Status::Failed) {
    engine::Log().error("{}: cannot be read ({}); its settings are ignored", file.string(), read.why);
  } else if (read.status == engine::PlainFileRead::Status::Read) {
    // With exceptions off, a syntax error gives a discarded value, for which is_object is false,
    // so it takes the same branch as valid JSON of another kind.
    nlohmann::json j = nlohmann::json::parse(read.text, nullptr, false);
    if (!j.is_object()) {
      engine::Log().error("{}: not a JSON object; its settings are ignored", file.string());
    } else {
      s.database = Text(j, "database");
      // Compared with the player's name, which is capped.
      s.adminName = engine::CapName(Text(j, "adminName"));
      s.playerName = Text(j, "playerName");
      s.playerPicture = Text(j, "playerPicture");
      if (const std::string store = Text(j, "store"); store == "test") s.testStore = true;
      else if (!store.empty() && store != "none")
        engine::Log().error("{}: no store \"{}\" (none or test); there is no store", file.string(), store);
      if (const std::string why = engine::db::CheckUrl(s.database); !why.empty()) {
        engine::Log().error("{}: {}; the embedded database is used", file.string(), why);
        s.database.clear();
      }
      s.storePage = Text(j, "storePage");
      if (!s.storePage.empty() && !engine::Url::Acceptable(s.storePage)) {
        engine::Log().error("{}: storePage is not a plain http or https address; the store page cannot be opened",
                            file.string());
        s.storePage.clear();
      }
      // Without the key the default stays and nothing is logged; a wrong word or a non-text value
      // such as 5 is reported.
      if (const std::string ads = Text(j, "ads"); ads == "test" || ads == "none") s.ads.backend = ads;
      else if (j.contains("ads")) engine::Log().error("{}: \"ads\" is \"none\" or \"test\"; no videos are shown", file.string());
      s.ads.appKey = Text(j, "adsAppKey");
      s.ads.rewardedUnit = Text(j, "adsRewardedUnit");
    }
  }
  if (!options.database.empty()) s.database = options.database;
  if (!options.playerName.empty()) s.playerName = options.playerName;
  // Capped after the override, so that one call covers a name from either source.
  s.playerName = engine::CapName(s.playerName);
  if (!options.playerPicture.empty()) s.playerPicture = options.playerPicture;
  if (options.testStore) s.testStore = true;
  if (options.testAds) s.ads.backend = "test";
  return s;
}

void OnlineSettings::Apply(const OnlineSettings& settings, const std::filesystem::path& dataDir, bool headless) {
  Held() = settings;
  StaticFirebase::keyAdminName = settings.adminName;
  engine::ads::Sdk::Get().SetBackend(engine::ads::MakeBackend(settings.ads.backend));
  engine::social::Sdk::Get().SetBackend(
      engine::social::MakeLocalProfile({settings.playerName, settings.playerPicture, dataDir / kSessionFile}));

  engine::db::Settings db;
  db.url = settings.database;
  db.sqliteFile = dataDir / kEmbeddedFile;
  // A tree without "admin" is fresh: it starts as a hosted tree is set up, with
  // the generated opponents (a shared server too, by whichever player comes first).
  db.initialTree = InitialOnlineTree;
  auto database = std::make_unique<engine::db::Database>(std::move(db));
  database->SetSynchronous(headless);
  // The address is logged before the hand-over, since `database` is null once it has been moved.
  engine::Log().info("online: the database is {}", database->Address());
  engine::db::SetMain(std::move(database));
}

const OnlineSettings& OnlineSettings::Current() { return Held(); }

// Unlike Apply, this leaves the backends, the admin name and the database alone.
void OnlineSettings::Hold(const OnlineSettings& settings) { Held() = settings; }

engine::db::Json InitialOnlineTree() {
  // A generator and push-ID state of its own: this runs on the database's
  // thread, and the shared generator must not move under the game.
  RandomGenerator rng;
  rng.state = 0x5EED1E55u;
  FirebasePushIDGenerator::State ids;
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  engine::db::Json dolls = engine::db::Json::object();
  const auto& names = StaticName::nameList;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string icon =
        engine::Base64Encode(engine::EncodeJpeg(engine::social::GenerateAvatar(names[i]), 40));
    // GeneratePushID is an argument, so it runs before Make's body, and both are given the same
    // rng; changing that order could change the generated opponents.
    DollSeed seed = DollSeeder::Make(static_cast<int64_t>(i), names[i], icon, rng,
                                     FirebasePushIDGenerator::GeneratePushID(now, ids, rng));
    dolls[seed.key] = userjson::ToTree(seed.user);
  }
  // The local `tree` does not hide the namespace: a name before :: is looked up only among
  // namespaces, types and templates.
  engine::db::Json tree = engine::db::Json::object();
  // Zero users makes both node choices fall on "dolls", until the leaderboard switches at 11 users
  // and the number windows at 21.
  tree[tree::kAdmin] = {{tree::kDollsCount, static_cast<int64_t>(names.size())}, {tree::kUsersCount, 0}};
  tree[tree::kDolls] = std::move(dolls);
  return tree;
}
