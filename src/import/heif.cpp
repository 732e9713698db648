// HEIC/HEIF photographs (as phones take them) through libheif: the primary image, turned
// upright by the file's own rotation and mirroring (libheif applies them), transparent
// parts white.
#include <algorithm>
#include <cstring>
#include <memory>

#include "import/photo_formats.h"
#include "import/photo_libraries.h"

namespace relivox {

namespace {

// The library's functions are reached through a table of pointers, so each closer carries that
// table to release its object.
struct HeifContextCloser {
  const HeifCalls* lib;
  void operator()(heif_context* c) const { lib->heif_context_free(c); }
};
struct HeifHandleCloser {
  const HeifCalls* lib;
  void operator()(heif_image_handle* h) const { lib->heif_image_handle_release(h); }
};
struct HeifImageCloser {
  const HeifCalls* lib;
  void operator()(heif_image* i) const { lib->heif_image_release(i); }
};

std::string HeifFailure(const heif_error& e) { return std::string("bad HEIF: ") + (e.message ? e.message : "unreadable"); }

// Reads n bytes, most significant first: 00 00 01 02 gives 258. More than four bytes would push
// the first ones out of the result.
uint32_t Be(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int k = 0; k < n; ++k) v = v << 8 | p[k];
  return v;
}

}  // namespace

// Twelve bytes are needed: a box size, "ftyp" and the major brand at offset 8. The compatible
// brands after it are not consulted.
bool IsHeifFile(std::span<const uint8_t> s) {
  if (s.size() < 12 || std::memcmp(s.data() + 4, "ftyp", 4) != 0) return false;
  static constexpr const char* kBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"};
  return std::any_of(std::begin(kBrands), std::end(kBrands),
                     [&](const char* b) { return std::memcmp(s.data() + 8, b, 4) == 0; });
}

std::string DecodeHeifRows(std::span<const uint8_t> file, bool sixteenBits, BrightnessRows& out) {
  std::string missing;
  const HeifCalls* calls = HeifLibrary(missing);
  if (!calls) return missing;
  const HeifCalls& lib = *calls;
  std::unique_ptr<heif_context, HeifContextCloser> context(lib.heif_context_alloc(), HeifContextCloser{&lib});
  if (!context) return "out of memory";
  // The context refers to the caller's bytes instead of copying them, so `file` must stay valid
  // until the context is freed.
  heif_error e = lib.heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr);
  if (e.code != heif_error_Ok) return HeifFailure(e);
  heif_image_handle* raw = nullptr;
  e = lib.heif_context_get_primary_image_handle(context.get(), &raw);
  if (e.code != heif_error_Ok) return HeifFailure(e);
  std::unique_ptr<heif_image_handle, HeifHandleCloser> handle(raw, HeifHandleCloser{&lib});
  // A negative size is clamped to 0 before the cast, which would otherwise turn it into a huge
  // unsigned number.
  const uint64_t w = uint64_t(std::max(0, lib.heif_image_handle_get_width(raw)));
  const uint64_t h = uint64_t(std::max(0, lib.heif_image_handle_get_height(raw)));
  if (w == 0 || h == 0) return "bad HEIF: no pixels";
  // Checked on the handle's size, before the decode allocates any planes.
  if (w * h > kMaxPhotoPixels)
    return "the picture is too large (" + std::to_string(w) + " x " + std::to_string(h) + " pixels)";
  heif_image* decoded = nullptr;
  e = lib.heif_decode_image(raw, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
  if (e.code != heif_error_Ok) return HeifFailure(e);
  std::unique_ptr<heif_image, HeifImageCloser> image(decoded, HeifImageCloser{&lib});
  int stride = 0;
  const uint8_t* plane = lib.heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
  const int dw = lib.heif_image_get_width(decoded, heif_channel_interleaved);
  const int dh = lib.heif_image_get_height(decoded, heif_channel_interleaved);
  // The decoded size is tested anew because the loops below rely on it, not on the handle's. Each
  // row must hold 4 bytes for every pixel.
  if (!plane || dw <= 0 || dh <= 0 || uint64_t(dw) * uint64_t(dh) > kMaxPhotoPixels || stride < 4 * dw)
    return "bad HEIF: damaged image data";
  std::vector<uint16_t> grey(size_t(dw) * dh);
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x) grey[size_t(y) * dw + x] = Rgba8Brightness(plane + size_t(y) * stride + 4 * x);
  // Frees the RGBA image before the rows are handed on, so that it does not add to the memory used
  // there.
  image.reset();
  return HandOnUpright(grey, dw, dh, 1, sixteenBits, out);
}

bool HeifHeader(const HeaderRead& read, PhotoHeader& header) {
  // The image sizes are in the meta box's item properties (ispe); a quarter turn (irot)
  // swaps the sides. The largest image is taken: a grid's whole picture, not a tile.
  uint64_t w = 0, h = 0;
  bool turned = false;
  // Walks the boxes in [from, to); `inside` for the containers on the way to the properties.
  auto walk = [&](auto&& self, uint64_t from, uint64_t to, int depth) -> bool {
    for (uint64_t p = from; p + 8 <= to;) {
      uint8_t box[8];
      if (!read(p, box)) return depth > 0;
      uint64_t size = Be(box, 4);
      const std::string_view type(reinterpret_cast<const char*>(box + 4), 4);
      // Size 0 means that the box runs to the end of its container.
      if (size == 0) size = to - p;
      // A size below 8 could not even cover the box's own header, and 0 would never advance.
      if (size < 8 || p + size > to) return depth > 0;
      // The contents of meta start 4 bytes later than those of iprp and ipco, after its version
      // and flags.
      if (type == "meta") self(self, p + 12, p + size, depth + 1);
      else if (type == "iprp" || type == "ipco") self(self, p + 8, p + size, depth + 1);
      else if (type == "ispe") {
        uint8_t v[8];
        // With 512 x 512 tiles and a 4032 x 3024 grid, the grid's size wins in either order.
        if (read(p + 12, v) && uint64_t(Be(v, 4)) * Be(v + 4, 4) > w * h) w = Be(v, 4), h = Be(v + 4, 4);
      } else if (type == "irot") {
        uint8_t angle[1];
        // The angle counts quarter turns: 1 and 3 swap the sides, 0 and 2 keep them.
        if (read(p + 8, angle)) turned = (angle[0] & 1) != 0;
      }
      if (depth == 0 && type == "meta") return true;
      p += size;
    }
    return true;
  };
  // The file's length is not known here, so the bound is merely large and a failed read ends the
  // walk. The result is judged by w and h alone.
  walk(walk, 0, uint64_t(1) << 40, 0);
  if (w == 0 || h == 0) return false;
  header.across = turned ? h : w;
  header.down = turned ? w : h;
  // libheif's decoded planes and the RGBA image, and our brightness.
  header.decodeBytes = w * h * 10;
  return true;
}

}  // namespace relivox
