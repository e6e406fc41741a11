/*
 * Builds 20-character push IDs that sort by time, and stores or supplies the social picture. The
 * ID overloads feed into one another: the first reads the clock, the second lends out the shared
 * static state, and the third does the work on whatever state it is given. An ID depends on the
 * one before it, since a repeated millisecond counts up from the last random part.
 */
#include "app/online_identity.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "app/save/helper_saving.h"
#include "engine/engine.h"
#include "engine/jpeg.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "framework/random.h"

std::string FirebasePushIDGenerator::GeneratePushID() {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(engine::Clock::Now().time_since_epoch()).count();
  return GeneratePushID(static_cast<int64_t>(now));
}

std::string FirebasePushIDGenerator::GeneratePushID(int64_t now) {
  engine::Log().debug("now={}", now);
  // The shared fields are copied in and written back only once the call has returned, so an
  // exception leaves them as they were.
  State state{lastPushTime, lastRandChars};
  std::string id = GeneratePushID(now, state, Rand::Set);
  lastPushTime = state.lastPushTime;
  lastRandChars = state.lastRandChars;
  return id;
}

std::string FirebasePushIDGenerator::GeneratePushID(int64_t now, State& state, RandomGenerator& rng) {
  const bool duplicate = now == state.lastPushTime;
  state.lastPushTime = now;

  char timeStampChars[8];
  // A clock before 1970 has no place in the time part; it is read as 0.
  uint64_t rest = now < 0 ? 0 : static_cast<uint64_t>(now);
  // Base 64 digits, filled from the right: 65 gives "------00", as index 1 is '0' and index 0 is
  // '-'. PUSH_CHARS is in ASCII order, so comparing IDs as text compares their times.
  for (int i = 7; i >= 0; --i) {
    timeStampChars[i] = PUSH_CHARS[rest % 64];
    rest /= 64;
  }
  // Eight digits hold 48 bits; a time of 2^48 ms or more leaves a rest.
  if (rest != 0) throw std::logic_error("We should have converted the entire timestamp.");

  std::string id(timeStampChars, 8);
  auto& chars = state.lastRandChars;
  if (!duplicate) {
    for (int& c : chars) c = rng.Range(0, 63);
  } else {
    int i = 11;
    // Adds one with carry: trailing 63s turn to 0 and the digit to their left goes up, so 5, 63
    // becomes 6, 0. When all twelve are 63 they wrap to 0 and i ends at -1, hence the check below.
    for (; i >= 0 && chars[static_cast<size_t>(i)] == 63; --i) chars[static_cast<size_t>(i)] = 0;
    if (i >= 0) chars[static_cast<size_t>(i)]++;
  }
  for (int c : chars) id += PUSH_CHARS[c];
  if (id.size() != 20) throw std::logic_error("Length should be 20.");
  return id;
}

void FirebasePushIDGenerator::Reset() {
  lastPushTime = 0;
  lastRandChars.fill(0);
}

std::filesystem::path SocialPicture::Folder() {
  // The ".." is resolved in the text of the path alone, without looking at the disk.
  return (HelperSaving::GetDataDir() / ".." / "SaveImages").lexically_normal();
}

std::filesystem::path SocialPicture::File() { return Folder() / "Image.jpg"; }

bool SocialPicture::Write(std::span<const uint8_t> bytes) {
  std::error_code ec;
  // The error code keeps this call from throwing; a folder that could not be made shows up as a
  // failed open below.
  std::filesystem::create_directories(Folder(), ec);
  std::ofstream out(File(), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so the test below also catches a late write error.
  out.close();
  if (!out) {
    engine::Log().error("social picture not written: {}", File().string());
    return false;
  }
  return true;
}

std::vector<uint8_t> SocialPicture::Fallback() {
  std::ifstream in(engine::Assets::Root() / "icon_dummy128_128.jpg", std::ios::binary);
  std::vector<uint8_t> bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), {});
  // A file that is there but does not decode as a JPEG gives way to the plain grey picture too.
  if (!bytes.empty() && engine::DecodeJpeg(bytes)) return bytes;
  return engine::EncodeJpeg(engine::Image::Filled(128, 128, 0x9E, 0x9E, 0x9E), 40);
}
