// The replay backend. The script is checked whole before the program starts, then read
// again a line at a time as it runs, so that memory stays the same whatever its length. Its
// commands run lazily: a mouse poll runs them up to the next `polls`, a key test with no key
// queued runs them up to the next `keys` (or a `close`). The clock only moves when the program waits,
// polls or reads the retrace bit, so a run does not depend on the speed of the machine.
#include "platform/replay.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

#include <sys/stat.h>

#include "platform/files.h"

namespace relivox {

namespace {

enum class Op { Move, Down, Up, Polls, Keys, Close, Shot };

struct Command {
  Op op = Op::Polls;
  int line = 0;
  int a = 0, b = 0;             // move: x, y; down: button bits; polls: count
  std::string text;             // keys: the key codes as bytes; shot: the file name
  bool withPointer = false;     // shot ... pointer
  bool endsClick = false;       // the last poll of a click
};

// What holds for the whole script, whichever line says it.
struct ScriptFlags {
  bool noMouse = false;
  bool autoEnter = false;  // a key wait that meets mouse polls gets Enter (random scripts)
};

// A line longer than this is refused: no command needs more, and a key text of this length
// already types for minutes.
constexpr size_t kMaxLineBytes = 1 << 16;

// Each poll costs 20 us, so 50000 polls are one virtual second; each look at the retrace
// bit costs 10 us, and the bit is set for the first 1.4 ms of every 1/60 s.
constexpr uint64_t kPollMicros = 20;
constexpr uint64_t kRetraceReadMicros = 10;
constexpr uint64_t kRetraceSixtieths = 1400 * 60;  // 1.4 ms, in units of 1/60 us
// After `close` the program is given this many polls to end before the replay gives up.
constexpr uint64_t kPollsAfterClose = 1000000;

std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < s.size()) {
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t')) ++at;
    size_t start = at;
    while (at < s.size() && s[at] != ' ' && s[at] != '\t') ++at;
    if (at > start) words.push_back(s.substr(start, at - start));
  }
  return words;
}

bool ParseInt(std::string_view word, int& value) {
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  return ec == std::errc() && end == word.data() + word.size();
}

// `keys` text: \n is Enter, \b backspace, \\ a backslash; every other byte is itself.
bool DecodeKeys(std::string_view text, std::string& keys, std::string& why) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      keys += text[i];
      continue;
    }
    if (++i == text.size()) {
      why = "a backslash ends the keys text (write \\\\ for one)";
      return false;
    }
    switch (text[i]) {
      case 'n': keys += '\r'; break;  // Enter is key 13
      case 'b': keys += '\b'; break;
      case '\\': keys += '\\'; break;
      default:
        why = std::string("unknown escape \\") + text[i] + " in keys";
        return false;
    }
  }
  return true;
}

