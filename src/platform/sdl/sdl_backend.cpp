// The real window: SDL2 shows the Display as large as the window allows, keeping its
// aspect and its pixels sharp, with the program's own pointer drawn over it, turns window events into mouse states and key codes, plays the
// tone and paces the program's busy polling so that it runs at the speed it was made for.
// Polls are let through in bursts, and between bursts the backend sleeps until input
// arrives or the next frame is due, so that an idle program costs almost nothing.
// Built as the module relivox-window.so, which the program loads when the window opens.
#include "platform/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <span>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace relivox {

namespace {

// Each mouse poll is worth 20 us, so 50000 polls take a second; the pacing lends at most
// 50 ms to a caller that fell behind, so a slow stretch is not followed by a long burst.
// A caller that is more than a frame ahead sleeps on input.
constexpr uint64_t kPollMicros = 20;
constexpr uint64_t kMaxPollCredit = 50000;
constexpr uint64_t kFrameMicros = 16667;
constexpr uint64_t kPumpMicros = 1000;     // read window events at most every millisecond
// Input that waited longer than this for a poll came while the program was doing something
// else (a text field, a lamp, a fade): the next poll reports only the state it left.
constexpr uint64_t kStaleInputMicros = 50000;
// While polls follow each other within a few microseconds, only every 32nd reads the clock.
constexpr uint64_t kQuickPollMicros = 200;
constexpr int kQuickPolls = 31;
// A second after the last input or change of the picture the program counts as quiet: it
// then sleeps up to 100 ms at a time and runs the polls it owes in one burst.
constexpr uint64_t kLivelyMicros = 1000000;
constexpr uint64_t kQuietMicros = 100000;
constexpr uint64_t kRetraceSixtieths = 1400 * 60;  // retrace bit: first 1.4 ms of each 1/60 s

constexpr int kToneRate = 44100;
constexpr int16_t kToneAmplitude = 3000;

// Keys without a character arrive as 27 followed by their PC scan code.
struct ScanKey {
  SDL_Keycode key;
  int scanCode;
};
constexpr ScanKey kScanKeys[] = {
    {SDLK_F1, 59},       {SDLK_F2, 60},    {SDLK_F3, 61},     {SDLK_F4, 62},       {SDLK_F5, 63},
    {SDLK_F6, 64},       {SDLK_F7, 65},    {SDLK_F8, 66},     {SDLK_F9, 67},       {SDLK_F10, 68},
    {SDLK_F12, 134},     {SDLK_HOME, 71},  {SDLK_UP, 72},     {SDLK_PAGEUP, 73},   {SDLK_LEFT, 75},
    {SDLK_RIGHT, 77},    {SDLK_END, 79},   {SDLK_DOWN, 80},   {SDLK_PAGEDOWN, 81}, {SDLK_INSERT, 82},
    {SDLK_DELETE, 83},
};

// Keys with a control code of their own; text input never reports them.
struct CodeKey {
  SDL_Keycode key;
  int code;
};
constexpr CodeKey kCodeKeys[] = {
    {SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13}, {SDLK_BACKSPACE, 8}, {SDLK_ESCAPE, 27}, {SDLK_TAB, 9},
};

int ButtonBit(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
  }
}

// The tone generator: the audio thread reads the frequency, 0 for silence.
struct Tone {
  std::atomic<int> hz{0};
  double phase = 0;  // touched by the audio thread only
  int rate = kToneRate;
};

void FillTone(void* user, Uint8* stream, int length) {
  auto& tone = *static_cast<Tone*>(user);
  auto* out = reinterpret_cast<int16_t*>(stream);
  int samples = length / 2;
  int hz = tone.hz.load(std::memory_order_relaxed);
  if (hz <= 0) {
    std::fill(out, out + samples, int16_t{0});
    tone.phase = 0;
    return;
  }
  double step = static_cast<double>(hz) / tone.rate;
  for (int i = 0; i < samples; ++i) {
    out[i] = tone.phase < 0.5 ? kToneAmplitude : static_cast<int16_t>(-kToneAmplitude);
    tone.phase += step;
    if (tone.phase >= 1) tone.phase -= 1;
  }
}

