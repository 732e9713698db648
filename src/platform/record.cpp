// The recorder keeps a model of what the replay backend would answer next: its pointer
// position (as moved by `move` and by warps), its buttons and the run of polls not yet
// written. A poll whose answer the model already gives only lengthens the run; any other one
// ends the run with `polls N` and writes the commands that make the replay answer the same.
//
// Time is the replay's too: the program is given the replay's virtual clock and retrace bit,
// so that what depends on the time of day (the random effects) comes out the same in the
// replay. Each virtual retrace waits for a real one, so that fades keep their pace.
#include "platform/record.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/files.h"

namespace relivox {

namespace {

// The replay's clock: 20 us per poll, 10 us per look at the retrace bit, which is set for the
// first 1.4 ms of every 1/60 s, and every wait its length.
constexpr uint64_t kPollMicros = 20;
constexpr uint64_t kRetraceReadMicros = 10;
constexpr uint64_t kRetraceSixtieths = 1400 * 60;
// A real retrace comes within a frame; the bound only keeps a backend without one from hanging.
constexpr int kRealRetraceTries = 1000000;

// The buttons as far as the program can tell them apart: it reads left alone, right alone,
// or neither (any other combination), and counts releases of the left button. The middle
// button is not in the script's words, so it is folded into what it means to the program.
int ScriptButtons(int buttons) {
  const bool left = buttons & 1, others = buttons & 6;
  if (!others) return buttons & 1;
  if (left) return 3;
  return buttons == 2 ? 2 : 0;
}

const char* ButtonWord(int bits) { return bits == 1 ? "left" : bits == 2 ? "right" : "both"; }

class RecordingBackend;

// The recording open now. A replay whose script does not fit ends the program with exit(),
// past every destructor; the recording is then put in place at exit, as far as it went.
RecordingBackend* gOpenRecording = nullptr;
void CloseOpenRecording();

class RecordingBackend final : public Backend {
 public:
  RecordingBackend(std::unique_ptr<Backend> inner, TemporaryFile out)
      : inner_(std::move(inner)), temp_(std::move(out)), out_(temp_.file), path_(temp_.name) {
    std::fprintf(out_, "# A relivox session, recorded with --record. Replay it with relivox --replay FILE.\n");
    static const bool registered = std::atexit(CloseOpenRecording) == 0;
    (void)registered;
    gOpenRecording = this;
  }
  ~RecordingBackend() override {
    std::string ignored;
    RecordingBackend::CloseFiles(ignored);
    if (gOpenRecording == this) gOpenRecording = nullptr;
  }

  bool CloseFiles(std::string& error) override {
    bool ok = true;
    if (out_) {
      FlushKeys();
      FlushPolls();
      out_ = nullptr;
      // A session that never got to its first poll (one that could not start) leaves an
      // earlier recording of that name as it was.
      if (recorded_) ok = CommitTemporary(temp_, "the recording " + path_, error);
      else DiscardTemporary(temp_);
    }
    std::string inner;
    if (!inner_->CloseFiles(inner)) {
      error = ok ? inner : error + "; " + inner;
      ok = false;
    }
    return ok;
  }

  const char* PendingTemporary() const override {
    return temp_.file && !temp_.temp.empty() ? temp_.temp.c_str() : inner_->PendingTemporary();
  }

  DeviceMouse ReadMouse(Platform& p) override {
    FlushKeys();  // keys read since the last poll come before it
    DeviceMouse d = inner_->ReadMouse(p);
    now_ += kPollMicros;
    NoteClose(p);
    // The replay moves its pointer within the driver's limits of the moment; the driver
    // clamps again, so only a difference after clamping needs a move.
    const int x = std::clamp(d.x, p.mouse.minX, p.mouse.maxX), y = std::clamp(d.y, p.mouse.minY, p.mouse.maxY);
    if (std::clamp(x_, p.mouse.minX, p.mouse.maxX) != x || std::clamp(y_, p.mouse.minY, p.mouse.maxY) != y) {
      Write("move " + std::to_string(x) + " " + std::to_string(y));
      x_ = x;
      y_ = y;
    }
    const int buttons = ScriptButtons(d.buttons);
    if (buttons != buttons_) {
      // `down` adds buttons; `up` lets go of all of them and counts a left release.
      if ((buttons_ & ~buttons) != 0) {
        Write("up");
        buttons_ = 0;
      }
      if (buttons != buttons_) Write(std::string("down ") + ButtonWord(buttons & ~buttons_));
      buttons_ = buttons;
    }
    ++polls_;
    return d;
  }

