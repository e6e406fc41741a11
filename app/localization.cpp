/*
 * Stores translated texts and answers lookups in the current language. The CSV files of a folder
 * are merged into one source, where each term holds its texts in the order of the source's
 * language list. A lookup walks the sources in the order they were added and takes the first
 * non-empty text. The actor waits until a language is set, then subscribes to the first source's
 * update event, which raises its flag.
 */
#include "app/localization.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/log.h"
#include "engine/scene.h"
#include "framework/helper_routine.h"

TARVELLE_REGISTER_COMPONENT(ActorLocalizationManager);

namespace localization {

// Walks the line once with a flag for being inside quotes, where commas are plain text and a
// doubled quote stands for one. For example a,"b,""c""",d gives three fields: a, then b,"c" and
// then d. The result starts with one empty field, so an empty line still yields one. A carriage
// return outside quotes is dropped, which takes care of Windows line ends.
std::vector<std::string> SplitCsvLine(const std::string& line) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        out.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        out.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      out.emplace_back();
    } else if (c != '\r') {
      out.back() += c;
    }
  }
  return out;
}

bool LanguageSource::AddCsv(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line)) {
    engine::Log().warn("terms '{}': empty text", name);
    return false;
  }
  // A byte-order mark from a spreadsheet export.
  if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
  auto header = SplitCsvLine(line);
  if (header.size() < 2) {
    engine::Log().warn("terms '{}': no language columns", name);
    return false;
  }
  std::vector<size_t> column;  // this text's column -> index into languages
  for (size_t i = 1; i < header.size(); ++i) {
    // Columns are matched by language name, so files may order them differently. With English and
    // Russian known, the header Key,Russian,French appends French and gives column = {1, 2}. The
    // terms already held are padded at once, so that each list stays as long as the language list.
    auto it = std::find(languages.begin(), languages.end(), header[i]);
    if (it == languages.end()) {
      languages.push_back(header[i]);
      for (auto& [term, texts] : terms) texts.resize(languages.size());
      it = languages.end() - 1;
    }
    column.push_back(static_cast<size_t>(it - languages.begin()));
  }
  while (std::getline(in, line)) {
    auto fields = SplitCsvLine(line);
    if (fields.empty() || fields[0].empty()) continue;
    // A term seen before is reused, so a later row overwrites the texts it has fields for. A short
    // row leaves the rest as they were, and fields beyond the header are ignored.
    auto& texts = terms[fields[0]];
    texts.resize(languages.size());
    for (size_t i = 1; i < fields.size() && i - 1 < column.size(); ++i) texts[column[i - 1]] = fields[i];
  }
  return true;
}

void LanguageSource::RaiseUpdateFromRemote(bool receivedNewData, const std::string& errorMsg) {
  auto copy = onUpdate_;  // a handler may subscribe another
  for (auto& fn : copy) fn(*this, receivedNewData, errorMsg);
}

LocalizationPackage& LocalizationPackage::Get() {
  // The static's initializer runs once, so a folder without terms is not searched again on the
  // next call.
  static LocalizationPackage package = [] {
    LocalizationPackage p;
    p.LoadFolder(engine::Assets::Root() / "terms");
    return p;
  }();
  return package;
}

bool LocalizationPackage::SetCurrentLanguage(const std::string& language) {
  // An unknown language leaves the current one in place.
  for (auto& s : sources_)
    if (std::find(s->languages.begin(), s->languages.end(), language) != s->languages.end()) {
      current_ = language;
      return true;
    }
  return false;
}

std::optional<std::string> LocalizationPackage::GetTranslation(const std::string& term) const {
  if (current_.empty()) return std::nullopt;
  // A source that lacks the language or the term, or has an empty text for it, does not end the
  // search; the next one may still supply it.
  for (auto& s : sources_) {
    auto lang = std::find(s->languages.begin(), s->languages.end(), current_);
    auto it = s->terms.find(term);
    if (lang == s->languages.end() || it == s->terms.end()) continue;
    const size_t i = static_cast<size_t>(lang - s->languages.begin());
    if (i < it->second.size() && !it->second[i].empty()) return it->second[i];
  }
  return std::nullopt;
}

bool LocalizationPackage::LoadFolder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  // With the error code, a folder that cannot be opened gives an empty range instead of an
  // exception and ends in the warning below.
  for (auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.path().extension() == ".csv") files.push_back(entry.path());
  if (files.empty()) {
    engine::Log().warn("no terms found in {}", dir.string());
    return false;
  }
  // Directory order is unspecified. Sorting fixes which file wins for a repeated term and which
  // language comes first, and so the default below.
  std::sort(files.begin(), files.end());
  LanguageSource& source = AddSource(dir.filename().string());
  for (auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    // The result is not checked: a file without a usable header is logged and the others still
    // load.
    source.AddCsv(buf.str());
  }
  if (current_.empty() && !source.languages.empty()) current_ = source.languages.front();
  return true;
}

LanguageSource& LocalizationPackage::AddSource(const std::string& name) {
  // Each source has its own allocation, so the returned reference survives growth of the list,
  // until Clear.
  sources_.push_back(std::make_unique<LanguageSource>());
  sources_.back()->name = name;
  return *sources_.back();
}

void LocalizationPackage::Clear() {
  sources_.clear();
  current_.clear();
}

}  // namespace localization

void ActorLocalizationManager::Setup() { inst = this; }

void ActorLocalizationManager::HandleEnable() {
  // The check keeps a second enable during the wait from starting another one.
  if (layer && !wait_.IsRunning()) wait_ = layer->Run(CoWait());
}

engine::Routine ActorLocalizationManager::CoWait() {
  auto& package = localization::LocalizationPackage::Get();
  co_await HelperRoutine::WaitTrue(layer, [&package] { return package.CurrentLanguage() != nullptr; });
  if (package.Sources().empty()) co_return;
  // The package outlives this actor: reach it through a weak reference.
  engine::Ref<ActorLocalizationManager> self = this;
  package.Sources().front()->SubscribeUpdateFromRemote(
      [self](localization::LanguageSource& s, bool fresh, const std::string& error) {
        if (ActorLocalizationManager* a = self.Get()) a->UpdateFromGoogle(s, fresh, error);
      });
}

void ActorLocalizationManager::UpdateFromGoogle(localization::LanguageSource&, bool, const std::string&) {
  onUpdateFromGoogle = true;
}