// Runs f with stderr sent to /dev/null. The system libraries behind SDL print their own
// complaints on a machine without a display or sound; SDL's reason is reported anyway.
template <class F>
bool Quietly(F f) {
  std::fflush(stderr);
  int saved = ::dup(2);
  int null = ::open("/dev/null", O_WRONLY);
  bool redirected = saved >= 0 && null >= 0 && ::dup2(null, 2) >= 0;
  bool ok = f();
  if (redirected) ::dup2(saved, 2);
  if (null >= 0) ::close(null);
  if (saved >= 0) ::close(saved);
  return ok;
}

// --- The window lost from outside ------------------------------------------------------------
// Xlib's default handlers end the process on an error about a destroyed window or a broken
// connection, before the session could write its model. Its handlers get no pointer of
// ours, so what they saw is kept here, read by the backend after each look at events.
struct XWatch {
  std::atomic<unsigned long> window{0};  // our X window
  std::atomic<bool> windowGone{false};    // destroyed by another client (xdotool windowclose)
  std::atomic<bool> displayLost{false};   // the connection broke: the server ended or killed us
};
XWatch gXWatch;

int OnXError(::Display*, XErrorEvent* e) {
  if ((e->error_code == BadWindow || e->error_code == BadDrawable) && e->resourceid == gXWatch.window.load())
    gXWatch.windowGone = true;
  return 0;  // any other error of a request is no reason to end the session
}

int OnXIOError(::Display*) {
  gXWatch.displayLost = true;
  return 0;
}

// Called instead of exit() after a broken connection: Xlib then answers every later call at
// once, and the program goes on to its normal end.
void OnXIOErrorExit(::Display*, void*) { gXWatch.displayLost = true; }

// Installs the handlers for the window's display; false when the window is not on X11.
bool WatchXWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  gXWatch.window = info.info.x11.window;
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnXIOError);
  XSetIOErrorExitHandler(info.info.x11.display, OnXIOErrorExit, nullptr);
  // The window's own DestroyNotify comes as a window-manager event.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  return true;
}

class SdlBackend final : public Backend {
 public:
  explicit SdlBackend(const WindowServices& services) : services_(services) {}
  ~SdlBackend() override {
    // A window or display that went away cannot be taken down in order: X would report
    // errors about it to whatever handler SDL puts back. The process ends now anyway.
    if (Lost()) return;
    if (audio_) SDL_CloseAudioDevice(audio_);
    if (texture_) SDL_DestroyTexture(texture_);
    if (sharp_) SDL_DestroyTexture(sharp_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  bool Open(std::string& error) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (!Quietly([] { return SDL_Init(SDL_INIT_VIDEO) == 0; })) {
      error = SDL_GetError();
      return false;
    }
    // Without a display SDL falls back to drivers that show nothing; take them only when
    // asked for by name (SDL_VIDEODRIVER), as tests do.
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") && !(asked && driver == asked)) {
      error = "no display available (SDL found only its " + driver + " video driver)";
      return false;
    }
    // The largest integer scale that fits the desktop, leaving room for the title bar.
    int scale = 1;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
      scale = std::max(1, std::min(usable.w / kScreenWidth, (usable.h - 32) / kScreenHeight));
    window_ = SDL_CreateWindow("relivox", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale,
                               kScreenHeight * scale, SDL_WINDOW_RESIZABLE);
    if (!window_) {
      error = SDL_GetError();
      return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
      error = SDL_GetError();
      return false;
    }
    // Smaller than the screen would crop the panel out of reach.
    SDL_SetWindowMinimumSize(window_, kScreenWidth, kScreenHeight);
    // The screen fills the largest 4:3 area of the window; mouse positions come back in
    // screen pixels.
    SDL_RenderSetLogicalSize(renderer_, kScreenWidth, kScreenHeight);
    WatchXWindow(window_);
    SDL_ShowCursor(SDL_DISABLE);  // over our window only; we draw our own pointer
    SDL_StartTextInput();
    start_ = SDL_GetPerformanceCounter();
    frequency_ = SDL_GetPerformanceFrequency();
    return true;
  }

