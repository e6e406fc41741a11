/*
 * Opens a window, runs the game in it and shuts both down. RunWindow first turns away displays
 * nobody could see, then creates window, renderer and texture, starts the game and hands over to
 * PlayUntilClosed. Each pass of that loop turns SDL events into touches and keys, steps the engine
 * unless it is paused, draws the canvas and copies it through the texture to the screen. The
 * engine exits before the SDL objects go, whether the loop ends or throws.
 */
#include "engine/window/window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "engine/log.h"
#include "engine/view.h"

namespace engine {

namespace {

// Window pixels to reference-screen units (y up).
Vec2 ToWorld(int x, int y, int w, int h) {
  // Each axis scales on its own, as the frame is stretched over the whole window: at 540x960 the
  // pixel (270, 240) becomes (540, 1440).
  return {static_cast<float>(x) * 1080.0f / static_cast<float>(w),
          1920.0f - static_cast<float>(y) * 1920.0f / static_cast<float>(h)};
}

// Frames until the window closes.
void PlayUntilClosed(SDL_Window* window, SDL_Renderer* screen, SDL_Texture* frame, Canvas& canvas);

// SDL falls back to drawing nowhere without a word: a window nobody sees would
// look like a game that hangs.
bool DrawsNowhere(const char* driver) {
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

int NoDisplay(const std::string& why) {
  std::cerr << "tarvelle: no display to open the window on: " << why
            << "\ntarvelle: run it on a desktop, or without a window: --headless --script FILE\n";
  return 1;
}

}  // namespace

int RunWindow(const CommandLine& cl) {
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  if (DrawsNowhere(requested)) return NoDisplay(std::string("SDL_VIDEODRIVER is ") + requested);
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // An empty variable counts as unset. Refusing before SDL_Init leaves nothing to shut down.
  if ((!x11 || !*x11) && (!wayland || !*wayland)) return NoDisplay("DISPLAY and WAYLAND_DISPLAY are not set");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return NoDisplay(SDL_GetError());
  if (DrawsNowhere(SDL_GetCurrentVideoDriver())) {
    // Copied before SDL_Quit, after which there is no current driver to name.
    std::string driver = SDL_GetCurrentVideoDriver();
    SDL_Quit();
    return NoDisplay("only the " + driver + " video driver started");
  }
  // Portrait, scaled from the reference screen to fit the display.
  int winH = 960;
  SDL_Rect usable;
  // A usable height of 1080 gives a window 562 wide and 1000 high; if the query fails, it is 540
  // by 960.
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) winH = std::clamp(usable.h - 80, 480, 1920);
  int winW = winH * 9 / 16;
  SDL_Window* window = SDL_CreateWindow("Tarvelle", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, winW, winH,
                                        SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) {
    Log().error("no window: {}", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  SDL_Renderer* screen = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!screen) screen = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  // SDL reads this hint when a texture is created, so it has to come before SDL_CreateTexture.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");

  Canvas canvas;  // the same drawing as headless screenshots
  SDL_Texture* frame = SDL_CreateTexture(screen, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                         canvas.Width(), canvas.Height());
  Engine& eng = Engine::Get();
  eng.screenWidth = winW;
  eng.screenHeight = winH;
  // Children go before their parents: texture, renderer, window, then SDL itself.
  const auto closeWindow = [&] {
    SDL_DestroyTexture(frame);
    SDL_DestroyRenderer(screen);
    SDL_DestroyWindow(window);
    SDL_Quit();
  };
  try {
    StartGame(cl.engine);
    PlayUntilClosed(window, screen, frame, canvas);
  } catch (const std::exception& e) {
    // A damaged scene or asset ends the run, but the engine still goes down in order.
    Log().error("{}", e.what());
    eng.Exit();
    closeWindow();
    // main prints the message and returns 1.
    throw;
  }
  eng.Exit();  // closing saves like going to the background
  closeWindow();
  return 0;
}

namespace {

void PlayUntilClosed(SDL_Window* window, SDL_Renderer* screen, SDL_Texture* frame, Canvas& canvas) {
  Engine& eng = Engine::Get();
  Uint64 last = SDL_GetPerformanceCounter();
  bool running = true, mouseDown = false;
  while (running) {
    std::vector<Touch> touches;
    std::vector<std::string> keys;
    SDL_Event ev;
    int w = 1, h = 1;
    // Read anew each pass because the window can be resized; mouse positions come in these units,
    // not in high-DPI pixels.
    SDL_GetWindowSize(window, &w, &h);
    while (SDL_PollEvent(&ev)) {
      switch (ev.type) {
        case SDL_QUIT:
          // The pass still finishes and draws one last frame.
          running = false;
          break;
        case SDL_MOUSEBUTTONDOWN:
          if (ev.button.button == SDL_BUTTON_LEFT) {
            mouseDown = true;
            touches.push_back({TouchPhase::Began, ToWorld(ev.button.x, ev.button.y, w, h)});
          }
          break;
        case SDL_MOUSEBUTTONUP:
          // A release counts only after a press taken above, so no Ended is queued without its
          // Began.
          if (ev.button.button == SDL_BUTTON_LEFT && mouseDown) {
            mouseDown = false;
            touches.push_back({TouchPhase::Ended, ToWorld(ev.button.x, ev.button.y, w, h)});
          }
          break;
        case SDL_MOUSEMOTION:
          if (mouseDown) touches.push_back({TouchPhase::Moved, ToWorld(ev.motion.x, ev.motion.y, w, h)});
          break;
        case SDL_KEYDOWN:
          // A held key is reported once, at its first press.
          if (!ev.key.repeat) keys.emplace_back(SDL_GetKeyName(ev.key.keysym.sym));
          break;
        case SDL_WINDOWEVENT:
          if (ev.window.event == SDL_WINDOWEVENT_MINIMIZED) eng.SetPaused(true);
          else if (ev.window.event == SDL_WINDOWEVENT_RESTORED) eng.SetPaused(false);
          break;
        default:
          break;
      }
    }
    Uint64 now = SDL_GetPerformanceCounter();
    float dt = static_cast<float>(now - last) / static_cast<float>(SDL_GetPerformanceFrequency());
    // Moves on while paused too, so the first step afterwards gets one pass's time, not the whole
    // pause.
    last = now;
    dt = std::clamp(dt, 0.001f, 0.1f);  // a stall must not jump timers
    // While paused, the input gathered in this pass is dropped, but the picture is still drawn.
    if (!eng.Paused()) {
      Input::BeginFrame(std::move(touches), std::move(keys));
      eng.Frame(dt);
    }
    canvas.Clear(Hex(0x000000));
    DrawFrame(canvas);
    SDL_Surface* s = canvas.Surface();
    SDL_UpdateTexture(frame, nullptr, s->pixels, s->pitch);
    SDL_RenderClear(screen);
    SDL_RenderCopy(screen, frame, nullptr, nullptr);
    SDL_RenderPresent(screen);
    // Keep to about 60 frames a second when the renderer has no vsync.
    Uint64 spent = (SDL_GetPerformanceCounter() - now) * 1000 / SDL_GetPerformanceFrequency();
    // A pass that took 5 ms waits 11 more; one that vsync held for 16 ms or longer does not wait.
    if (spent < 16) SDL_Delay(static_cast<Uint32>(16 - spent));
  }
}

}  // namespace

}  // namespace engine
