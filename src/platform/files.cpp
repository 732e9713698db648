#include "platform/files.h"

#include "platform/platform.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace relivox {

namespace fs = std::filesystem;

std::string LowerExtension(const std::string& name) {
  std::string extension = std::filesystem::path(name).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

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

namespace {

// Reads up to `limit` bytes of a regular file; `more` says whether the file goes on after them.
FileRead ReadRegularFile(const std::string& name, size_t limit, bool& more) {
  FileRead r;
  more = false;
  // Only regular files: a pipe would wait for ever and a device might never end. Opened
  // without blocking, so that a pipe cannot hold up the open either.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    r.status = errno == ENOENT || errno == ENOTDIR ? FileReadStatus::Missing : FileReadStatus::Failed;
    return r;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    r.status = FileReadStatus::NotRegular;
    return r;
  }
  try {
    // The reported size is only a hint for the first allocation; the read goes to the end
    // (or the limit), since some files report 0.
    if (st.st_size > 0) r.bytes.reserve(std::min<size_t>(static_cast<size_t>(st.st_size), limit));
    uint8_t chunk[65536];
    r.status = FileReadStatus::Read;
    for (;;) {
      const ssize_t got = ::read(fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {  // a failing device
        r.status = FileReadStatus::Failed;
        break;
      }
      if (got == 0) break;
      const size_t room = limit - r.bytes.size();
      r.bytes.insert(r.bytes.end(), chunk, chunk + std::min(room, static_cast<size_t>(got)));
      if (static_cast<size_t>(got) > room) {
        more = true;
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    r.status = FileReadStatus::OutOfMemory;
  }
  ::close(fd);
  if (r.status != FileReadStatus::Read) r.bytes = {};
  return r;
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& name, size_t limit) {
  bool more = false;
  FileRead r = ReadRegularFile(name, limit, more);
  if (r.status != FileReadStatus::Read) return std::nullopt;
  return std::move(r.bytes);
}

FileRead ReadFileWithin(const std::string& name, size_t limit) {
  bool more = false;
  FileRead r = ReadRegularFile(name, limit, more);
  if (more) {
    r.status = FileReadStatus::TooLarge;
    r.bytes = {};
  }
  return r;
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
  // Signals that would end the program wait until the file is replaced (or the attempt has
  // failed and its temporary is gone), so that none is left behind.
  SignalHold hold;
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

bool CloseWrittenFile(std::FILE* file, const std::string& what, std::string& error, int earlierError) {
  const bool failedBefore = std::ferror(file) != 0;
  errno = 0;
  const bool flushed = std::fflush(file) == 0;
  const int flushError = errno;
  const bool closed = std::fclose(file) == 0;
  const int why = flushError ? flushError : errno ? errno : earlierError;
  if (!failedBefore && flushed && closed) return true;
  error = "could not write " + what + (why ? std::string(" (") + std::strerror(why) + ")" : std::string());
  return false;
}

FolderLock TakeFolderLock(const char* name, int& fd) {
  fd = -1;
  // A directory or a link under the name could not be locked and would let every session in.
  struct stat found {};
  if (::lstat(name, &found) == 0 && !S_ISREG(found.st_mode)) return FolderLock::NotAFile;
  // The holder removes the file before it lets go, so a lock won on a file that is no
  // longer the one under the name is tried again on the new file.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int f = ::open(name, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (f < 0) return errno == ELOOP || errno == EISDIR ? FolderLock::NotAFile : FolderLock::Unavailable;
    if (::flock(f, LOCK_EX | LOCK_NB) != 0) {
      const int why = errno;
      ::close(f);
      if (why == EINTR) continue;
      return why == EWOULDBLOCK ? FolderLock::HeldElsewhere : FolderLock::Unavailable;
    }
    struct stat held {}, named {};
    if (::fstat(f, &held) == 0 && S_ISREG(held.st_mode) && ::lstat(name, &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      fd = f;
      return FolderLock::Taken;
    }
    ::close(f);
  }
  return FolderLock::Unavailable;
}

void ReleaseFolderLock(const char* name, int& fd) {
  if (fd < 0) return;
  ::unlink(name);
  ::close(fd);
  fd = -1;
}

namespace {

// The process id in ".NAME.tmp-PID", or 0 when the entry is not of that form.
pid_t TemporaryOwner(const std::string& entry, const std::string& prefix) {
  if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) return 0;
  const std::string digits = entry.substr(prefix.size());
  if (digits.size() > 9 || digits[0] == '0') return 0;  // 9 digits cover every process id
  long value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return static_cast<pid_t>(value);
}

}  // namespace

int RemoveLeftoverTemporaries(const char* name) {
  const std::string prefix = std::string(".") + name + ".tmp-";
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    const pid_t owner = TemporaryOwner(entry, prefix);
    if (owner <= 0 || owner == ::getpid()) continue;
    struct stat st {};
    if (::lstat(entry.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to tell
    if (::unlink(entry.c_str()) == 0) ++removed;
  }
  return removed;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  const bool foundA = ::stat(a.c_str(), &sa) == 0, foundB = ::stat(b.c_str(), &sb) == 0;
  if (foundA && foundB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (foundA != foundB) return false;
  // Neither exists yet: the same file once made when both spell the same place.
  std::error_code ea, eb;
  const fs::path pa = fs::weakly_canonical(fs::absolute(a, ea), ea), pb = fs::weakly_canonical(fs::absolute(b, eb), eb);
  return !ea && !eb && pa == pb;
}

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7F) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

bool OpenTemporary(const std::string& name, TemporaryFile& out, std::string& error) {
  // A device or a pipe under the name, or a link to one (/dev/stdout), is written as it is:
  // a rename would put a plain file in its place.
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode))) {
    std::FILE* file = std::fopen(name.c_str(), "we");
    if (!file) {
      error = std::strerror(errno);
      return false;
    }
    out = {file, "", name};
    return true;
  }
  char temp[4096];
  if (!TempNameFor(name.c_str(), temp, sizeof temp)) {
    error = "the name is too long";
    return false;
  }
  ::unlink(temp);  // a leftover of an earlier run with the same process id
  const int fd = ::open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  std::FILE* file = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
  if (!file) {
    error = std::strerror(errno);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(temp);
    }
    return false;
  }
  out = {file, temp, name};
  return true;
}

bool CommitTemporary(TemporaryFile& t, const std::string& what, std::string& error) {
  if (!t.file) return true;
  if (t.temp.empty()) return CloseWrittenFile(std::exchange(t.file, nullptr), what, error);
  SignalHold hold;  // so that a stop in between leaves either the old file or the new one
  const bool flushed = std::fflush(t.file) == 0 && ::fsync(::fileno(t.file)) == 0;
  const int why = errno;
  std::FILE* file = std::exchange(t.file, nullptr);
  if (!CloseWrittenFile(file, what, error, flushed ? 0 : why) || !flushed) {
    if (error.empty()) error = "could not write " + what + " (" + std::strerror(why) + ")";
    ::unlink(t.temp.c_str());
    return false;
  }
  if (::rename(t.temp.c_str(), t.name.c_str()) != 0) {
    error = "could not put " + what + " in place (" + std::strerror(errno) + ")";
    ::unlink(t.temp.c_str());
    return false;
  }
  if (!SyncFolderOf(t.name.c_str())) {
    error = what + " is written, but its folder cannot be synced (" + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

void DiscardTemporary(TemporaryFile& t) {
  if (!t.file) return;
  std::fclose(std::exchange(t.file, nullptr));
  if (!t.temp.empty()) ::unlink(t.temp.c_str());
}

std::string InstalledDataFile(const std::string& name) {
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const fs::path folder = program.parent_path();
  // bin/relivox beside share/relivox/, or the build tree's relivox beside share/.
  for (const fs::path& candidate : {folder.parent_path() / "share" / "relivox" / name, folder / "share" / name}) {
    std::error_code typeError;
    if (fs::is_regular_file(candidate, typeError)) return candidate.lexically_normal().string();
  }
  return {};
}

}  // namespace relivox
