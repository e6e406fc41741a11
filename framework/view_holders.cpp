/*
 * Turns object names from scene or template data into weak references and shows, hides or reads
 * the parts they point to. Configure stores the names and Awake looks them up on the object, so
 * Configure has to run first; after that the holders work on the resolved lists and don't search
 * again. A lookup that fails leaves a null reference in its place, which keeps list positions
 * equal to those in the data. The letter-by-letter component also runs a routine on a layer, and
 * the end of the code registers the components by name.
 */
#include "framework/view_holders.h"

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/scene.h"

using engine::GameObject;

GoRef::GoRef(GameObject* o) {
  // A null object leaves the reference empty. weak_from_this needs an object owned by a
  // shared_ptr; for one that isn't, Get would return null.
  if (o) obj_ = o->weak_from_this();
}

GameObject* GoRef::Get() const {
  // The lock lasts only for this call, so the raw pointer returned doesn't keep the object alive
  // and shouldn't be stored across frames. An object marked destroyed counts as gone even while
  // something else still owns it.
  auto p = obj_.lock();
  return p && !p->Destroyed() ? p.get() : nullptr;
}

namespace viewholders {

std::vector<std::string> Names(const nlohmann::json& j, const char* key) {
  std::vector<std::string> out;
  if (!j.contains(key) || !j[key].is_array()) return out;
  // A non-string entry becomes "" instead of being dropped, so later entries keep their index:
  // ["a", 5, "b"] gives "a", "", "b". Resolve then maps that "" to the holder's own object.
  for (auto& v : j[key]) out.push_back(v.is_string() ? v.get<std::string>() : std::string());
  return out;
}

GameObject* Resolve(GameObject* self, const std::string& name) {
  if (!self) return nullptr;
  if (name.empty() || name == ".") return self;
  if (GameObject* c = self->FindChild(name)) return c;
  GameObject* found = nullptr;
  if (engine::Scene* s = self->GetScene())
    s->ForEachObject([&](GameObject& o) {
      // The walk can't be cut short, so the test on found keeps the first match when several
      // objects share the name.
      if (!found && !o.Destroyed() && o.name == name) found = &o;
    });
  if (!found) engine::Log().warn("'{}': no object named '{}' for its view holder", self->name, name);
  return found;
}

std::vector<GoRef> ResolveObjects(GameObject* self, const std::vector<std::string>& names) {
  std::vector<GoRef> out;
  // A name that isn't found still adds an empty reference, so index i here is index i of names.
  for (auto& n : names) out.emplace_back(Resolve(self, n));
  return out;
}

}  // namespace viewholders

using viewholders::Names;

namespace {
template <class T>
void SetEnabled(std::vector<engine::Ref<T>>& list, bool on) {
  // Sets the component's own flag and leaves the object's active state alone. References whose
  // component is gone are skipped.
  for (auto& r : list)
    if (T* c = r.Get()) c->enabled = on;
}
}  // namespace

// MonoTxt

void MonoTxt::Configure(const nlohmann::json& j) {
  // value() falls back to the default when the key is absent, but throws when the key holds a
  // value of another type.
  offOnSetup = j.value("offOnSetup", false);
  // The slot numbers are shared with Awake: a list stored in names_[0] here must be read from
  // names_[0] there.
  names_[0] = Names(j, "headers");
  names_[1] = Names(j, "descriptions");
  names_[2] = Names(j, "txtButtons");
  names_[3] = Names(j, "numParam");
}

void MonoTxt::Awake() {
  using engine::TextMesh;
  headers = viewholders::ResolveComponents<TextMesh>(gameObject, names_[0]);
  descriptions = viewholders::ResolveComponents<TextMesh>(gameObject, names_[1]);
  txtButtons = viewholders::ResolveComponents<TextMesh>(gameObject, names_[2]);
  numParam = viewholders::ResolveComponents<TextMesh>(gameObject, names_[3]);
  // Has to follow the lookups, since Show works on the resolved lists and would find them empty
  // before.
  if (offOnSetup) Show(false);
}

