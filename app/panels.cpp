/*
 * Runs the modal panels' slides, keeps two object templates loaded, and shows the offline and save
 * failure banners. Panels and the offline banner work by chained callbacks or routines that
 * outlive the call that began them, so they hold references and check them again before use. The
 * save notice instead compares its state with the file layer on every update. Its state and the
 * templates live in statics shared by all callers.
 */
#include "app/panels.h"

#include <memory>

#include "app/actor_app.h"
#include "app/localization.h"
#include "app/sound.h"
#include "engine/engine.h"
#include "engine/file_commit.h"
#include "engine/log.h"
#include "engine/routine.h"
#include "engine/scene.h"
#include "engine/view.h"
#include "framework/buttons.h"
#include "framework/moves.h"
#include "framework/segments.h"
#include "framework/view_holders.h"
#include "islands/house_tables.h"

using engine::Entity;
using engine::GameObject;
using engine::Vec3;


TARVELLE_REGISTER_COMPONENT(ActorUIBase);
TARVELLE_REGISTER_COMPONENT(MonoTermText);

namespace {

Vec3 PositionOf(Entity e) {
  GameObject* o = engine::ObjectOf(e);
  return o ? o->Position() : Vec3{};
}

}  // namespace

// ---- panels ----------------------------------------------------------------

void ActorUIBase::Configure(const nlohmann::json& j) { cancelName_ = j.value("monoButtonCancel", std::string()); }

void ActorUIBase::Setup() {
  auto& w = engine::World::Get();
  // An AI component already on the entity is reused, so a second Setup does not add another.
  cAI = w.Has<ComponentAI>(entity) ? &w.GetComp<ComponentAI>(entity) : &w.Add<ComponentAI>(entity);
  monoPictures = gameObject->GetComponent<MonoPictures>();
  monoGo = gameObject->GetComponentInChildren<MonoGo>(true);
  monoTxt = gameObject->GetComponentInChildren<MonoTxt>(true);
  // A button that is already held is kept; the lookup by name only fills an empty reference.
  if (!cancelName_.empty() && !monoButtonCancel.Held()) {
    GameObject* o = viewholders::Resolve(gameObject, cancelName_);
    monoButtonCancel = o ? o->GetComponent<MonoMouseOnTriggerEnterButton>() : nullptr;
    if (!monoButtonCancel) engine::Log().warn("panel '{}': close button '{}' not found", gameObject->name, cancelName_);
  }
}

void ActorUIBase::HandleEnable() {
  // Stays off until the callback in MoveIn turns it on, so the panel cannot be closed in
  // mid-slide.
  if (auto* b = monoButtonCancel.Get()) b->interactable(false);
}

// The three legs are defined in reverse, each capturing its successor: down to y 960, up to 1070,
// back to 960. It needs only the entity, so the caller's own references belong in settled.
void ActorUIBase::SlideDown(Entity e, std::function<void()> settled) {
  // Each leg starts where the last one put the panel. A leg's callback runs
  // from its completion on, so every leg replaces the move before the next call.
  auto rest = [e, settled = std::move(settled)] {
    // No further leg replaces this move, so it is removed by hand. Doing it before settled runs
    // lets settled start a new move on the same entity.
    engine::World::Get().Remove<ComponentMoveBezierLine>(e);
    if (settled) settled();
  };
  auto bounceDown = [e, rest] {
    U::SetMoveBezierLine(e, {PositionOf(e), kCentre}, kBounceDownTime, false, TypeTween::OutBounce, rest);
  };
  auto bounceUp = [e, bounceDown] {
    engine::Broadcast(SignalSoundPlay{NameClip::sound_wood_panel});
    U::SetMoveBezierLine(e, {PositionOf(e), kBounce}, kBounceUpTime, false, TypeTween::OutCubic, bounceDown);
  };
  U::SetMoveBezierLine(e, {PositionOf(e), kCentre}, ConstHouse::speedMovePanelBuild, false, TypeTween::InCubic,
                       bounceUp);
}

