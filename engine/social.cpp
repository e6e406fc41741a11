#include "engine/social.h"

#include "engine/log.h"

namespace engine::social {

namespace {

class OfflineBackend : public Backend {
 public:
  std::optional<AccessToken> Login(const std::vector<std::string>&, std::string& error) override {
    error = "the social network is not reachable";
    return std::nullopt;
  }
  GraphResult Graph(const std::string&) override {
    GraphResult r;
    r.error = "the social network is not reachable";
    return r;
  }
};

}  // namespace

Sdk::Sdk() : backend_(std::make_unique<OfflineBackend>()) {}

Sdk& Sdk::Get() {
  static Sdk sdk;
  return sdk;
}

void Sdk::Init(std::function<void()> onInit, std::function<void(bool)> onHide) {
  onHide_ = std::move(onHide);
  initialized_ = true;
  token_ = backend_->SavedSession();
  if (onInit) onInit();
}

void Sdk::ActivateApp() {
  if (initialized_) ++activations;
}

void Sdk::LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                   const std::function<void(const LoginResult&)>& callback) {
  LoginResult r;
  if (!initialized_) {
    r.error = "not initialized";
  } else {
    token_ = backend_->Login(permissions, r.error);
    r.loggedIn = token_.has_value();
  }
  if (callback) callback(r);
}

void Sdk::API(const std::string& path, const std::function<void(const GraphResult&)>& callback) {
  ++graphRequests;
  GraphResult r;
  if (!token_) r.error = "not logged in";
  else r = backend_->Graph(path);
  if (callback) callback(r);
}

void Sdk::HideGame(bool isGameShown) {
  if (onHide_) onHide_(isGameShown);
}

void Sdk::SetBackend(std::unique_ptr<Backend> backend) {
  backend_ = backend ? std::move(backend) : std::make_unique<OfflineBackend>();
  token_.reset();
  initialized_ = false;
  onHide_ = nullptr;
  activations = 0;
  graphRequests = 0;
}

}  // namespace engine::social
