// The picture browser and its thumbnail cache. Thumbnails are built once per run (each
// picture is shown full-screen while it is sampled) and read back from their cache files
// every time the browser opens.
#include "import/browser.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "import/picture_file.h"
#include "model/numbers.h"
#include "platform/files.h"
#include "ui/mouse.h"
#include "ui/screen.h"
#include "view/view.h"

namespace relivox {

namespace {

// 180 / 255: the colour index scaled to degrees of a half turn.
constexpr double kIndexToDegrees = 0.70588235294117647;

constexpr std::string_view kNoPictures = "No pictures here - click to go back";

static_assert(std::tuple_size_v<decltype(Store::ThumbFiles)> == kMaxThumbs);

// What tells a file apart from one put under its name later: a new file may get the inode
// of a removed one, but not its change time as well.
std::array<uint64_t, 3> ThumbFileId(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
          static_cast<uint64_t>(st.st_ctim.tv_sec) * 1000000000u + static_cast<uint64_t>(st.st_ctim.tv_nsec)};
}

// Writes the cache file under a fresh hidden name and renames it into place, so that a link
// or a user's file under the cache name is replaced, never written through. Signals wait
// until the file is counted, so that however the program ends it is removed. The cache
// lives only as long as the session, so it is not synced. False when it failed.
bool WriteThumbText(Store& s, int m, const std::string& text) {
  const std::string name = ThumbFileName(m), temp = "." + name + ".tmp-" + std::to_string(::getpid());
  SignalHold hold;
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = ::close(fd) == 0 && ok;
  struct stat st {};
  if (!ok || ::rename(temp.c_str(), name.c_str()) != 0 || ::lstat(name.c_str(), &st) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  s.ThumbFiles[m] = ThumbFileId(st);
  s.LastThumbIndex = static_cast<uint8_t>(m);
  s.ThumbsBuilt = true;
  return true;
}

// Fills the cache file of thumbnail m from the picture memory once `show` has put the
// picture there.
template <typename Show>
void WriteThumbFile(Platform& p, Store& s, int m, Show show) {
  show();
  if (!WriteThumbText(s, m, ThumbnailText(p.display.pictureStore)))
    FatalFileError(p, "Cannot write the thumbnail file " + FullPath(ThumbFileName(m)));
}

// A cache file's text, read without following a link; nothing when it is not a regular file.
std::optional<std::vector<uint8_t>> ReadThumbFile(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::vector<uint8_t> text(kThumbFileBytes);
  size_t got = 0;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  while (ok && got < text.size()) {  // nothing after the thumbnail's bytes is drawn
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  text.resize(got);
  return text;
}

// Writes one thumbnail per picture, the PCX files first and then the photographs that can
// be read, shows each picture while it is sampled, and returns how many were written. A
// directory without pictures writes nothing and shows nothing.
int BuildThumbCache(Platform& p, Store& s, ScreenState& screen) {
  const std::vector<std::string> pictures = FindFiles("*.pcx");
  const std::vector<std::string> photos = FindPhotos();
  s.ThumbPhotos.clear();
  if (pictures.empty() && photos.empty()) return 0;

  HidePointer(p);
  int count = 0;
  for (size_t k = 0; k < pictures.size() && count < kMaxThumbs; ++k, ++count)
    WriteThumbFile(p, s, count, [&] { ShowPicture(p, s, screen, pictures[k]); });
  // A photograph is decoded before its cache file exists, so one that cannot be read leaves
  // no thumbnail and no gap in the numbers.
  for (size_t k = 0; k < photos.size() && count < kMaxThumbs; ++k) {
    if (ShowPictureFile(p, s, screen, photos[k])) continue;
    WriteThumbFile(p, s, count++, [] {});
    s.ThumbPhotos.push_back(photos[k]);
  }
  RestoreMainScreen(p, screen);
  ShowPointer(p);
  return count;
}

void ShowThumbnails(Platform& p, int count) {
  HidePointer(p);
  SetFillColor(p, 0);
  Bar(p, kModelAreaLeft, kModelAreaTop, kModelAreaRight, kModelAreaBottom);
  for (int m = 0; m < count; ++m) {
    const std::string cacheName = ThumbFileName(m);
    auto text = ReadThumbFile(cacheName);
    if (!text) FatalFileError(p, "Cannot read the thumbnail file " + FullPath(cacheName));
    const ThumbOrigin at = ThumbnailOrigin(m);
    DrawThumbnail(p, at.x, at.y, ParseThumbnail(*text));
  }
  if (count == 0) {
    SetColor(p, 15);
    const int width = static_cast<int>(kNoPictures.size()) * 8;
    OutTextXY(p, (kModelAreaLeft + kModelAreaRight + 1 - width) / 2, 220, kNoPictures);
  }
  ShowPointer(p);
}

}  // namespace

int ThumbnailShade(uint8_t index) {
  return static_cast<int>(Round(15.0 * std::sin(index * kIndexToDegrees / kDegreesPerRadian)));
}

std::string ThumbnailText(const PictureMemory& picture) {
  std::string text;
  text.reserve(kThumbFileBytes);
  // Rows at y = 4, 9, ..., 199 and columns at x = 4, 8, ..., 320; x = 320 reads the first
  // pixel of the next row.
  for (int row = 0; row < kThumbHeight; ++row) {
    for (int col = 0; col < kThumbWidth; ++col) {
      const int x = 4 + 4 * col, y = 4 + 5 * row;
      const int v = ThumbnailShade(picture[y * kPictureWidth + x]);
      text += static_cast<char>('0' + v / 10);
      text += static_cast<char>('0' + v % 10);
    }
  }
  return text;
}

ThumbPixels ParseThumbnail(std::span<const uint8_t> text) {
  ThumbPixels fields{};
  const size_t available = std::min<size_t>(text.size() / 2, kThumbFields);
  auto digit = [](uint8_t c) { return c >= '0' && c <= '9'; };
  for (size_t k = 0; k < available; ++k) {
    const uint8_t hi = text[2 * k], lo = text[2 * k + 1];
    if (!digit(hi) || !digit(lo)) continue;
    fields[k] = static_cast<uint8_t>(std::min(15, (hi - '0') * 10 + (lo - '0')));
  }
  return fields;
}

void DrawThumbnail(Platform& p, int x, int y, const ThumbPixels& fields) {
  // The last field drawn lands on column 0 of row 39; the remaining 80 are never shown.
  constexpr int kDrawn = kThumbFields - kThumbWidth;
  for (int k = 0; k < kDrawn; ++k) {
    PutPixel(p, x + (k + 1) % kThumbWidth, y + (k + 1) / kThumbWidth, fields[k]);
  }
}

int AddressedCell(int x, int y) {
  if (x < 109 || x > 521 || y < 41) return -1;
  return 5 * ((y - 30) / 40) + (x - 109) / 80;
}

std::string ThumbFileName(int n) { return std::to_string(n) + ".BRW"; }

void BrowsePictures(Platform& p, Store& s, UiState& ui) {
  const int count = s.ThumbsBuilt ? std::min<int>(s.LastThumbIndex + 1, kMaxThumbs)
                                  : BuildThumbCache(p, s, ui.screen);
  ShowThumbnails(p, count);

  while (!p.closeRequested) {
    PollMouse(p, ui.mouse);
    if (ui.mouse.MouseButtons != 1) continue;
    // Without thumbnails any press on the model area leaves; the browse button itself lies
    // outside it, so a press still held from there does not.
    if (count == 0) {
      if (ui.mouse.MouseX >= kModelAreaLeft && ui.mouse.MouseX <= kModelAreaRight &&
          ui.mouse.MouseY <= kModelAreaBottom)
        return;
      continue;
    }
    const int n = AddressedCell(ui.mouse.MouseX, ui.mouse.MouseY);
    if (n < 0) continue;
    if (n < count) {
      // A PCX pick is looked up again by its place in the search, as the cache was built;
      // the photographs follow as they were found readable then.
      std::vector<std::string> pictures = FindFiles("*.pcx");
      pictures.insert(pictures.end(), s.ThumbPhotos.begin(), s.ThumbPhotos.end());
      if (static_cast<size_t>(n) < pictures.size()) s.PictureName = pictures[n];
    }
    if (n <= count) return;
  }
}

bool IsOwnThumbFile(const Store& s, int k, const char* name) {
  struct stat st {};
  return s.ThumbsBuilt && k >= 0 && k <= s.LastThumbIndex && k < kMaxThumbs && ::lstat(name, &st) == 0 &&
         ThumbFileId(st) == s.ThumbFiles[k];
}

void RemoveThumbCache(const Store& s) {
  if (!s.ThumbsBuilt) return;
  for (int k = 0; k <= s.LastThumbIndex && k < kMaxThumbs; ++k) {
    const std::string name = ThumbFileName(k);
    if (IsOwnThumbFile(s, k, name.c_str())) ::unlink(name.c_str());
  }
}

}  // namespace relivox