// Parses one non-blank line into its commands (appended to out) and the flags; returns
// false with the reason. anyBefore tells whether an earlier line gave commands.
bool ParseLine(std::string_view line, int number, bool anyBefore, std::vector<Command>& out, ScriptFlags& script,
               std::string& why) {
  std::vector<std::string_view> w = Words(line);
  std::string_view name = w[0];
  size_t args = w.size() - 1;
  auto add = [&](Op op, int a = 0, int b = 0) {
    Command c;
    c.op = op;
    c.line = number;
    c.a = a;
    c.b = b;
    out.push_back(c);
    return &out.back();
  };
  auto wantArgs = [&](size_t lo, size_t hi, const char* usage) {
    if (args >= lo && args <= hi) return true;
    why = std::string("usage: ") + usage;
    return false;
  };
  auto number2 = [&](int& x, int& y) {
    if (ParseInt(w[1], x) && ParseInt(w[2], y)) return true;
    why = "bad number in " + std::string(name) + " " + std::string(w[1]) + " " + std::string(w[2]);
    return false;
  };

  if (name == "nomouse") {
    if (!wantArgs(0, 0, "nomouse")) return false;
    if (anyBefore || !out.empty()) {
      why = "nomouse must come before every other command";
      return false;
    }
    script.noMouse = true;
  } else if (name == "autoenter") {
    if (!wantArgs(0, 0, "autoenter")) return false;
    script.autoEnter = true;
  } else if (name == "move" || name == "click") {
    int x = 0, y = 0;
    if (!wantArgs(2, 2, name == "move" ? "move X Y" : "click X Y") || !number2(x, y)) return false;
    add(Op::Move, x, y);
    if (name == "click") {
      add(Op::Down, 1);
      add(Op::Polls, 1);
      add(Op::Up);
      add(Op::Polls, 1)->endsClick = true;
    }
  } else if (name == "down") {
    if (!wantArgs(0, 1, "down [left|right|both]")) return false;
    std::string_view which = args ? w[1] : "left";
    int bits = which == "left" ? 1 : which == "right" ? 2 : which == "both" ? 3 : 0;
    if (bits == 0) {
      why = "down takes left, right or both, not " + std::string(which);
      return false;
    }
    add(Op::Down, bits);
  } else if (name == "up") {
    if (!wantArgs(0, 0, "up")) return false;
    add(Op::Up);
  } else if (name == "polls") {
    int n = 0;
    if (!wantArgs(1, 1, "polls N")) return false;
    if (!ParseInt(w[1], n) || n < 1) {
      why = "bad number in polls " + std::string(w[1]) + " (a count of 1 or more)";
      return false;
    }
    add(Op::Polls, n);
  } else if (name == "keys") {
    // The text is the rest of the line after one blank, so it may hold blanks itself.
    size_t start = line.find(name) + name.size();
    std::string_view text = start < line.size() ? line.substr(start + 1) : std::string_view{};
    std::string keys;
    if (!DecodeKeys(text, keys, why)) return false;
    if (keys.empty()) {
      why = "usage: keys TEXT";
      return false;
    }
    add(Op::Keys)->text = keys;
  } else if (name == "close") {
    if (!wantArgs(0, 0, "close")) return false;
    add(Op::Close);
  } else if (name == "shot") {
    if (!wantArgs(1, 2, "shot FILE [pointer]")) return false;
    if (args == 2 && w[2] != "pointer") {
      why = "shot takes FILE and optionally pointer, not " + std::string(w[2]);
      return false;
    }
    Command* c = add(Op::Shot);
    c->text = std::string(w[1]);
    c->withPointer = args == 2;
  } else {
    why = "unknown command " + std::string(name);
    return false;
  }
  return true;
}

