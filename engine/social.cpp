/*
 * Gives the game a login and profile interface whose answers come from an exchangeable backend.
 * Sdk holds the session token and passes requests on; one backend refuses logins and requests, the
 * other answers from a local profile, with a generated avatar when no picture is usable. Init must
 * come before a login, and a token before API reaches the backend. Callbacks run inside the call
 * that received them, on failure too, so callers must be ready for the answer before that call
 * returns.
 */
#include "engine/social.h"

#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "engine/log.h"
#include "engine/text.h"

namespace engine::social {

namespace {

// Stands in until another backend is set. Failures come back as error text in the normal results,
// so callers need no special path for it.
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

// The settings' profile. Graph answers come as the real service gives them: the
// name with the user id, and a 128 x 128 square picture.
class LocalProfileBackend : public Backend {
 public:
  // The order matters: the name is filled in, then capped, then hashed, so the id belongs to the
  // name shown. Names that become equal once capped share an id.
  explicit LocalProfileBackend(LocalProfile p) : profile_(std::move(p)) {
    if (profile_.name.empty()) profile_.name = AccountFullName();
    profile_.name = CapName(profile_.name);
    // One id per name: a session kept under another name is not this player's.
    uint64_t h = 1469598103934665603ull;
    // Unsigned arithmetic wraps, so the same bytes give the same id at each start. Changing either
    // constant would make existing session files stop matching.
    for (unsigned char c : profile_.name) h = (h ^ c) * 1099511628211ull;
    char buf[32];
    // Zero-padded to 16 hex digits: with "local-" that is 22 characters, which fits the buffer.
    std::snprintf(buf, sizeof buf, "local-%016llx", static_cast<unsigned long long>(h));
    userId_ = buf;
  }

  // Compares the file's first word with this profile's id. No file set, an unreadable or empty
  // one, or another id all mean no session.
  std::optional<AccessToken> SavedSession() override {
    if (profile_.sessionFile.empty()) return std::nullopt;
    std::ifstream in(profile_.sessionFile);
    std::string id;
    if (!(in >> id) || id != userId_) return std::nullopt;
    return Token();
  }

  // Succeeds whatever permissions are asked for. A session file that cannot be opened costs a
  // warning, and the login still holds for this run.
  std::optional<AccessToken> Login(const std::vector<std::string>&, std::string&) override {
    if (!profile_.sessionFile.empty()) {
      std::ofstream out(profile_.sessionFile, std::ios::trunc);
      out << userId_ << "\n";
      if (!out) Log().warn("local profile: session not kept in {}", profile_.sessionFile.string());
    }
    Log().info("local profile: logged in as {}", profile_.name);
    return Token();
  }

  GraphResult Graph(const std::string& path) override {
    GraphResult r;
    // Matches by prefix, so anything after it, such as a requested picture size, is ignored.
    if (path.rfind("me?fields=name", 0) == 0) {
      r.resultDictionary = nlohmann::ordered_json{{"name", profile_.name}, {"id", userId_}};
    } else if (path.rfind("me/picture", 0) == 0) {
      std::optional<Image> picture;
      if (!profile_.picture.empty()) {
        picture = ReadPictureFile(profile_.picture);
        if (!picture) Log().warn("local profile: picture {} not usable; an avatar stands in", profile_.picture.string());
      }
      r.texture = picture ? SquareResize(*picture, 128) : GenerateAvatar(profile_.name);
    } else {
      r.error = "unknown request " + path;
    }
    return r;
  }

  // The error_code form keeps a missing file from throwing. With the file gone, the next Init
  // finds no session to restore.
  void Logout() override {
    if (profile_.sessionFile.empty()) return;
    std::error_code ec;
    std::filesystem::remove(profile_.sessionFile, ec);
  }

 private:
  AccessToken Token() const { return {userId_, {"public_profile"}}; }
  LocalProfile profile_;
  std::string userId_;
};

}  // namespace

std::unique_ptr<Backend> MakeLocalProfile(LocalProfile profile) {
  return std::make_unique<LocalProfileBackend>(std::move(profile));
}

// Tries the account's full name, then its login name, then USER, then a fixed word, so the result
// is not empty.
std::string AccountFullName() {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  // The call returns 0 with a null `found` when the user has no entry, so both are tested. The
  // strings live in `buf` and are copied out before it goes.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found) {
    std::string gecos = found->pw_gecos ? found->pw_gecos : "";
    // The field may hold more parts after commas: "Full Name,Room 4" gives "Full Name". Without a
    // comma the whole text is kept.
    gecos = gecos.substr(0, gecos.find(','));
    if (!gecos.empty()) return gecos;
    if (found->pw_name && *found->pw_name) return found->pw_name;
  }
  if (const char* user = std::getenv("USER"); user && *user) return user;
  return "Player";
}

