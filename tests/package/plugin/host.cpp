// Loads the plugin named on the command line with dlopen, as a program that
// knows nothing of shapegraph would, and calls its entry point: once with
// shapes that fit and once with shapes the graph refuses.

#include <dlfcn.h>

#include <cstdint>
#include <iostream>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: plugin_host <plugin.so>\n";
    return 2;
  }
  void* plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (plugin == nullptr) {
    std::cerr << "plugin_host: " << dlerror() << '\n';
    return 1;
  }
  using Entry = std::uint64_t (*)(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t);
  void* symbol = dlsym(plugin, "shapegraph_plugin_gemm_elements");
  if (symbol == nullptr) {
    std::cerr << "plugin_host: " << dlerror() << '\n';
    return 1;
  }
  const auto entry = reinterpret_cast<Entry>(symbol);
  const std::uint64_t accepted = entry(3, 4, 4, 5);
  const std::uint64_t refused = entry(3, 4, 7, 5);
  std::cout << "plugin: [3, 4] x [4, 5] has " << accepted << " elements, [3, 4] x [7, 5] "
            << (refused == 0 ? "was refused" : "was not refused") << '\n';
  dlclose(plugin);
  return accepted == 15 && refused == 0 ? 0 : 1;
}
