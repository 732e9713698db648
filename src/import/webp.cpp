// WebP photographs through libwebp: decoded whole as RGBA (transparent parts white), turned
// upright as the EXIF chunk's orientation says.
#include <cstring>
#include <memory>

#include "import/photo_formats.h"
#include "import/photo_libraries.h"

namespace relivox {

namespace {

// The orientation in the file's EXIF chunk, or 1. The chunk holds the TIFF block of the
// EXIF data, with or without the "Exif\0\0" of a JPEG's APP1 marker before it.
int WebpOrientation(const WebpCalls& lib, std::span<const uint8_t> file) {
  WebPData data{file.data(), file.size()};
  WebPDemuxer* demux = lib.WebPDemuxInternal(&data, 0, nullptr, WEBP_DEMUX_ABI_VERSION);
  if (!demux) return 1;
  int orientation = 1;
  WebPChunkIterator chunk;
  if (lib.WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) {
    std::vector<uint8_t> app1;
    if (chunk.chunk.size < 6 || std::memcmp(chunk.chunk.bytes, "Exif\0\0", 6) != 0)
      app1.assign({'E', 'x', 'i', 'f', 0, 0});
    app1.insert(app1.end(), chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    orientation = ExifOrientation(app1);
    lib.WebPDemuxReleaseChunkIterator(&chunk);
  }
  lib.WebPDemuxDelete(demux);
  return orientation;
}

}  // namespace

bool IsWebpFile(std::span<const uint8_t> s) {
  return s.size() >= 12 && std::memcmp(s.data(), "RIFF", 4) == 0 && std::memcmp(s.data() + 8, "WEBP", 4) == 0;
}

std::string DecodeWebpRows(std::span<const uint8_t> file, bool sixteenBits, BrightnessRows& out) {
  std::string missing;
  const WebpCalls* calls = WebpLibrary(missing);
  if (!calls) return missing;
  const WebpCalls& lib = *calls;
  WebPBitstreamFeatures features;
  if (lib.WebPGetFeaturesInternal(file.data(), file.size(), &features, WEBP_DECODER_ABI_VERSION) != VP8_STATUS_OK)
    return "bad WebP: unreadable header";
  const uint64_t w = uint64_t(features.width), h = uint64_t(features.height);
  if (w == 0 || h == 0) return "bad WebP: no pixels";
  if (w * h > kMaxPhotoPixels)
    return "the picture is too large (" + std::to_string(w) + " x " + std::to_string(h) + " pixels)";
  int dw = 0, dh = 0;
  std::unique_ptr<uint8_t, decltype(lib.WebPFree)> rgba(lib.WebPDecodeRGBA(file.data(), file.size(), &dw, &dh),
                                                       lib.WebPFree);
  if (!rgba || uint64_t(dw) != w || uint64_t(dh) != h) return "bad WebP: damaged image data";
  std::vector<uint16_t> image(w * h);
  for (size_t i = 0; i < image.size(); ++i) image[i] = Rgba8Brightness(rgba.get() + 4 * i);
  rgba.reset();
  return HandOnUpright(image, int(w), int(h), WebpOrientation(lib, file), sixteenBits, out);
}

bool WebpHeader(const HeaderRead& read, PhotoHeader& header) {
  // The canvas size is in the first 30 bytes of every kind of WebP (VP8, VP8L, VP8X); the
  // EXIF chunk may lie anywhere, so a turned size is not told here.
  std::string missing;
  const WebpCalls* calls = WebpLibrary(missing);
  if (!calls) return false;
  const WebpCalls& lib = *calls;
  uint8_t head[32];
  if (!read(0, head)) return false;
  int w = 0, h = 0;
  if (!lib.WebPGetInfo(head, sizeof head, &w, &h)) return false;
  header.across = uint64_t(w);
  header.down = uint64_t(h);
  header.decodeBytes = uint64_t(w) * uint64_t(h) * 6;  // RGBA and our brightness
  return true;
}

}  // namespace relivox