  DeviceMouse ReadMouse(Platform& p) override {
    // Within a quick run of polls only every few look at the clock and the window.
    if (quickPolls_ > 0 && mouseEvents_.empty()) {
      --quickPolls_;
      pollClock_ += kPollMicros;
      return {x_, y_, buttons_, std::exchange(releases_, 0)};
    }
    uint64_t now = Now();
    if (now - lastRead_ > kStaleInputMicros) {
      // The program has not read the mouse for a while: what happened meanwhile is not
      // replayed click by click. The position and buttons become those of now; releases
      // are counted, as the driver counts them.
      Pump(p);
      while (!mouseEvents_.empty()) ApplyEvent(PopEvent());
    }
    quickPolls_ = now - lastRead_ < kQuickPollMicros ? kQuickPolls : 0;
    Service(p, now);
    now = Pace(p, now);
    lastRead_ = now;
    // Apply queued events up to the first button change, so that a click shorter than one
    // poll is still seen as down by one poll and up by the next.
    while (!mouseEvents_.empty()) {
      MouseEvent e = PopEvent();
      ApplyEvent(e);
      if (e.buttonChange) break;
    }
    DeviceMouse d{x_, y_, buttons_, releases_};
    releases_ = 0;
    return d;
  }

  void WarpMouse(Platform&, int x, int y) override {
    x_ = x;
    y_ = y;
    for (MouseEvent& e : mouseEvents_) e.x = x, e.y = y;  // older motion must not undo it
    if (Lost() || SDL_GetMouseFocus() != window_) return;  // leave the pointer of other windows alone
    int wx = 0, wy = 0;
    SDL_RenderLogicalToWindow(renderer_, x + 0.5f, y + 0.5f, &wx, &wy);
    SDL_WarpMouseInWindow(window_, wx, wy);
  }

  // An empty key test sleeps on input until the next frame: nothing counts key tests, so a
  // waiting text field wakes only for input and for the picture.
  bool KeyWaiting(Platform& p) override {
    Service(p, Now());
    if (!keys_.empty()) return true;
    WaitForInput(p, kQuietMicros);
    return !keys_.empty();
  }

  // Waits for a key; a close request ends the wait with Enter, so the program can go on to
  // its normal shutdown.
  int ReadKey(Platform& p) override {
    for (;;) {
      Service(p, Now());
      if (!keys_.empty()) {
        int key = keys_.front();
        keys_.pop_front();
        return key;
      }
      if (p.closeRequested) return 13;
      WaitForInput(p, kQuietMicros);
    }
  }

  void DiscardKeys(Platform& p) override {
    Pump(p);
    keys_.clear();
  }

  void Sound(Platform&, int hz) override {
    if (!audioTried_) OpenAudio();  // on first use: a machine without sound stays quiet
    tone_.hz.store(std::max(hz, 0), std::memory_order_relaxed);
  }
  void NoSound(Platform&) override { tone_.hz.store(0, std::memory_order_relaxed); }

  void Delay(Platform& p, int milliseconds) override {
    uint64_t end = Now() + static_cast<uint64_t>(std::max(milliseconds, 0)) * 1000;
    for (;;) {
      uint64_t now = Now();
      Service(p, now);
      if (now >= end) return;
      std::this_thread::sleep_for(std::chrono::microseconds(std::min<uint64_t>(end - now, 4000)));
    }
  }

  uint64_t Microseconds(Platform&) override { return Now(); }

  // The bit is set for the first 1.4 ms of every 1/60 s. A caller that slept or presented
  // through that moment still sees the bit once in its frame, so that every frame brings
  // exactly one retrace and the fades keep their pace.
  bool RetraceBit(Platform& p) override {
    uint64_t now = Now();
    uint64_t frame = now * 60 / 1000000, phase = now * 60 % 1000000;
    Service(p, now);
    if (phase < kRetraceSixtieths || frame != lastRetraceFrame_) {
      lastRetraceFrame_ = frame;
      return true;
    }
    if ((1000000 - phase) / 60 > 2000) SDL_Delay(1);  // the next retrace is far: do not spin
    return false;
  }

 private:
  struct MouseEvent {
    int x, y;
    int buttons;
    bool buttonChange;
  };

  MouseEvent PopEvent() {
    MouseEvent e = mouseEvents_.front();
    mouseEvents_.pop_front();
    return e;
  }

  void ApplyEvent(const MouseEvent& e) {
    x_ = e.x;
    y_ = e.y;
    if (!e.buttonChange) return;
    if ((buttons_ & 1) && !(e.buttons & 1)) ++releases_;
    buttons_ = e.buttons;
  }

  uint64_t Now() const {
    uint64_t ticks = SDL_GetPerformanceCounter() - start_;
    return ticks / frequency_ * 1000000 + ticks % frequency_ * 1000000 / frequency_;
  }

  void OpenAudio() {
    audioTried_ = true;
    if (Quietly([this] { return OpenAudioDevice(); })) SDL_PauseAudioDevice(audio_, 0);
  }