// The script's lines from a file (or from a text in memory), parsed into commands on
// demand. Check() reads it through once for its errors and flags and goes back to the start.
class ScriptReader {
 public:
  ScriptReader(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {}
  ~ScriptReader() {
    if (file_) std::fclose(file_);
  }
  ScriptReader(const ScriptReader&) = delete;
  ScriptReader& operator=(const ScriptReader&) = delete;

  const ScriptFlags& Flags() const { return flags_; }

  bool Check(std::string& error) {
    std::vector<Command> scratch;
    while (true) {
      scratch.clear();
      if (!ReadCommands(scratch, error)) return false;
      if (atEnd_) break;
    }
    if (std::fseek(file_, 0, SEEK_SET) != 0) {
      error = name_ + ": cannot read it again from the start";
      return false;
    }
    number_ = 0;
    anyCommand_ = false;
    atEnd_ = false;
    return true;
  }

  // The next command; false at the end of the script, or with `why` set (and its line in
  // `line`) when the file no longer reads as it did when it was checked.
  bool Next(Command& c, int& line, std::string& why) {
    while (pending_.empty()) {
      if (atEnd_) return false;
      std::vector<Command> parsed;
      std::string error;
      if (!ReadCommands(parsed, error)) {
        line = number_;
        why = error;
        return false;
      }
      pending_.insert(pending_.end(), parsed.begin(), parsed.end());
    }
    c = pending_.front();
    pending_.pop_front();
    return true;
  }
  // Gives the command back, to come again with the next Next().
  void PutBack(const Command& c) { pending_.push_front(c); }

 private:
  // Reads one line (without its line end); false at the end of the file.
  bool ReadLine(std::string& line, bool& tooLong) {
    line.clear();
    tooLong = false;
    int ch = 0;
    bool any = false;
    while ((ch = std::getc(file_)) != EOF) {
      any = true;
      if (ch == '\n') break;
      if (line.size() < kMaxLineBytes) line += static_cast<char>(ch);
      else tooLong = true;
    }
    return any;
  }

  // The commands of the next line that gives any (blank lines and comments give none).
  bool ReadCommands(std::vector<Command>& out, std::string& error) {
    std::string text;
    bool tooLong = false;
    while (out.empty()) {
      if (!ReadLine(text, tooLong)) {
        atEnd_ = true;
        if (std::ferror(file_)) {
          error = name_ + ": read error";
          return false;
        }
        return true;
      }
      ++number_;
      std::string_view line(text);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      size_t first = line.find_first_not_of(" \t");
      if (first == std::string_view::npos || line[first] == '#') continue;
      std::string why;
      if (tooLong) why = "line longer than " + std::to_string(kMaxLineBytes) + " bytes";
      if (tooLong || !ParseLine(line.substr(first), number_, anyCommand_, out, flags_, why)) {
        error = name_ + ":" + std::to_string(number_) + ": " + why;
        return false;
      }
      if (!out.empty()) anyCommand_ = true;
    }
    return true;
  }

  std::FILE* file_;
  std::string name_;
  ScriptFlags flags_;
  int number_ = 0;          // the line last read
  bool anyCommand_ = false;
  bool atEnd_ = false;
  std::deque<Command> pending_;
};

// FNV-1a over both masks, row by row, high byte first.
uint32_t MaskHash(const PointerShape& shape) {
  uint32_t h = 2166136261u;
  auto feed = [&](uint16_t row) {
    for (uint8_t byte : {static_cast<uint8_t>(row >> 8), static_cast<uint8_t>(row & 0xFF)}) {
      h ^= byte;
      h *= 16777619u;
    }
  };
  for (uint16_t row : shape.screenMask) feed(row);
  for (uint16_t row : shape.cursorMask) feed(row);
  return h;
}

class ReplayBackend final : public Backend {
 public:
  ReplayBackend(std::unique_ptr<ScriptReader> script, std::string scriptName, std::FILE* log, std::string logPath)
      : script_(std::move(script)),
        flags_(script_->Flags()),
        name_(std::move(scriptName)),
        log_(log),
        logPath_(std::move(logPath)) {}
  void KeepAlive(std::shared_ptr<const std::string> text) { text_ = std::move(text); }
  ~ReplayBackend() override {
    std::string ignored;
    ReplayBackend::CloseFiles(ignored);
  }

  bool CloseFiles(std::string& error) override {
    if (!log_) return true;
    const bool ok = CloseWrittenFile(log_, "the replay log " + logPath_, error, logError_);
    log_ = nullptr;
    return ok;
  }