  void WarpMouse(Platform& p, int x, int y) override {
    inner_->WarpMouse(p, x, y);
    x_ = x;
    y_ = y;
  }

  bool KeyWaiting(Platform& p) override {
    const bool waiting = inner_->KeyWaiting(p);
    // The replay runs ahead to the next keys when asked for a key; a close while the program
    // waits for one is given with an Enter, which ends the entry the same way.
    if (NoteClose(p) && !waiting) Write("keys \\n");
    return waiting;
  }

  int ReadKey(Platform& p) override {
    const int key = inner_->ReadKey(p);
    if (key == 13) keys_ += "\\n";
    else if (key == 8) keys_ += "\\b";
    else if (key == '\\') keys_ += "\\\\";
    else if (key > 0 && key < 256 && key != 10) keys_ += static_cast<char>(key);
    return key;
  }

  void DiscardKeys(Platform& p) override {
    inner_->DiscardKeys(p);
    FlushKeys();
  }

  void Sound(Platform& p, int hz) override { inner_->Sound(p, hz); }
  void NoSound(Platform& p) override { inner_->NoSound(p); }
  void Delay(Platform& p, int milliseconds) override {
    inner_->Delay(p, milliseconds);
    now_ += static_cast<uint64_t>(std::max(milliseconds, 0)) * 1000;
  }
  uint64_t Microseconds(Platform&) override { return now_; }
  bool RetraceBit(Platform& p) override {
    now_ += kRetraceReadMicros;
    const bool bit = now_ * 60 % 1000000 < kRetraceSixtieths;
    if (bit && !retrace_)
      for (int k = 0; k < kRealRetraceTries && !inner_->RetraceBit(p); ++k) {
      }
    retrace_ = bit;
    return bit;
  }
  bool MouseDriverPresent(Platform& p) override {
    const bool present = inner_->MouseDriverPresent(p);
    if (!present && !anything_) Write("nomouse");
    return present;
  }
  void PointerChanged(Platform& p) override {
    inner_->PointerChanged(p);
  }

 private:
  // A close request, wherever the real backend saw it, reaches the replay with the next
  // poll or key test. True when it was written just now.
  bool NoteClose(Platform& p) {
    if (!p.closeRequested || closeWritten_) return false;
    closeWritten_ = true;
    Write("close");
    return true;
  }

  void FlushPolls() {
    if (polls_ == 0 || !out_) return;
    std::fprintf(out_, "polls %llu\n", static_cast<unsigned long long>(polls_));
    polls_ = 0;
    recorded_ = true;
  }
  void FlushKeys() {
    if (keys_.empty() || !out_) return;
    FlushPolls();
    std::fprintf(out_, "keys %s\n", keys_.c_str());
    keys_.clear();
  }
  void Write(const std::string& command) {
    if (!out_) return;
    FlushKeys();
    FlushPolls();
    std::fprintf(out_, "%s\n", command.c_str());
    anything_ = true;
    recorded_ = true;
  }
  std::unique_ptr<Backend> inner_;
  TemporaryFile temp_;  // the recording is written here and renamed into place at the end
  std::FILE* out_;  // nothing once closed
  std::string path_;
  int x_ = 320, y_ = 240;  // where the replay's pointer starts
  int buttons_ = 0;
  uint64_t polls_ = 0;
  uint64_t now_ = 0;       // the replay's clock
  bool retrace_ = false;   // its retrace bit at the last look
  std::string keys_;
  bool anything_ = false;
  bool closeWritten_ = false;
  bool recorded_ = false;  // anything after the header
};

void CloseOpenRecording() {
  std::string ignored;
  if (gOpenRecording) gOpenRecording->CloseFiles(ignored);
}

}  // namespace

std::unique_ptr<Backend> MakeRecordingBackend(std::unique_ptr<Backend> inner, const std::string& path,
                                              std::string& error) {
  TemporaryFile out;
  if (!OpenTemporary(path, out, error)) {
    error = "cannot write the recording " + path + " (" + error + ")";
    return nullptr;
  }
  return std::make_unique<RecordingBackend>(std::move(inner), std::move(out));
}

}  // namespace relivox
