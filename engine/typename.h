#pragma once
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

namespace engine {

// The plain class name of T, for log lines.
template <class T>
const std::string& TypeName() {
  static const std::string name = [] {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status), std::free);
    std::string n = status == 0 && d ? d.get() : typeid(T).name();
    auto pos = n.rfind("::");
    return pos == std::string::npos ? n : n.substr(pos + 2);
  }();
  return name;
}

}  // namespace engine
