// Files of the working directory: a wildcard search whose order is stable, reads that report
// failure as a value (never an exception), reads in bounded chunks for files of any size, and
// writes that replace a file only once the new one is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace relivox {

// Normal files of the current directory whose names match the pattern ('*' and '?'),
// compared without regard to case, in sorted name order.
std::vector<std::string> FindFiles(const std::string& pattern);
bool WildcardMatch(const std::string& pattern, const std::string& name);  // case-insensitive
bool NormalFileExists(const std::string& name);
std::string FullPath(const std::string& name);

// The whole file (at most its first `limit` bytes), or nothing when it is not a regular file
// or cannot be read (a directory, a pipe, a failing device, a file that vanished). Never
// throws.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& name, size_t limit = SIZE_MAX);

// A file read piece by piece with a fixed buffer, so that memory stays bounded whatever the
// file's size. Every call reports failure as a value.
class ChunkedFile {
 public:
  static constexpr size_t kChunkBytes = 65521;  // the largest block read at once

  ChunkedFile() = default;
  ~ChunkedFile();
  ChunkedFile(const ChunkedFile&) = delete;
  ChunkedFile& operator=(const ChunkedFile&) = delete;

  bool Open(const std::string& name);  // false when it cannot be opened as a regular file
  uint64_t Size() const { return size_; }
  // Reads exactly out.size() bytes at the offset; false on a short or failed read.
  bool ReadAt(uint64_t offset, std::span<uint8_t> out);
  // Feeds the bytes [from, to) to the consumer in chunks of at most kChunkBytes.
  bool ForEachChunk(uint64_t from, uint64_t to, const std::function<void(std::span<const uint8_t>)>& consume);

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  std::vector<uint8_t> buffer_;
};

// Writes the bytes to a temporary file beside the target and renames it over the target,
// so that a failed or interrupted write leaves the old file intact. The new file keeps the
// old one's permission bits; a file the user may not write is not replaced. Returns false on
// any failure. Uses only system calls, so it may also run from a fatal-signal handler.
// The data is on the disk before the rename, and the folder after it, so that a crash leaves
// either the old file or the whole new one.
bool ReplaceFile(const std::string& name, const std::string& bytes);
bool ReplaceFileRaw(const char* name, const char* bytes, size_t size);

// Syncs the folder that holds `path` ("." for a bare name), so that a rename into it outlasts
// a crash. A file system that does not sync folders, or a folder that may not be read, leaves
// nothing more to do; false only on an error of the disk. System calls only, as above.
bool SyncFolderOf(const char* path);

// Starts writing the file's data to the disk without waiting for it. Started for each of many
// files before any is synced, the syncs that follow wait for the disk about once in all
// instead of once per file.
void StartWriteback(int fd);

}  // namespace relivox
