/*
 * Turns the command line into a windowed or headless run and the outcome into an exit status: 2
 * for bad arguments, 1 for an exception.
 */
#include <iostream>

#include "engine/frontend.h"
#include "engine/window/window.h"

int main(int argc, char** argv) {
  engine::CommandLine cl = engine::ParseCommandLine(argc, argv);
  // Help wins over a parse error.
  if (cl.help) {
    std::cout << engine::Usage();
    return 0;
  }
  if (!cl.error.empty()) {
    std::cerr << "tarvelle: " << cl.error << "\n" << engine::Usage();
    return 2;
  }
  try {
    return cl.headless ? engine::RunHeadless(cl) : engine::RunWindow(cl);
  } catch (const std::exception& e) {
    // A missing or broken asset the game cannot start without.
    std::cerr << "tarvelle: " << e.what() << "\n";
    return 1;
  }
}
