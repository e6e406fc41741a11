#include <iostream>

#include "engine/frontend.h"
#include "engine/window/window.h"

int main(int argc, char** argv) {
  engine::CommandLine cl = engine::ParseCommandLine(argc, argv);
  if (cl.help) {
    std::cout << engine::Help();
    return 0;
  }
  if (cl.version) {
    std::cout << engine::Version();
    return 0;
  }
  if (!cl.error.empty()) {
    std::cerr << "tarvelle: " << cl.error << "\n" << engine::Usage();
    return 2;
  }
  // Playing on without saving would lose the progress the player makes.
  std::string why;
  if (!engine::PrepareDataDir(cl.engine.dataDir, why)) {
    std::cerr << "tarvelle: " << why << "\n";
    return 1;
  }
  try {
    return cl.headless ? engine::RunHeadless(cl) : engine::RunWindow(cl);
  } catch (const std::exception& e) {
    // A missing or broken asset the game cannot start without.
    std::cerr << "tarvelle: " << e.what() << "\n";
    return 1;
  }
}