void ActorUIBase::MoveIn() {
  engine::Ref<ActorUIBase> self = this;
  SlideDown(entity, [self] {
    // The panel may be gone by the time the slide ends; the reference is then empty and nothing is
    // switched on.
    if (ActorUIBase* p = self.Get())
      if (auto* b = p->monoButtonCancel.Get()) b->interactable(true);
  });
}

void ActorUIBase::MoveOut(Entity eShadow, Entity eParent, std::function<void()> action) {
  if (GameObject* shadow = engine::ObjectOf(eShadow))
    if (auto* sr = shadow->GetComponentInChildren<engine::Sprite>(true)) {
      engine::Color to = sr->color;
      // Only the alpha changes, so the dimmer keeps its tint while it fades.
      to.a = 0;
      HelperBuffers::AddChangeColor(sr, to, kShadowFadeTime, TypeTween::InCubic);
    }
  // The finished move would call back every frame: run the action once and
  // stop the move (unless the action released the panel already).
  auto done = std::make_shared<bool>(false);
  U::SetMoveBezierLine(eParent, {PositionOf(eParent), kGone}, ConstHouse::speedMovePanelBuild, false,
                       TypeTween::InCubic, [eParent, done, action = std::move(action)] {
                         if (*done) return;
                         *done = true;
                         // The action comes before the removal here, so a move that it sets on
                         // this same entity is removed as well.
                         if (action) action();
                         auto& w = engine::World::Get();
                         if (w.IsAlive(eParent) && w.Has<ComponentMoveBezierLine>(eParent))
                           w.Remove<ComponentMoveBezierLine>(eParent);
                       });
}

// ---- kept templates ----------------------------------------------------------

namespace {

// A member is null when its template could not be loaded.
struct KeptTemplates {
  nlohmann::json shadow;
  nlohmann::json construction;
};

nlohmann::json LoadTemplate(const char* name) {
  try {
    nlohmann::json t = engine::Assets::LoadJson("templates", name);
    // A template without a name takes the one it was loaded by.
    if (!t.contains("name")) t["name"] = name;
    return t;
  } catch (const std::exception& ex) {
    engine::Log().error("template '{}' not loaded: {}", name, ex.what());
    // Becomes a JSON null, which db::Create turns into a null object.
    return nullptr;
  }
}

const KeptTemplates& Kept() {
  // Both load on the first call and the result stays for the run, so a failed load is not tried
  // again.
  static const KeptTemplates kept{LoadTemplate("UI_Shadow"), LoadTemplate("AnimConstructionBuilding")};
  return kept;
}

}  // namespace

const nlohmann::json& db::UI_Shadow() { return Kept().shadow; }
const nlohmann::json& db::animConstructionBuilding() { return Kept().construction; }

GameObject* db::Create(const nlohmann::json& templ, engine::Layer* layer, Vec3 position) {
  if (templ.is_null()) return nullptr;
  if (!layer || !layer->GetScene()) {
    engine::Log().error("kept template needs a loaded layer");
    return nullptr;
  }
  // The kept template is shared, so the position goes into a copy.
  nlohmann::json data = templ;
  data["pos"] = {position.x, position.y, position.z};
  return engine::SceneManager::Get().CreateObject(data, *layer->GetScene(), nullptr);
}

// ---- offline banner ------------------------------------------------------------