// The picture depends on name and size alone, so a player keeps the same avatar between runs
// without it being stored.
Image GenerateAvatar(const std::string& name, int size) {
  // Grounds from the game's palette, each with a light tone for the pattern.
  static constexpr uint8_t kGrounds[][6] = {
      {0x1e, 0x6f, 0xd9, 0xcf, 0xe8, 0xff}, {0x2e, 0x8b, 0x3a, 0xd8, 0xf5, 0xc8}, {0x6b, 0x3d, 0x17, 0xf2, 0xd4, 0x9b},
      {0xe0, 0xa0, 0x00, 0xff, 0xf3, 0xc4}, {0x2a, 0x7f, 0xff, 0x7f, 0xe0, 0xff}, {0xe2, 0x3b, 0x3b, 0xff, 0xd6, 0xd6},
  };
  uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  // The first three bytes of the chosen row are the ground colour, the last three the pattern's.
  const uint8_t* g = kGrounds[h % std::size(kGrounds)];
  Image img = Image::Filled(size, size, g[0], g[1], g[2]);
  // A 5 x 5 pattern, mirrored left to right, inside a margin of one cell.
  const int cell = size / 7;
  // For size 128 a cell is 18 pixels and the pattern 90, so it starts at 19; centring spreads what
  // the division leaves over.
  const int origin = (size - cell * 5) / 2;
  uint32_t bits = h * 2654435761u;
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 3; ++col) {
      // Uses bits 0 to 14, one per cell of the left three columns: row 4, column 2 reads bit 14.
      const bool on = (bits >> (row * 3 + col)) & 1u;
      if (!on) continue;
      // Column 0 is also drawn as 4, and 1 as 3. The middle column mirrors onto itself and is
      // painted twice in the same colour.
      for (int mirror : {col, 4 - col})
        for (int y = 0; y < cell; ++y)
          for (int x = 0; x < cell; ++x) {
            const size_t px = static_cast<size_t>(origin + mirror * cell + x);
            const size_t py = static_cast<size_t>(origin + row * cell + y);
            const size_t i = (py * static_cast<size_t>(size) + px) * 3u;
            img.rgb[i] = g[3];
            img.rgb[i + 1] = g[4];
            img.rgb[i + 2] = g[5];
          }
    }
  // The dark outline of the game's art.
  const int border = std::max(2, size / 32);
  // Drawn last, over the ground. At size 128 the border is 4 pixels, well inside the 19-pixel
  // margin, so the pattern stays whole.
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      if (x < border || y < border || x >= size - border || y >= size - border) {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) * 3u;
        img.rgb[i] = 0x2b;
        img.rgb[i + 1] = 0x1d;
        img.rgb[i + 2] = 0x12;
      }
  return img;
}

// The size is checked before reading, so a huge file is not pulled into memory. Exactly 16 MiB is
// still accepted; a missing or empty file gives no picture.
std::optional<Image> ReadPictureFile(const std::filesystem::path& file) {
  constexpr uintmax_t kMaxFile = 16u << 20;
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec || size == 0 || size > kMaxFile) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  return DecodePicture(bytes, {4096, 4096});
}

Sdk::Sdk() : backend_(std::make_unique<OfflineBackend>()) {}

Sdk& Sdk::Get() {
  static Sdk sdk;
  return sdk;
}

// The saved session is restored before `onInit` runs, so that callback can already make requests.
void Sdk::Init(std::function<void()> onInit, std::function<void(bool)> onHide) {
  onHide_ = std::move(onHide);
  initialized_ = true;
  token_ = backend_->SavedSession();
  if (onInit) onInit();
}

void Sdk::ActivateApp() {
  if (initialized_) ++activations;
}

// A refused login also drops an earlier token, because the backend's answer replaces it. Before
// Init the token is left as it was.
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
  // Counted before the token check, so refused requests are included.
  ++graphRequests;
  GraphResult r;
  if (!token_) r.error = "not logged in";
  else r = backend_->Graph(path);
  if (callback) callback(r);
}

void Sdk::LogOut() {
  token_.reset();
  backend_->Logout();
}

// Does nothing until Init has supplied a hide callback, and again after SetBackend clears it.
void Sdk::HideGame(bool isGameShown) {
  if (onHide_) onHide_(isGameShown);
}

// Null selects the offline backend, so `backend_` can be used without a check. The token, callback
// and counters belonged to the old backend; Init must be called again before a login.
void Sdk::SetBackend(std::unique_ptr<Backend> backend) {
  backend_ = backend ? std::move(backend) : std::make_unique<OfflineBackend>();
  token_.reset();
  initialized_ = false;
  onHide_ = nullptr;
  activations = 0;
  graphRequests = 0;
}

}  // namespace engine::social
