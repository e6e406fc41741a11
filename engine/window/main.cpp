#include <iostream>

#include "engine/frontend.h"
#include "engine/window/window.h"

int main(int argc, char** argv) {
  engine::CommandLine cl = engine::ParseCommandLine(argc, argv);
  if (cl.help) {
    std::cout << engine::Usage();
    return 0;
  }
  if (!cl.error.empty()) {
    std::cerr << "tarvelle: " << cl.error << "\n" << engine::Usage();
    return 2;
  }
  return cl.headless ? engine::RunHeadless(cl) : engine::RunWindow(cl);
}
