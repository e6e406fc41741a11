// The log layer: repeats are written once and then counted, and the last run's log is kept.
#include <gtest/gtest.h>

#include <string>

#include "engine/log.h"
#include "log_capture.h"

namespace {

// Runs the log on a hand-moved clock: time passes only when a test changes now, so the counting
// periods are exact.
class LogRepeats : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::SetStderrLevel(spdlog::level::off);
    engine::SetRepeatClock([this] { return now; });
  }
  void TearDown() override {
    // Held counts go out while the test clock is still set, so none carry over into the next test.
    // The clock callback captures this and has to be removed before the fixture is gone.
    engine::FlushRepeats();
    engine::SetRepeatClock({});
    engine::SetStderrLevel(spdlog::level::info);
  }
  double now = 1000;
};

TEST_F(LogRepeats, ALineEveryFrameIsWrittenOnceThenCountedEveryFewSeconds) {
  LogCapture log("frames");
  // 100,000 frames at 60 a second, the clock moving on with them.
  for (int frame = 0; frame < 100000; ++frame) {
    engine::Log().debug("Error. Check internet connection!");
    now += 1.0 / 60;
  }
  engine::Log().info("after");
  const std::string text = log.Text();
  const int lines = LogCapture::Lines(text, "Check internet connection");
  // One line, then one count per five seconds of the 1667 s.
  EXPECT_GE(lines, 300);
  // 1667 / 5 gives about 333 counts, plus the first line; the range leaves room for periods that
  // end a frame late.
  EXPECT_LE(lines, 340);
  EXPECT_LT(text.size(), 40'000u);
  EXPECT_NE(text.find("more like this in 5.0 s] Error. Check internet connection!"), std::string::npos) << text.substr(0, 500);
  EXPECT_EQ(LogCapture::Lines(text, "after"), 1);
}

TEST_F(LogRepeats, CountsAddUpAndDifferentLinesAreEachWritten) {
  LogCapture log("counts");
  // The first of the 1000 is written and 999 are held.
  for (int i = 0; i < 1000; ++i) engine::Log().warn("same");
  engine::Log().warn("other");
  engine::Log().info("same");  // another level is another line
  now += engine::kRepeatSeconds;
  engine::Log().warn("same");  // the time has passed: the count goes out, then this one is held
  engine::Log().warn("same");
  const std::string text = log.Text();
  EXPECT_EQ(LogCapture::Lines(text, "[warning] same"), 1);
  EXPECT_EQ(LogCapture::Lines(text, "[warning] [999 more like this in 5.0 s] same"), 1) << text;
  // The two lines after the clock moved form a new period that has lasted 0.0 s when the text is
  // read.
  EXPECT_EQ(LogCapture::Lines(text, "[warning] [2 more like this in 0.0 s] same"), 1) << "written when the log closes";
  EXPECT_EQ(LogCapture::Lines(text, "[info] same"), 1);
  EXPECT_EQ(LogCapture::Lines(text, "other"), 1);
}

TEST_F(LogRepeats, AQuietLineStartsAfresh) {
  LogCapture log("quiet");
  engine::Log().warn("now and then");
  // Nothing was held during the period, so the second line appears in full with no count before
  // it.
  now += engine::kRepeatSeconds + 1;
  engine::Log().warn("now and then");
  const std::string text = log.Text();
  EXPECT_EQ(LogCapture::Lines(text, "now and then"), 2);
  EXPECT_EQ(text.find("more like this"), std::string::npos);
}

TEST_F(LogRepeats, KeyedLinesAreGroupedAndEndedByTheirCaller) {
  LogCapture log("keyed");
  int formatted = 0;
  auto detail = [&](int i) {
    ++formatted;
    return i;
  };
  // The key groups these calls although their texts differ. Element 0 is written, the other 199999
  // are counted, and the count repeats the first text.
  for (int i = 0; i < 200000; ++i) engine::LogRepeated(spdlog::level::warn, "list", "element {} skipped", detail(i));
  // Ending the run writes the count at once and frees the key, so element 7 is a first line again:
  // three lines in total.
  engine::EndRepeats("list");
  engine::LogRepeated(spdlog::level::warn, "list", "element {} skipped", 7);  // a new run is written again
  const std::string text = log.Text();
  EXPECT_EQ(LogCapture::Lines(text, "skipped"), 3);
  EXPECT_EQ(LogCapture::Lines(text, "[warning] element 0 skipped"), 1);
  EXPECT_EQ(LogCapture::Lines(text, "[199999 more like this in 0.0 s] element 0 skipped"), 1);
  EXPECT_EQ(LogCapture::Lines(text, "[warning] element 7 skipped"), 1);
}

TEST(LogFile, ThePreviousRunsLogIsKept) {
  engine::SetStderrLevel(spdlog::level::off);
  LogCapture log("rotate");
  engine::Log().info("first run");
  // Opening the log moves the current file to tarvelle.log.1. The second opening replaces that
  // copy, so "first run" is gone and "second run" takes its place.
  engine::OpenLogFile(log.Dir());
  engine::Log().info("second run");
  engine::OpenLogFile(log.Dir());
  engine::Log().info("third run");
  const std::string now = log.Text();
  const std::string previous = LogCapture::Read(log.Dir() / "tarvelle.log.1");
  engine::SetStderrLevel(spdlog::level::info);
  EXPECT_NE(now.find("third run"), std::string::npos);
  EXPECT_EQ(now.find("second run"), std::string::npos);
  EXPECT_NE(previous.find("second run"), std::string::npos);
  EXPECT_EQ(previous.find("first run"), std::string::npos) << "one earlier run is kept, not every one";
}

}  // namespace
