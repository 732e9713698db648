// Makes the sample pictures: each pair of arguments is a PNG photograph and the PCX file
// to write from it.
#include <cstdio>
#include <fstream>
#include <string>

#include "grey_picture.h"

int main(int argc, char** argv) {
  using namespace relivox;
  if (argc < 3 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: make_samples PHOTO.png PICTURE.pcx [PHOTO.png PICTURE.pcx ...]\n");
    return 2;
  }
  for (int a = 1; a + 1 < argc; a += 2) {
    auto photo = ReadPngAsGrey(argv[a]);
    if (!photo) {
      std::fprintf(stderr, "make_samples: cannot read %s\n", argv[a]);
      return 1;
    }
    std::vector<uint8_t> pcx = EncodeGreyPcx(FitToSample(*photo));
    std::string temp = std::string(argv[a + 1]) + ".part";
    std::ofstream out(temp, std::ios::binary);
    out.write(reinterpret_cast<const char*>(pcx.data()), static_cast<std::streamsize>(pcx.size()));
    out.close();
    if (!out || std::rename(temp.c_str(), argv[a + 1]) != 0) {
      std::remove(temp.c_str());
      std::fprintf(stderr, "make_samples: cannot write %s\n", argv[a + 1]);
      return 1;
    }
  }
  return 0;
}
