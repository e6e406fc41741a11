#include "app/save/document.h"

#include "engine/log.h"

namespace save {

ReadContext::~ReadContext() {
  for (const auto& key : logKeys_) engine::EndRepeats(key);
}

void ReadContext::Push(std::string_view key, bool element) {
  marks_.emplace_back(path_.size(), shape_.size());
  if (!path_.empty()) {
    path_ += '.';
    shape_ += '.';
  }
  path_ += key;
  shape_ += element ? std::string_view("*") : key;
}

void ReadContext::Pop() {
  if (marks_.empty()) return;
  path_.resize(marks_.back().first);
  shape_.resize(marks_.back().second);
  marks_.pop_back();
}

const std::string& ReadContext::LogKey() {
  std::string key = "save " + record_ + ": " + shape_;
  const auto [at, fresh] = logKeyIndex_.try_emplace(key, logKeys_.size());
  if (fresh) logKeys_.push_back(std::move(key));
  return logKeys_[at->second];
}

void ReadContext::Skip(std::string_view expected, bson_type_t got) {
  if (skipped_++ == 0) firstSkipped_ = path_;
  engine::LogRepeated(spdlog::level::warn, LogKey(), "save {}: {} holds {}, expected {}; kept the start value", record_,
                      path_, TypeName(got), expected);
}

void ReadContext::SkipText(std::string_view why) {
  if (skipped_++ == 0) firstSkipped_ = path_;
  engine::LogRepeated(spdlog::level::warn, LogKey(), "save {}: {}: {}; kept the start value", record_, path_, why);
}

void ReadContext::Clamped(std::string_view why) {
  ++clamped_;
  engine::Log().warn("save {}: {}: {}; brought into range", record_, path_, why);
}

std::string_view TypeName(bson_type_t type) {
  switch (type) {
    case BSON_TYPE_DOUBLE: return "double";
    case BSON_TYPE_UTF8: return "string";
    case BSON_TYPE_DOCUMENT: return "document";
    case BSON_TYPE_ARRAY: return "array";
    case BSON_TYPE_BINARY: return "binary";
    case BSON_TYPE_BOOL: return "bool";
    case BSON_TYPE_DATE_TIME: return "datetime";
    case BSON_TYPE_NULL: return "null";
    case BSON_TYPE_INT32: return "int32";
    case BSON_TYPE_INT64: return "int64";
    default: return "another type";
  }
}

namespace {

// Walks every element once. bson_iter_next checks each element's length
// against its container and stops at the first bad one, leaving err_off set.
bool WalkChecked(bson_iter_t& iter, int depth, std::string& why) {
  while (bson_iter_next(&iter)) {
    // The library's own check stops early after a string that is not UTF-8,
    // so keys are checked here: a record would write such a key back into a
    // file that no longer reads.
    if (!bson_utf8_validate(bson_iter_key(&iter), bson_iter_key_len(&iter), false)) {
      why = "key that is not UTF-8 at byte " + std::to_string(iter.off);
      return false;
    }
    const bson_type_t type = bson_iter_type(&iter);
    if (type == BSON_TYPE_DOCUMENT || type == BSON_TYPE_ARRAY) {
      if (depth >= kMaxDepth) {
        why = "nested too deeply";
        return false;
      }
      bson_iter_t child;
      if (!bson_iter_recurse(&iter, &child)) {
        why = "bad embedded document";
        return false;
      }
      if (!WalkChecked(child, depth + 1, why)) return false;
    }
  }
  if (iter.err_off != 0) {
    why = "corrupt element at byte " + std::to_string(iter.err_off);
    return false;
  }
  return true;
}

}  // namespace

bool OpenDocument(std::span<const uint8_t> bytes, bson_iter_t& iter, std::string& why) {
  // bson_iter_init_from_data checks the leading length against the size and
  // the closing zero byte; anything after the document makes the sizes differ.
  if (bytes.size() < 5 || bytes.size() > static_cast<size_t>(BSON_MAX_SIZE)) {
    why = "size " + std::to_string(bytes.size()) + " is no document";
    return false;
  }
  int32_t declared;
  std::memcpy(&declared, bytes.data(), sizeof declared);
  declared = BSON_UINT32_FROM_LE(declared);
  if (declared < 5 || static_cast<size_t>(declared) != bytes.size()) {
    why = "declared length " + std::to_string(declared) + " but " + std::to_string(bytes.size()) + " bytes";
    return false;
  }
  bson_iter_t walk;
  if (!bson_iter_init_from_data(&walk, bytes.data(), bytes.size())) {
    why = "not a document";
    return false;
  }
  if (!WalkChecked(walk, 0, why)) return false;
  // A second opinion from the library on the whole tree (depth already bounded).
  bson_t doc;
  if (!bson_init_static(&doc, bytes.data(), bytes.size())) {
    why = "not a document";
    return false;
  }
  size_t offset = 0;
  if (!bson_validate(&doc, BSON_VALIDATE_NONE, &offset)) {
    why = "invalid element at byte " + std::to_string(offset);
    return false;
  }
  return bson_iter_init_from_data(&iter, bytes.data(), bytes.size());
}

}  // namespace save
