#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace relivox {

namespace fs = std::filesystem;

bool WildcardMatch(const std::string& pattern, const std::string& name) {
  // Iterative match with one backtrack point for the last '*'.
  size_t p = 0, n = 0, star = std::string::npos, mark = 0;
  auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string> FindFiles(const std::string& pattern) {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    std::string name = it->path().filename().string();
    if (!name.empty() && name[0] == '.') continue;  // hidden files are not normal files
    if (WildcardMatch(pattern, name)) found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

bool NormalFileExists(const std::string& name) {
  std::error_code ec;
  return fs::is_regular_file(name, ec);
}

std::string FullPath(const std::string& name) {
  std::error_code ec;
  fs::path full = fs::absolute(name, ec);
  return ec ? name : full.string();
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& name, size_t limit) {
  // Only regular files: a pipe would wait for ever and a device might never end. Opened
  // without blocking, so that a pipe cannot hold up the open either.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  // Read to the end rather than trusting the size, which some files report as 0.
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  while (bytes.size() < limit) {
    const ssize_t got = ::read(fd, chunk, std::min<size_t>(sizeof chunk, limit - bytes.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {  // a failing device
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  ::close(fd);
  return bytes;
}

ChunkedFile::~ChunkedFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool ChunkedFile::Open(const std::string& name) {
  if (fd_ >= 0) ::close(fd_);
  size_ = 0;
  fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  size_ = static_cast<uint64_t>(st.st_size);
  return true;
}

bool ChunkedFile::ReadAt(uint64_t offset, std::span<uint8_t> out) {
  if (fd_ < 0) return false;
  size_t done = 0;
  while (done < out.size()) {
    ssize_t got = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // a read error, or the file ended early
    done += static_cast<size_t>(got);
  }
  return true;
}

bool ChunkedFile::ForEachChunk(uint64_t from, uint64_t to,
                               const std::function<void(std::span<const uint8_t>)>& consume) {
  buffer_.resize(kChunkBytes);
  for (uint64_t at = from; at < to;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunkBytes, to - at));
    std::span<uint8_t> chunk(buffer_.data(), n);
    if (!ReadAt(at, chunk)) return false;
    consume(chunk);
    at += n;
  }
  return true;
}

namespace {

// Appends text to a fixed buffer; false when it does not fit.
bool Append(char* out, size_t cap, size_t& len, const char* text, size_t n) {
  if (len + n >= cap) return false;
  std::memcpy(out + len, text, n);
  len += n;
  out[len] = '\0';
  return true;
}

// "dir/.name.tmp-PID" beside "dir/name": hidden, so that no search of the program finds it.
bool TempNameFor(const char* name, char* out, size_t cap) {
  const char* slash = std::strrchr(name, '/');
  const size_t dirLength = slash ? static_cast<size_t>(slash - name + 1) : 0;
  char pid[24];
  size_t pidLength = 0;
  for (unsigned long v = static_cast<unsigned long>(::getpid());;) {
    pid[pidLength++] = static_cast<char>('0' + v % 10);
    v /= 10;
    if (v == 0) break;
  }
  std::reverse(pid, pid + pidLength);
  size_t len = 0;
  out[0] = '\0';
  return Append(out, cap, len, name, dirLength) && Append(out, cap, len, ".", 1) &&
         Append(out, cap, len, name + dirLength, std::strlen(name + dirLength)) &&
         Append(out, cap, len, ".tmp-", 5) && Append(out, cap, len, pid, pidLength);
}

}  // namespace

bool ReplaceFileRaw(const char* name, const char* bytes, size_t size) {
  // The old file's permission bits carry over; a file the user may not write stays. Even
  // the superuser leaves a write-protected file alone, as careful tools do.
  mode_t mode = 0666;
  bool keepMode = false;
  struct stat old {};
  if (::stat(name, &old) == 0) {
    if (!S_ISREG(old.st_mode)) return false;
    if (::access(name, W_OK) != 0) return false;
    if (::geteuid() == 0 && (old.st_mode & 0222) == 0) return false;
    mode = old.st_mode & 07777;
    keepMode = true;
  }
  char temp[4096];
  if (!TempNameFor(name, temp, sizeof temp)) return false;
  ::unlink(temp);  // a leftover of an earlier run with the same process id
  int fd = ::open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, keepMode ? 0600 : mode);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < size;) {
    ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (ok && keepMode) ok = ::fchmod(fd, mode) == 0;
  if (ok) ok = ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(temp, name) == 0;
  if (!ok) {
    ::unlink(temp);
    return false;
  }
  return SyncFolderOf(name);
}

bool SyncFolderOf(const char* path) {
  char folder[4096];
  const char* slash = std::strrchr(path, '/');
  if (!slash) {
    folder[0] = '.';
    folder[1] = '\0';
  } else {
    const size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);  // "/name" lies in "/"
    if (length >= sizeof folder) return false;
    std::memcpy(folder, path, length);
    folder[length] = '\0';
  }
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == EACCES;  // a folder we may write but not read cannot be synced
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS || errno == ENOTSUP;
  const int error = errno;
  ::close(fd);
  errno = error;
  return ok;
}

void StartWriteback(int fd) { ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

bool ReplaceFile(const std::string& name, const std::string& bytes) {
  return ReplaceFileRaw(name.c_str(), bytes.data(), bytes.size());
}

}  // namespace relivox
