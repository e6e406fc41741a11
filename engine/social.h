#pragma once
// The social-network SDK as the game sees it. This build has no network access
// to the social service: the default backend initialises, has no saved
// session, and every login and graph request fails at once. The game swaps in
// the local profile (below), which stands in for the service; tests swap in
// their own. Callbacks run on the calling (main) thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/jpeg.h"

namespace engine::social {

struct AccessToken {
  std::string userId;
  std::vector<std::string> permissions;
};

struct LoginResult {
  bool loggedIn = false;
  bool cancelled = false;
  std::string error;
};

struct GraphResult {
  std::string error;
  std::optional<nlohmann::ordered_json> resultDictionary;  // an object when present
  std::optional<Image> texture;                            // picture answers
};

class Backend {
 public:
  virtual ~Backend() = default;
  // The session an earlier run left logged in, if any.
  virtual std::optional<AccessToken> SavedSession() { return std::nullopt; }
  virtual std::optional<AccessToken> Login(const std::vector<std::string>& permissions, std::string& error) = 0;
  virtual GraphResult Graph(const std::string& path) = 0;
  virtual void Logout() {}
};

// The player as this machine knows them: "Log in" signs in at once with this
// name and picture, and the session lasts until logout (kept in sessionFile).
// An empty name gives the account's full name; a missing or unreadable
// picture gives an avatar drawn from the name.
struct LocalProfile {
  std::string name;
  std::filesystem::path picture;
  std::filesystem::path sessionFile;
};
std::unique_ptr<Backend> MakeLocalProfile(LocalProfile profile);
// The login account's full name (its first comment field), else its user name, else "Player".
std::string AccountFullName();
// A 128 x 128 (or size) picture told apart by the name: a mirrored pattern on a coloured ground.
Image GenerateAvatar(const std::string& name, int size = 128);
// A picture file, JPEG or PNG, within limits; nothing when it cannot be used.
std::optional<Image> ReadPictureFile(const std::filesystem::path& file);

class Sdk {
 public:
  static Sdk& Get();

  void Init(std::function<void()> onInit, std::function<void(bool isGameShown)> onHide);
  bool IsInitialized() const { return initialized_; }
  void ActivateApp();
  void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                const std::function<void(const LoginResult&)>& callback);
  bool IsLoggedIn() const { return token_.has_value(); }
  const AccessToken* CurrentAccessToken() const { return token_ ? &*token_ : nullptr; }
  // A GET graph request.
  void API(const std::string& path, const std::function<void(const GraphResult&)>& callback);
  void LogOut();
  // The platform covers (false) or uncovers (true) the game.
  void HideGame(bool isGameShown);

  // Null restores the offline backend. Also forgets initialisation and session.
  void SetBackend(std::unique_ptr<Backend> backend);

  int activations = 0;
  int graphRequests = 0;

 private:
  Sdk();
  std::unique_ptr<Backend> backend_;
  std::function<void(bool)> onHide_;
  std::optional<AccessToken> token_;
  bool initialized_ = false;
};

}  // namespace engine::social