void MonoTxt::Show(bool on) {
  SetEnabled(headers, on);
  SetEnabled(descriptions, on);
  SetEnabled(txtButtons, on);
  SetEnabled(numParam, on);
}

// With offOnSetup the texts are hidden again at every enable, so whoever wants them seen must call
// Show(true) afterwards.
void MonoTxt::OnEnable() {
  if (offOnSetup) Show(false);
}

void MonoTxt::OnDisable() {
  if (offOnSetup) Show(false);
}

// MonoPictures

void MonoPictures::Configure(const nlohmann::json& j) {
  offOnSetup = j.value("offOnSetup", false);
  names_[0] = Names(j, "images");
  names_[1] = Names(j, "sprites");
  names_[2] = Names(j, "progressBarImages");
}

void MonoPictures::Awake() {
  using engine::Sprite;
  images = viewholders::ResolveComponents<Sprite>(gameObject, names_[0]);
  sprites = viewholders::ResolveComponents<Sprite>(gameObject, names_[1]);
  progressBarImages = viewholders::ResolveComponents<Sprite>(gameObject, names_[2]);
  if (offOnSetup) Show(false);
}

void MonoPictures::Show(bool on) {
  SetEnabled(images, on);
  SetEnabled(sprites, on);
  SetEnabled(progressBarImages, on);
}

// Hides at enable but not at disable, unlike MonoTxt: a picture shown earlier keeps its flag until
// the object is enabled again.
void MonoPictures::OnEnable() {
  if (offOnSetup) Show(false);
}

// MonoGo

void MonoGo::Configure(const nlohmann::json& j) {
  offOnSetup = j.value("offOnSetup", false);
  names_[0] = Names(j, "goList");
  names_[1] = Names(j, "goList2");
}

void MonoGo::Awake() {
  goList = viewholders::ResolveObjects(gameObject, names_[0]);
  goList2 = viewholders::ResolveObjects(gameObject, names_[1]);
  if (offOnSetup) ShowAll(false);
}

// Switches whole objects rather than components. An entry resolved from "" or "." is the holder's
// own object, so it is switched as well.
void MonoGo::ShowAll(bool on) {
  for (auto* list : {&goList, &goList2})
    for (auto& g : *list)
      if (GameObject* o = g.Get()) o->SetActive(on);
}

// MonoBarImages

void MonoBarImages::Configure(const nlohmann::json& j) { names_ = Names(j, "progressBarImages"); }

void MonoBarImages::Awake() {
  progressBarImages = viewholders::ResolveComponents<engine::Sprite>(gameObject, names_);
}

// MonoSound

void MonoSound::Configure(const nlohmann::json& j) { nameClip = j.value("nameClip", 0); }

// Silent when no clip is set or while no handler has been put into play.
void MonoSound::OnEnable() {
  if (nameClip != 0 && play) play(nameClip);
}

// MonoFloatValueChange

void MonoFloatValueChange::Configure(const nlohmann::json& j) {
  // Each field is its own default, so a key left out of the data keeps the current value.
  val_from = j.value("val_from", val_from);
  val_to = j.value("val_to", val_to);
  timeTo = j.value("timeTo", timeTo);
  deltaFromTo = j.value("deltaFromTo", deltaFromTo);
}

// Core holders

