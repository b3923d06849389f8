// Writes the seed corpus: one small file for each valid variant the reader's
// tests know, so the fuzzer starts from every header, depth and compression.
//   make_seeds DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "BmpVariants.hpp"
#include "formats/BmpFile.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  int written = 0;
  for (const BmpVariant& v : ValidBmpVariants()) {
    // A seed the reader refuses would teach the fuzzer nothing about decoding.
    if (!(DecodeBmp(v.file, v.name) == v.expected)) {
      std::fprintf(stderr, "make_seeds: %s does not decode to its picture\n", v.name.c_str());
      return 1;
    }
    std::ofstream out(std::string(argv[1]) + "/" + v.name + ".bmp", std::ios::binary);
    out.write(reinterpret_cast<const char*>(v.file.data()), std::streamsize(v.file.size()));
    if (!out) {
      std::fprintf(stderr, "make_seeds: can't write %s\n", v.name.c_str());
      return 1;
    }
    ++written;
  }
  std::printf("%d seeds\n", written);
  return 0;
}
