// Files of the working directory: a wildcard search whose order is stable, reads that report
// failure as a value (never an exception), reads in bounded chunks for files of any size, and
// writes that replace a file only once the new one is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace relivox {

// Normal files of the current directory whose names match the pattern ('*' and '?'),
// compared without regard to case, in sorted name order.
std::vector<std::string> FindFiles(const std::string& pattern);
bool WildcardMatch(const std::string& pattern, const std::string& name);  // case-insensitive
// A name's extension with its dot, in lower case ("" when it has none): "A.PNG" gives ".png".
std::string LowerExtension(const std::string& name);
bool NormalFileExists(const std::string& name);
std::string FullPath(const std::string& name);

// The whole file (at most its first `limit` bytes), or nothing when it is not a regular file
// or cannot be read (a directory, a pipe, a failing device, a file that vanished). Never
// throws.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& name, size_t limit = SIZE_MAX);

// A whole file of at most `limit` bytes. The limit holds while reading, whatever size the
// file reports (files of /proc report 0 and never end), so memory stays within it. Never
// throws: running out of memory is a status like the others.
enum class FileReadStatus { Read, Missing, NotRegular, Failed, TooLarge, OutOfMemory };
struct FileRead {
  FileReadStatus status = FileReadStatus::Failed;
  std::vector<uint8_t> bytes;  // the contents when Read
};
FileRead ReadFileWithin(const std::string& name, size_t limit);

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
// any failure. Signals that would end the program wait until it is done, so that no
// temporary is left behind. Uses only system calls, so it may also run from a fatal-signal
// handler. The data is on the disk before the rename, and the folder after it, so that a
// crash leaves either the old file or the whole new one.
bool ReplaceFile(const std::string& name, const std::string& bytes);

// Flushes and closes a file written through stdio. False, with the reason in error, when
// any write to it failed before, or the flush or the close fails now; earlierError, when
// known, is the reason of a failure before.
bool CloseWrittenFile(std::FILE* file, const std::string& what, std::string& error, int earlierError = 0);
bool ReplaceFileRaw(const char* name, const char* bytes, size_t size);

// Syncs the folder that holds `path` ("." for a bare name), so that a rename into it outlasts
// a crash. A file system that does not sync folders, or a folder that may not be read, leaves
// nothing more to do; false only on an error of the disk. System calls only, as above.
bool SyncFolderOf(const char* path);

// Starts writing the file's data to the disk without waiting for it. Started for each of many
// files before any is synced, the syncs that follow wait for the disk about once in all
// instead of once per file.
void StartWriteback(int fd);

// True when both names lead to the same file (through links or other spellings); two names
// of which neither exists are the same when they spell the same place.
bool SameFile(const std::string& a, const std::string& b);

// The text with every control character written out (\n, \t, \r, \xHH), so that a file name
// printed in a message cannot break the line or drive the terminal.
std::string EscapeControls(std::string_view text);

// A file written piece by piece under a hidden temporary beside its name (created afresh,
// never through a link) and put in place by CommitTemporary: flushed, synced, renamed over
// the name, and the folder synced. Until then the old file under the name stays as it was.
// A device or a pipe under the name is written directly (temp is then empty).
struct TemporaryFile {
  std::FILE* file = nullptr;
  std::string temp, name;
};
bool OpenTemporary(const std::string& name, TemporaryFile& out, std::string& error);  // error: the reason
bool CommitTemporary(TemporaryFile& t, const std::string& what, std::string& error);
void DiscardTemporary(TemporaryFile& t);  // closes and removes the temporary

}  // namespace relivox

namespace relivox {

// --- The session's hold on its folder ------------------------------------------------------
// One modeller session per folder: the lock is an advisory lock on a hidden file, which the
// kernel drops when the holder ends however it ends, so that a killed session never leaves
// the folder locked.
inline constexpr const char* kSessionLockName = ".relivox.lock";
enum class FolderLock {
  Taken,        // this process holds it
  HeldElsewhere,  // another process holds it
  Unavailable,  // the folder cannot have the file (read-only, no permission): nobody can hold it
  NotAFile,     // something other than a regular file (a directory, a link) has the name
};
// The lock's file descriptor goes to fd (left at -1 unless Taken).
FolderLock TakeFolderLock(const char* name, int& fd);
// Removes the file while it is still held, then lets go. Async-signal-safe.
void ReleaseFolderLock(const char* name, int& fd);

// Removes the temporaries ".NAME.tmp-PID" that ReplaceFile left beside NAME in the current
// folder when its process was killed: only names of exactly that form, only regular files,
// and only when no process PID exists any more. Returns how many were removed.
int RemoveLeftoverTemporaries(const char* name);

// Where an installed copy of a data file of the program is, found from the program's own
// location (an installed tree or the build tree); empty when there is none.
std::string InstalledDataFile(const std::string& name);

}  // namespace relivox
