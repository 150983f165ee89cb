#include "hosts/audio/sdl_speaker.hpp"

#include <SDL.h>  // its types and constants only: the library is loaded at the first open
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <type_traits>

namespace tolv {

namespace {

// The part of SDL the speaker uses, loaded when it first opens: a program that never sounds a
// tone (the terminal with the sounds off) never maps SDL and the many libraries it brings. In
// a program that links SDL (the window) this is that same library.
struct SdlAudio {
  decltype(&SDL_WasInit) WasInit;
  decltype(&SDL_InitSubSystem) InitSubSystem;
  decltype(&SDL_QuitSubSystem) QuitSubSystem;
  decltype(&SDL_GetHint) GetHint;
  decltype(&SDL_SetHint) SetHint;
  decltype(&SDL_ResetHint) ResetHint;
  decltype(&SDL_GetError) GetError;
  decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
  decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
  decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
};

SdlAudio sdl{};
std::string sdlFile;  // the library sdl was loaded from; empty: none yet

bool LoadSdl(const char* library, std::string& error) {
  if (!sdlFile.empty() && sdlFile == library) return true;
  // Kept loaded for good: SDL's audio thread and atexit work must not lose their code.
  void* lib = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* why = dlerror();
    error = why ? why : std::string("cannot load ") + library;
    return false;
  }
  bool ok = true;
  SdlAudio api{};
  auto bind = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
    if (!fn && ok) error = std::string(library) + " has no " + name, ok = false;
  };
  bind(api.WasInit, "SDL_WasInit");
  bind(api.InitSubSystem, "SDL_InitSubSystem");
  bind(api.QuitSubSystem, "SDL_QuitSubSystem");
  bind(api.GetHint, "SDL_GetHint");
  bind(api.SetHint, "SDL_SetHint");
  bind(api.ResetHint, "SDL_ResetHint");
  bind(api.GetError, "SDL_GetError");
  bind(api.OpenAudioDevice, "SDL_OpenAudioDevice");
  bind(api.PauseAudioDevice, "SDL_PauseAudioDevice");
  bind(api.CloseAudioDevice, "SDL_CloseAudioDevice");
  if (ok) sdl = api, sdlFile = library;
  return ok;
}
constexpr int kRate = 48000;
constexpr int kFrames = 256;              // 5.3 ms: a tone stops at most this long after it should
constexpr int64_t kMarginNs = 1'000'000;  // covers the callback's usual jitter

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
// SDL starts its event part with the audio and would then take SIGINT and SIGTERM for its own
// event queue, which the terminal never reads: the signals must stay the program's. Where SDL's
// events already run (the window), the window host has settled the signals and nothing changes.
bool InitAudio() {
  if (sdl.WasInit(SDL_INIT_EVENTS) != 0) return sdl.InitSubSystem(SDL_INIT_AUDIO) == 0;
  const char* old = sdl.GetHint(SDL_HINT_NO_SIGNAL_HANDLERS);
  const std::string saved = old ? old : "";
  sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const bool ok = sdl.InitSubSystem(SDL_INIT_AUDIO) == 0;
  if (old) {
    sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, saved.c_str());
  } else {
    sdl.ResetHint(SDL_HINT_NO_SIGNAL_HANDLERS);
  }
  return ok;
}
// Sound libraries (ALSA's among them) print their own complaints on stderr while a device is
// looked for; on a terminal that would land in the middle of the game's screen. SDL's error text
// says what went wrong, so their chatter is sent to /dev/null for the time of the opening.
class QuietStderr {
 public:
  QuietStderr() : saved_(dup(STDERR_FILENO)) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~QuietStderr() {
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      ::close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};
}  // namespace

SdlSpeaker::SdlSpeaker() = default;

SdlSpeaker::~SdlSpeaker() {
  close();
}

double SdlSpeaker::Amplitude(int volume) {
  // Loudness follows the square of the setting, so the lower half of the range stays useful; a
  // full-scale square wave is harsh, hence the 0.8 at the top.
  const double v = std::clamp(volume, 0, 100) / 100.0;
  return 0.8 * v * v;
}

bool SdlSpeaker::open(int volume, std::string& error, const char* library) {
  if (open_) return true;
  volume = std::clamp(volume, 0, 100);
  if (volume == 0) {  // asked for silence: no device to fail
    open_ = true;
    return true;
  }
  QuietStderr quiet;
  if (!LoadSdl(library, error)) return false;
  if (!InitAudio()) {
    error = sdl.GetError();
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kFrames;
  want.callback = &SdlSpeaker::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // The device's own rate saves a resampling stage and its delay.
  const SDL_AudioDeviceID device =
      sdl.OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device == 0) {
    error = sdl.GetError();
    sdl.QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  device_ = device;
  rate_ = have.freq;
  frames_ = have.samples;
  synth_.start(rate_, Amplitude(volume));
  clock_.start(static_cast<int64_t>(frames_) * 1'000'000'000 / rate_, kMarginNs);
  windowCount_.store(0);
  open_ = true;
  sdl.PauseAudioDevice(device_, 0);
  return true;
}

void SdlSpeaker::tone(unsigned hz) {
  if (device_ == 0) return;
  queue_.push({NowNs(), hz});
}

void SdlSpeaker::close() {
  if (device_ != 0) {
    sdl.CloseAudioDevice(device_);  // waits for a running callback
    sdl.QuitSubSystem(SDL_INIT_AUDIO);
    device_ = 0;
    rate_ = frames_ = 0;
    // Requests left over must not sound after a later open.
    queue_.clear();
  }
  open_ = false;
}

void SdlSpeaker::keepWindows(size_t callbacks) {
  if (device_ == 0) windows_.assign(callbacks, {});
}

std::vector<SdlSpeaker::Window> SdlSpeaker::windows() const {
  const size_t n = windowCount_.load(std::memory_order_acquire);
  return {windows_.begin(), windows_.begin() + static_cast<std::ptrdiff_t>(n)};
}

void SdlSpeaker::Callback(void* self, uint8_t* stream, int length) {
  auto& speaker = *static_cast<SdlSpeaker*>(self);
  const int64_t now = NowNs();
  int64_t from = 0, to = 0;
  speaker.clock_.next(now, from, to);
  const size_t kept = speaker.windowCount_.load(std::memory_order_relaxed);
  if (kept < speaker.windows_.size()) {
    speaker.windows_[kept] = {from, to};
    speaker.windowCount_.store(kept + 1, std::memory_order_release);
  }
  speaker.synth_.render(reinterpret_cast<int16_t*>(stream), length / 2, from, to, speaker.queue_,
                        now);
}

}  // namespace tolv