  bool OpenAudioDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{}, have{};
    want.freq = kToneRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = FillTone;
    want.userdata = &tone_;
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!audio_) return false;
    tone_.rate = have.freq > 0 ? have.freq : kToneRate;
    return true;
  }

  // Called from every backend entry: reads events now and then, and presents once in each
  // 1/60 s, at the first call after a retrace began.
  void Service(Platform& p, uint64_t now) {
    if (now - lastPump_ >= kPumpMicros) {
      lastPump_ = now;
      Pump(p);
    }
    uint64_t frame = now * 60 / 1000000;
    if (frame == lastFrame_ && !mustPresent_) return;
    lastFrame_ = frame;
    // Long after the last input and the last change, the picture is looked at only in every
    // 8th frame: what changes then (a hint coming up) may come a few frames late.
    if (Lively(now) || frame % 8 == 0 || mustPresent_) {
      if (Present(p)) lastActivity_ = now;
    }
  }

  // Lets about 50000 polls through per second. A caller more than a frame ahead sleeps until
  // the clock catches up, or until input arrives, which it then sees at once. Returns the
  // time after any sleep.
  uint64_t Pace(Platform& p, uint64_t now) {
    pollClock_ += kPollMicros;
    if (pollClock_ + kMaxPollCredit < now) pollClock_ = now - kMaxPollCredit;
    if (pollClock_ <= now + (Lively(now) ? kFrameMicros : kQuietMicros)) return now;
    if (WaitForInput(p, pollClock_ - now)) pollClock_ = Now();
    now = Now();
    Service(p, now);
    return now;
  }

  // Something happened within the last second: an input event or a change of the picture.
  bool Lively(uint64_t now) const { return now - lastActivity_ < kLivelyMicros; }

  // Sleeps until a window event arrives or the time is up; true when an event came.
  bool WaitForInput(Platform& p, uint64_t micros) {
    if (Lost()) {
      NoteLoss(p);
      return false;
    }
    // While things happen, never past the next frame, so that a changed picture is shown in
    // time; when all is quiet, up to kQuietMicros.
    const uint64_t now = Now();
    const uint64_t bound = Lively(now) ? kFrameMicros - now % kFrameMicros : kQuietMicros;
    const int ms = static_cast<int>((std::min(micros, bound) + 999) / 1000);
    SDL_Event e;
    if (!SDL_WaitEventTimeout(&e, ms)) {
      NoteLoss(p);
      return false;
    }
    Handle(p, e);
    Pump(p);
    lastPump_ = Now();
    return true;
  }

  // Shows the display; an unchanged picture is not sent again, so an idle program costs
  // little even where the window is drawn without a graphics card.
  // Shows the display if it changed; true when it did.
  bool Present(const Platform& p) {
    if (Lost()) return false;
    // Comparing what the picture is made of is much cheaper than making the picture.
    if (!mustPresent_ && SameAsShown(p)) return false;
    RememberShown(p);
    IndexedImage image = services_.captureDisplay(p, true);
    mustPresent_ = false;
    if (!texture_ || image.width != textureW_ || image.height != textureH_) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   image.width, image.height);
      if (!texture_) return true;
      textureW_ = image.width;
      textureH_ = image.height;
    }
    rgb_.resize(static_cast<size_t>(image.width) * image.height);
    services_.expandToArgb(image, rgb_.data());
    SDL_UpdateTexture(texture_, nullptr, rgb_.data(), image.width * 4);
    // Sharp at any size: the screen is first enlarged pixel for pixel by the whole number
    // that reaches the window's size, and only that is smoothed down to it. Each window pixel
    // then mixes at most two neighbours of the enlarged screen, so that an edge is blurred
    // over one window pixel at most. (Smoothing up from a smaller whole number would spread
    // each edge over up to two.)
    const int k = WholeScale();
    SDL_Texture* sharp = SharpTexture(k);
    if (sharp) {
      SDL_SetRenderTarget(renderer_, sharp);
      ShowScreen(image.width, k);
      SDL_SetRenderTarget(renderer_, nullptr);
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
      SDL_RenderClear(renderer_);
      SDL_RenderCopy(renderer_, sharp, nullptr, nullptr);
    } else {
      ShowScreen(image.width, 1);  // no render targets: scaled straight from the screen
    }
    SDL_RenderPresent(renderer_);
    return true;
  }

  // Clears the current target and draws the screen on it at k window pixels per pixel. The
  // picture mode is shown at twice its size, centred: crisp pixels rather than 4:3.
  void ShowScreen(int imageWidth, int k) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect whole{0, 0, kScreenWidth * k, kScreenHeight * k};
    const SDL_Rect picture{0, (kScreenHeight - 2 * kPictureHeight) / 2 * k, 2 * kPictureWidth * k,
                           2 * kPictureHeight * k};
    SDL_RenderCopy(renderer_, texture_, nullptr, imageWidth == kScreenWidth ? &whole : &picture);
  }

  // The smallest whole number of pixels per screen pixel that fills the screen's area of the
  // window (up to 8, beyond which the enlarged screen would be a very large texture).
  int WholeScale() const {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return 1;
    const double fit = std::min(static_cast<double>(w) / kScreenWidth, static_cast<double>(h) / kScreenHeight);
    return std::clamp(static_cast<int>(std::ceil(fit - 1e-9)), 1, 8);
  }

  // The screen enlarged k times, made again when k changes; nullptr where the renderer
  // cannot draw into a texture.
  SDL_Texture* SharpTexture(int k) {
    if (sharp_ && sharpScale_ == k) return sharp_;
    if (sharp_) SDL_DestroyTexture(sharp_);
    sharp_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, kScreenWidth * k,
                               kScreenHeight * k);
    sharpScale_ = k;
    if (sharp_) SDL_SetTextureScaleMode(sharp_, SDL_ScaleModeLinear);
    return sharp_;
  }

  // The bytes of the display that the picture is made of: the planes in the graphics mode,
  // the picture store in the picture mode, nothing in text mode.
  static std::span<const uint8_t> ShownBytes(const Display& d) {
    if (d.mode == kGraphicsMode) return {d.pixels.data(), static_cast<size_t>(kScreenWidth) * kScreenHeight};
    if (d.mode == kPictureMode) return {d.pictureStore.data(), static_cast<size_t>(kPictureWidth) * kPictureHeight};
    return {};
  }

  bool SameAsShown(const Platform& p) const {
    const Display& d = p.display;
    const bool pointer = services_.mouseCursorVisible(p);
    if (d.mode != shownMode_ || d.visible != shownVisible_ || d.palette != shownPalette_ ||
        d.colourMap != shownColourMap_ || pointer != shownPointer_)
      return false;
    if (pointer && (p.mouse.x != shownX_ || p.mouse.y != shownY_ || p.mouse.shape != shownShape_)) return false;
    std::span<const uint8_t> bytes = ShownBytes(d);
    return bytes.size() == shownBytes_.size() && std::equal(bytes.begin(), bytes.end(), shownBytes_.begin());
  }

  void RememberShown(const Platform& p) {
    const Display& d = p.display;
    shownMode_ = d.mode;
    shownVisible_ = d.visible;
    shownPalette_ = d.palette;
    shownColourMap_ = d.colourMap;
    shownPointer_ = services_.mouseCursorVisible(p);
    shownX_ = p.mouse.x;
    shownY_ = p.mouse.y;
    shownShape_ = p.mouse.shape;
    std::span<const uint8_t> bytes = ShownBytes(d);
    shownBytes_.assign(bytes.begin(), bytes.end());
  }

  void Pump(Platform& p) {
    SDL_Event e;
    if (!Lost())
      while (SDL_PollEvent(&e) && !Lost()) Handle(p, e);
    NoteLoss(p);
  }

  // The window destroyed from outside is a close; a lost display is one too, and is told.
  void NoteLoss(Platform& p) {
    if (gXWatch.windowGone) p.closeRequested = true;
    if (gXWatch.displayLost) p.closeRequested = p.displayLost = true;
  }
  static bool Lost() { return gXWatch.windowGone || gXWatch.displayLost; }

  void Handle(Platform& p, const SDL_Event& e) {
    lastActivity_ = Now();
    {
      switch (e.type) {
        case SDL_QUIT: p.closeRequested = true; break;
        case SDL_SYSWMEVENT:
          if (e.syswm.msg && e.syswm.msg->subsystem == SDL_SYSWM_X11 &&
              e.syswm.msg->msg.x11.event.type == DestroyNotify &&
              e.syswm.msg->msg.x11.event.xdestroywindow.window == gXWatch.window.load())
            gXWatch.windowGone = true;
          break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) p.closeRequested = true;
          if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            mustPresent_ = true;
          // Without a window manager nothing holds the minimum size: put it back ourselves.
          if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED &&
              (e.window.data1 < kScreenWidth || e.window.data2 < kScreenHeight))
            SDL_SetWindowSize(window_, std::max<int>(e.window.data1, kScreenWidth),
                              std::max<int>(e.window.data2, kScreenHeight));
          break;
        case SDL_MOUSEMOTION: mouseEvents_.push_back({e.motion.x, e.motion.y, QueuedButtons(), false}); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
          int bits = QueuedButtons();
          int bit = ButtonBit(e.button.button);
          bits = e.type == SDL_MOUSEBUTTONDOWN ? (bits | bit) : (bits & ~bit);
          mouseEvents_.push_back({e.button.x, e.button.y, bits, true});
          break;
        }
        case SDL_KEYDOWN: OnKey(e.key.keysym); break;
        case SDL_TEXTINPUT: OnText(e.text.text); break;
        default: break;
      }
    }
  }

  // The button state after every queued event.
  int QueuedButtons() const {
    for (auto it = mouseEvents_.rbegin(); it != mouseEvents_.rend(); ++it)
      if (it->buttonChange) return it->buttons;
    return buttons_;
  }

  void OnKey(const SDL_Keysym& key) {
    bool alt = key.mod & KMOD_ALT;
    if (key.sym == SDLK_F11 || (alt && (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER))) {
      bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
      SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      mustPresent_ = true;
      return;
    }
    for (const CodeKey& k : kCodeKeys)
      if (k.key == key.sym) return keys_.push_back(k.code);
    for (const ScanKey& k : kScanKeys)
      if (k.key == key.sym) {
        keys_.push_back(27);
        keys_.push_back(k.scanCode);
        return;
      }
  }

  // Text input is UTF-8: ASCII goes through, the degree sign becomes PC character 248, and
  // characters the program's character set cannot show are dropped.
  void OnText(const char* text) {
    for (const auto* s = reinterpret_cast<const unsigned char*>(text); *s;) {
      if (*s < 0x80) {
        keys_.push_back(*s++);
        continue;
      }
      if (s[0] == 0xC2 && s[1] == 0xB0) keys_.push_back(248);
      ++s;
      while ((*s & 0xC0) == 0x80) ++s;
    }
  }

  WindowServices services_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int textureW_ = 0, textureH_ = 0;
  SDL_Texture* sharp_ = nullptr;  // the screen at a whole-number scale
  int sharpScale_ = 0;
  std::vector<uint32_t> rgb_;
  // What the picture on the window now was made of.
  int shownMode_ = -1;
  bool shownVisible_ = false, shownPointer_ = false;
  std::array<Rgb6, 256> shownPalette_{};
  std::array<uint8_t, 16> shownColourMap_{};
  int shownX_ = 0, shownY_ = 0;
  PointerShape shownShape_{};
  std::vector<uint8_t> shownBytes_;
  SDL_AudioDeviceID audio_ = 0;
  bool audioTried_ = false;
  Tone tone_;
  uint64_t start_ = 0, frequency_ = 1;
  uint64_t lastPump_ = 0, lastFrame_ = 0, lastRetraceFrame_ = 0, pollClock_ = 0, lastRead_ = 0;
  int quickPolls_ = 0;
  uint64_t lastActivity_ = 0;  // the last input event or change of the picture
  bool mustPresent_ = true;
  std::deque<MouseEvent> mouseEvents_;
  int x_ = kScreenWidth / 2, y_ = kScreenHeight / 2;
  int buttons_ = 0, releases_ = 0;
  std::deque<int> keys_;
};

}  // namespace

}  // namespace relivox

// The module's exports, looked up by name when the window opens; nothing else is visible.
extern "C" {

__attribute__((visibility("default"))) extern const relivox::WindowLayout relivox_window_layout;
const relivox::WindowLayout relivox_window_layout = relivox::kWindowLayout;

__attribute__((visibility("default"))) relivox::Backend* relivox_open_window(const relivox::WindowServices& services,
                                                                           std::string& error) {
  if (!services.captureDisplay || !services.expandToArgb || !services.mouseCursorVisible) {
    error = "the window was opened without the services it needs";
    return nullptr;
  }
  auto backend = std::make_unique<relivox::SdlBackend>(services);
  if (!backend->Open(error)) return nullptr;
  return backend.release();
}

}  // extern "C"

static_assert(std::is_same_v<decltype(&relivox_open_window), relivox::OpenWindowEntry>);