namespace {

// Waits for a segment's callback, or for the banner to vanish some other way.
engine::WaitUntil Ended(std::shared_ptr<bool> flag, GoRef banner) {
  // The flag alone is not enough: if the banner is destroyed during its resize, the callback may
  // not come and the routine would go on waiting.
  return engine::WaitUntil{[flag, banner] { return *flag || !banner; }};
}

// Takes about 3 s in all: 0.7 of delay, 0.2 to grow, 1.9 of hold and 0.2 to shrink. The banner can
// vanish during any wait after its creation, so it is tested after each.
engine::Routine CorBanner(engine::Layer* layer) {
  co_await engine::WaitSeconds{Help::kBannerDelay};
  GameObject* obj = nullptr;
  try {
    obj = engine::SceneManager::Get().Instantiate("bannerEnableOnline", layer, {540, 960, 0});
  } catch (const std::exception& ex) {
    engine::Log().error("offline banner not shown: {}", ex.what());
  }
  if (!obj) co_return;
  GoRef banner(obj);
  auto grown = std::make_shared<bool>(false);
  HelperBuffers::AddResize(obj, {1, 1, 0}, Help::kBannerScaleTime, TypeTween::Linear, [grown] { *grown = true; });
  co_await Ended(grown, banner);
  if (!banner) co_return;
  co_await engine::WaitSeconds{Help::kBannerHold};
  if (!banner) co_return;
  auto shrunk = std::make_shared<bool>(false);
  HelperBuffers::AddResize(banner.Get(), {0.1f, 0.1f, 0}, Help::kBannerScaleTime, TypeTween::Linear,
                           [shrunk] { *shrunk = true; });
  co_await Ended(shrunk, banner);
  if (GameObject* o = banner.Get()) engine::SceneManager::Get().Destroy(o);
}

}  // namespace

void Help::CheckWarningBannerOffline(engine::Actor* actor) {
  ActorApp* app = ActorApp::Instance();
  // Asked once, at the call; going online during the delay does not cancel the banner. Each call
  // runs a routine of its own.
  if (!app || app->onOnline) return;
  if (!actor || !actor->layer) {
    engine::Log().warn("offline banner asked for without a layer");
    return;
  }
  actor->layer->Run(CorBanner(actor->layer));
}

// ---- save failure notice ---------------------------------------------------------

namespace {
GoRef& SaveBanner() {
  static GoRef banner;
  return banner;
}
bool& SaveTold() {
  static bool told = false;
  return told;
}
}  // namespace

// Safe to repeat is not the point of the flag: it marks one stretch of failures, set at its first
// update with a layer and cleared when saving works again.
void SaveFailedNotice::Update(engine::Layer* layer) {
  const bool failing = engine::files::Failing();
  if (!failing) {
    if (GameObject* o = SaveBanner().Get()) {
      engine::SceneManager::Get().Destroy(o);
      engine::Log().info("saving works again; the notice goes");
    }
    SaveBanner() = GoRef();
    // Cleared so that a later failure is told anew.
    SaveTold() = false;
    return;
  }
  // Without a layer the flag stays unset, and a later update that has one still shows the notice.
  if (SaveTold() || !layer) return;
  // Set before the attempt, so a banner that cannot be created is logged once and not on every
  // frame.
  SaveTold() = true;
  GameObject* obj = nullptr;
  try {
    obj = engine::SceneManager::Get().Instantiate("bannerSaveFailed", layer, {540, 1500, 0});
  } catch (const std::exception& ex) {
    engine::Log().error("save notice not shown: {}", ex.what());
  }
  SaveBanner() = GoRef(obj);
  engine::Log().warn("progress cannot be saved; the player is told");
}

bool SaveFailedNotice::Shown() { return static_cast<bool>(SaveBanner()); }

// Only forgets the banner; the object itself is not destroyed here.
void SaveFailedNotice::Reset() {
  SaveBanner() = GoRef();
  SaveTold() = false;
}

// ---- term texts -------------------------------------------------------------------

void MonoTermText::Configure(const nlohmann::json& j) { term = j.value("term", term); }

// Needs term to be set beforehand. A term without a translation is shown as it stands, and an
// empty one leaves the text alone.
void MonoTermText::Awake() {
  if (term.empty()) return;
  auto* t = gameObject->GetComponent<engine::TextMesh>();
  if (!t) return;
  if (auto text = localization::LocalizationPackage::Get().GetTranslation(term)) t->text = *text;
  else t->text = term;
}

namespace {
// The comma expression gives the constant a value, so the reset is registered during static
// initialization.
const bool staticsReset = (engine::GameStatics::OnReset([] { SaveFailedNotice::Reset(); }), true);
}  // namespace
