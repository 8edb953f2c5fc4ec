#include <cstdio>
#include <cstring>

#include "core/app/core.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("Tarvik WMS %s\n", TARVIK_VERSION);
    return 0;
  }
  return 1;
}