  DeviceMouse ReadMouse(Platform& p) override {
    now_ += kPollMicros;
    if (pollsLeft_ == 0) RunToNextPoll(p);
    --pollsLeft_;
    DeviceMouse d{x_, y_, buttons_, releases_};
    releases_ = 0;
    return d;
  }
  void WarpMouse(Platform&, int x, int y) override {
    x_ = x;
    y_ = y;
  }
  bool KeyWaiting(Platform& p) override {
    if (keys_.empty()) RunToNextKeys(p);
    return !keys_.empty();
  }
  int ReadKey(Platform& p) override {
    if (keys_.empty()) RunToNextKeys(p);
    if (keys_.empty()) return 13;  // closed while waiting: Enter, as the window gives
    int key = keys_.front();
    keys_.pop_front();
    return key;
  }
  void DiscardKeys(Platform&) override { keys_.clear(); }
  void Sound(Platform&, int hz) override { Log("beep " + std::to_string(hz)); }
  void NoSound(Platform&) override {}
  void Delay(Platform&, int ms) override { now_ += static_cast<uint64_t>(std::max(ms, 0)) * 1000; }
  uint64_t Microseconds(Platform&) override { return now_; }
  bool RetraceBit(Platform&) override {
    now_ += kRetraceReadMicros;
    return now_ * 60 % 1000000 < kRetraceSixtieths;
  }
  bool MouseDriverPresent(Platform&) override { return !flags_.noMouse; }
  void PointerChanged(Platform& p) override {
    const PointerShape& shape = p.mouse.shape;
    if (shape != loggedShape_) {
      loggedShape_ = shape;
      Log("pointer shape " + std::to_string(shape.hotX) + "," + std::to_string(shape.hotY) + " " +
          PointerShapeHash(shape));
    }
    bool visible = MouseCursorVisible(p);
    if (visible != loggedVisible_) {
      loggedVisible_ = visible;
      Log(visible ? "pointer show" : "pointer hide");
    }
  }

 private:
  // A mouse poll with no polls pending: run commands up to and including the next `polls`.
  void RunToNextPoll(Platform& p) {
    Command c;
    while (NextCommand(c)) {
      if (c.op == Op::Polls) {
        pollsLeft_ = static_cast<uint64_t>(c.a);
        return;
      }
      Run(p, c);
    }
    // The program may take a few more passes to notice a close request and end.
    if (p.closeRequested && pollsAfterEnd_++ < kPollsAfterClose) {
      pollsLeft_ = 1;
      return;
    }
    Broken(0, "script ended while the program was still running");
  }

  // A key test with no key queued: run commands up to and including the next `keys`.
  // Meeting a poll first means the program waits for a key the script does not give; only
  // the last poll of a click stays pending, as the user lets go of the button while typing.
  void RunToNextKeys(Platform& p) {
    Command c;
    while (NextCommand(c)) {
      if (c.op == Op::Polls) {
        if (c.endsClick) {
          pollsLeft_ += static_cast<uint64_t>(c.a);
          continue;
        }
        if (flags_.autoEnter) {
          script_->PutBack(c);  // the polls stay for the mouse
          keys_.push_back(13);
          return;
        }
        Broken(c.line, "the program waits for a key, but the script gives mouse polls first");
      }
      Run(p, c);
      // A close ends the entry as the window's close does.
      if (c.op == Op::Keys || c.op == Op::Close) return;
    }
    if (p.closeRequested) return;
    Broken(0, "script ended while the program was still running (waiting for a key)");
  }

  void Run(Platform& p, const Command& c) {
    switch (c.op) {
      case Op::Move:
        // The driver follows the device between polls, so a shot shows the pointer here.
        x_ = p.mouse.x = std::clamp(c.a, p.mouse.minX, p.mouse.maxX);
        y_ = p.mouse.y = std::clamp(c.b, p.mouse.minY, p.mouse.maxY);
        break;
      case Op::Down: buttons_ |= c.a; break;
      case Op::Up:
        if (buttons_ & 1) ++releases_;
        buttons_ = 0;
        break;
      case Op::Keys:
        for (unsigned char k : c.text) keys_.push_back(k);
        break;
      case Op::Close: p.closeRequested = true; break;
      case Op::Shot: {
        for (const std::string& kept : p.keptFiles)
          if (SameFile(c.text, kept)) Broken(c.line, "shot " + c.text + " would replace " + kept + ", which the session reads");
        SignalHold hold;  // a stop waits until the picture is in place
        if (!WritePng(c.text, CaptureDisplay(p, c.withPointer))) Broken(c.line, "cannot write " + c.text);
        break;
      }
      case Op::Polls: break;
    }
  }