namespace Core {

void MonoDict_Go::Configure(const nlohmann::json& j) {
  if (!j.contains("dict") || !j["dict"].is_object()) return;
  // Entries are added or overwritten by key; names from an earlier call stay.
  for (auto& [k, v] : j["dict"].items()) names_[k] = v.is_string() ? v.get<std::string>() : std::string();
}

void MonoDict_Go::Awake() {
  // A key whose object wasn't found stays in dict with an empty reference, so finding the key
  // doesn't prove there is an object.
  for (auto& [k, n] : names_) dict[k] = GoRef(viewholders::Resolve(gameObject, n));
}

void MonoDict_Go::SetActiveAllGo(bool on) {
  for (auto& [k, g] : dict)
    if (GameObject* o = g.Get()) o->SetActive(on);
}

// The four list holders differ only in key and element type. An object that exists but lacks the
// component gives a null entry too.
void MonoList_Picture::Configure(const nlohmann::json& j) { names_ = Names(j, "listSprite"); }
void MonoList_Picture::Awake() { listSprite = viewholders::ResolveComponents<engine::Sprite>(gameObject, names_); }

void MonoList_Transform::Configure(const nlohmann::json& j) { names_ = Names(j, "listTr"); }
void MonoList_Transform::Awake() { listTr = viewholders::ResolveObjects(gameObject, names_); }

void MonoList_Txt::Configure(const nlohmann::json& j) { names_ = Names(j, "listTxt"); }
void MonoList_Txt::Awake() { listTxt = viewholders::ResolveComponents<engine::TextMesh>(gameObject, names_); }

}  // namespace Core

// MonoMoveBoundsPos

void MonoMoveBoundsPos::Configure(const nlohmann::json& j) {
  // A missing key gives "", which resolves to the holder itself: its own object is then the area
  // and its sprite gets hidden below.
  names_[0] = j.value("boundsStart", std::string());
  names_[1] = j.value("boundsMiddle", std::string());
  names_[2] = j.value("boundsEnd", std::string());
}

void MonoMoveBoundsPos::Awake() {
  boundsStart = viewholders::Resolve(gameObject, names_[0]);
  boundsMiddle = viewholders::Resolve(gameObject, names_[1]);
  boundsEnd = viewholders::Resolve(gameObject, names_[2]);
  // Only drawing is switched off. The sprites must stay attached, because Area still reads their
  // size.
  for (GoRef* g : {&boundsStart, &boundsMiddle, &boundsEnd})
    if (GameObject* o = g->Get())
      if (auto* s = o->GetComponent<engine::Sprite>()) s->enabled = false;
}

// Any index other than 0 or 1 selects the end area. Without a sprite the rectangle has no size and
// sits at the object's position.
engine::Rect MonoMoveBoundsPos::Area(int which) const {
  const GoRef& g = which == 0 ? boundsStart : (which == 1 ? boundsMiddle : boundsEnd);
  GameObject* o = g.Get();
  if (!o) return {};
  engine::Vec3 c = o->Position();
  engine::Vec2 size{0, 0};
  if (auto* s = o->GetComponent<engine::Sprite>()) {
    engine::Vec3 sc = o->LossyScale();
    // Mirrored objects have a negative scale, so its absolute value is used to keep width and
    // height positive. Centre (10, 4), sprite 6 by 2 and scale (-2, 1) give size 12 by 2 and
    // corner (4, 3).
    size = {s->size.x * (sc.x < 0 ? -sc.x : sc.x), s->size.y * (sc.y < 0 ? -sc.y : sc.y)};
  }
  return {c.x - size.x * 0.5f, c.y - size.y * 0.5f, size.x, size.y};
}

// MonoPulledSetToDefaultOnDisable

void MonoPulledSetToDefaultOnDisable::Awake() {
  // The look is captured once, here; changes made later are treated as temporary and undone at
  // disable.
  localScale_ = gameObject->transform.localScale;
  sr_ = gameObject->GetComponent<engine::Sprite>();
  if (engine::Sprite* s = sr_.Get()) structSpriteRenderer_ = {s->enabled, s->color, 0};
}

void MonoPulledSetToDefaultOnDisable::OnDisable() {
  if (!gameObject) return;
  gameObject->transform.localScale = localScale_;
  if (engine::Sprite* s = sr_.Get()) {
    s->color = structSpriteRenderer_.color;
    s->enabled = structSpriteRenderer_.srEnabled;
  }
}

// MonoTxtLetterByLetter

void MonoTxtLetterByLetter::Configure(const nlohmann::json& j) {
  timerDelayOutTxt = j.value("timerDelayOutTxt", timerDelayOutTxt);
  timerWaitChar = j.value("timerWaitChar", timerWaitChar);
  txtName_ = j.value("txt", std::string());
}

