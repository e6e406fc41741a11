#pragma once
// The social-network SDK as the game sees it. This build has no network access
// to the social service: the default backend initialises, has no saved
// session, and every login and graph request fails at once. A backend can be
// swapped in (tests do) to play a reachable service.
// Callbacks run on the calling (main) thread.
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
};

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
  void LogOut() { token_.reset(); }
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