  // The next command of the script; a file that no longer reads as it did when it was
  // checked ends the replay as a script that does not fit.
  bool NextCommand(Command& c) {
    int line = 0;
    std::string why;
    if (script_->Next(c, line, why)) return true;
    if (!why.empty()) Broken(0, why);
    return false;
  }

  [[noreturn]] void Broken(int line, const std::string& message) {
    if (log_) std::fflush(log_);
    std::fflush(stdout);
    const std::string name = EscapeControls(name_), text = EscapeControls(message);
    if (line > 0)
      std::fprintf(stderr, "%s:%d: %s\n", name.c_str(), line, text.c_str());
    else
      std::fprintf(stderr, "%s: %s\n", name.c_str(), text.c_str());
    std::exit(kReplayBrokenExit);
  }

  void Log(const std::string& event) {
    if (!log_) return;
    const bool written = std::fprintf(log_, "%llu.%03llu %s\n", static_cast<unsigned long long>(now_ / 1000),
                                      static_cast<unsigned long long>(now_ % 1000), event.c_str()) >= 0;
    if ((!written || std::fflush(log_) != 0) && logError_ == 0) logError_ = errno;
  }

  std::shared_ptr<const std::string> text_;  // the text an in-memory script reads, when there is one
  std::unique_ptr<ScriptReader> script_;
  ScriptFlags flags_;
  std::string name_;
  std::FILE* log_;  // nothing without a log, or once closed
  std::string logPath_;
  int logError_ = 0;  // the reason the first failed write of the log gave
  uint64_t pollsLeft_ = 0;
  uint64_t pollsAfterEnd_ = 0;
  int x_ = 320, y_ = 240;  // where the driver puts the pointer on reset
  int buttons_ = 0;
  int releases_ = 0;
  std::deque<int> keys_;
  uint64_t now_ = 0;
  PointerShape loggedShape_{};  // the driver's shape and visibility before any change
  bool loggedVisible_ = false;
};

}  // namespace

std::string PointerShapeHash(const PointerShape& shape) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", MaskHash(shape));
  return text;
}

namespace {

std::unique_ptr<Backend> MakeReplayBackendOn(std::FILE* file, const std::string& scriptName, const std::string& logPath,
                                             std::string& error) {
  auto script = std::make_unique<ScriptReader>(file, scriptName);
  if (!script->Check(error)) return nullptr;
  std::FILE* log = nullptr;
  if (!logPath.empty()) {
    log = std::fopen(logPath.c_str(), "w");
    if (!log) {
      error = "cannot write the replay log " + logPath;
      return nullptr;
    }
  }
  return std::make_unique<ReplayBackend>(std::move(script), scriptName, log, logPath);
}

}  // namespace

std::unique_ptr<Backend> MakeReplayBackend(const std::string& scriptText, const std::string& scriptName,
                                           const std::string& logPath, std::string& error) {
  // A private copy that the in-memory file reads, as long as the backend lives.
  auto text = std::make_shared<std::string>(scriptText);
  std::FILE* file = text->empty() ? std::tmpfile() : ::fmemopen(text->data(), text->size(), "r");
  if (!file) {
    error = scriptName + ": cannot be read";
    return nullptr;
  }
  auto backend = MakeReplayBackendOn(file, scriptName, logPath, error);
  if (backend) static_cast<ReplayBackend&>(*backend).KeepAlive(text);
  return backend;
}

std::unique_ptr<Backend> MakeReplayBackendFromFile(const std::string& path, const std::string& logPath,
                                                   std::string& error) {
  // A regular file only: the script is read twice, and a pipe could not be read again.
  std::FILE* file = std::fopen(path.c_str(), "re");
  struct stat st {};
  if (!file || ::fstat(::fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (file) std::fclose(file);
    error = "cannot read replay script " + path;
    return nullptr;
  }
  return MakeReplayBackendOn(file, path, logPath, error);
}

}  // namespace relivox