void MonoTxtLetterByLetter::Awake() {
  // A text or layer assigned before Awake takes precedence over the configured name and the
  // object's own layer.
  if (!txt.Held()) {
    GameObject* o = viewholders::Resolve(gameObject, txtName_);
    txt = o ? o->GetComponent<engine::TextMesh>() : nullptr;
  }
  if (!layer.Held()) layer = gameObject->GetLayer();
  engine::Layer* l = layer.Get();
  if (!l) {
    engine::Log().warn("'{}': letter-by-letter text without a layer", gameObject->name);
    return;
  }
  routine_ = l->Run(Type());
}

void MonoTxtLetterByLetter::OnDisable() { routine_.Stop(); }

// The routine works on this component's members, so it must not be resumed once the component is
// gone.
void MonoTxtLetterByLetter::OnDestroy() { routine_.Stop(); }

// Waits until some text has been written, takes it as the full string, then clears the mesh and
// refills it piece by piece. Text written by others after that copy isn't picked up as new input.
engine::Routine MonoTxtLetterByLetter::Type() {
  co_await engine::NextFrame{};
  while (txt && txt->text.empty()) co_await engine::NextFrame{};
  if (!txt) co_return;
  const std::string full = txt->text;
  txt->text.clear();
  txt->enabled = true;
  co_await engine::WaitSeconds{timerDelayOutTxt};
  // One character is one UTF-8 sequence, so letters are never split.
  for (size_t i = 0; i < full.size();) {
    // The lead byte gives the sequence length: 0xC3 0xA9 starts with 0xC3, so both bytes are added
    // in one step. A stray continuation byte advances by one, which keeps the loop moving.
    size_t n = 1;
    const unsigned char b = static_cast<unsigned char>(full[i]);
    if (b >= 0xF0) n = 4;
    else if (b >= 0xE0) n = 3;
    else if (b >= 0xC0) n = 2;
    // A sequence cut off at the end of the string is shortened to the bytes that are left.
    if (i + n > full.size()) n = full.size() - i;
    // The text may have been destroyed during the wait, so it is tested again before each append.
    // The wait also follows the last character, so the routine outlives the visible typing by one
    // timerWaitChar.
    if (!txt) co_return;
    txt->text.append(full, i, n);
    i += n;
    co_await engine::WaitSeconds{timerWaitChar};
  }
}

TARVELLE_REGISTER_COMPONENT(MonoTxt);
TARVELLE_REGISTER_COMPONENT(MonoPictures);
TARVELLE_REGISTER_COMPONENT(MonoGo);
TARVELLE_REGISTER_COMPONENT(MonoBarImages);
TARVELLE_REGISTER_COMPONENT(MonoFX);
TARVELLE_REGISTER_COMPONENT(MonoSound);
TARVELLE_REGISTER_COMPONENT(MonoFloatValueChange);
TARVELLE_REGISTER_COMPONENT(MonoMoveBoundsPos);
TARVELLE_REGISTER_COMPONENT(MonoPulledSetToDefaultOnDisable);
TARVELLE_REGISTER_COMPONENT(MonoTxtLetterByLetter);
namespace Core {
TARVELLE_REGISTER_COMPONENT(MonoDict_Go);
TARVELLE_REGISTER_COMPONENT(MonoList_Picture);
TARVELLE_REGISTER_COMPONENT(MonoList_Transform);
TARVELLE_REGISTER_COMPONENT(MonoList_Txt);
}  // namespace Core
// Scene data may name them with their namespace too.
static const bool tarvelle_reg_core_holders = [] {
  auto& r = engine::ClassRegistry::Get();
  r.RegisterComponent<Core::MonoDict_Go>("Core.MonoDict_Go");
  r.RegisterComponent<Core::MonoList_Picture>("Core.MonoList_Picture");
  r.RegisterComponent<Core::MonoList_Transform>("Core.MonoList_Transform");
  r.RegisterComponent<Core::MonoList_Txt>("Core.MonoList_Txt");
  return true;
}();
