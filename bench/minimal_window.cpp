// SPDX-License-Identifier: GPL-2.0-or-later
// cubefall-bench-floor: the least a window host can spend on showing the
// game: a minimal SDL2 program that shows one picture of the game 60 times a
// second, enlarged as the game's window is, handles its events and sleeps the
// rest of each refresh. It knows nothing of the game.
//
// usage: cubefall-bench-floor [--default | --wait] PICTURE SECONDS
// PICTURE is 640x480 bytes, one palette index a pixel (a screen of the game).
// By default SDL's software renderer on the window's own surface (plain X11
// shared memory); --default leaves the renderer to SDL (OpenGL where it can).
// --wait presents once, as soon as the window is made, and then only waits
// for its events: the floor of the game's first picture, and of what a
// paused game costs.
// Prints the monotonic time of its first finished present, in ns.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr int kW = 640, kH = 480;
constexpr std::uint32_t kPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

long long Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
    int arg = 1;
    const bool sdl_default = argc > 1 && std::strcmp(argv[1], "--default") == 0;
    const bool wait = argc > 1 && std::strcmp(argv[1], "--wait") == 0;
    if (sdl_default || wait) ++arg;
    if (arg + 2 != argc) {
        std::fprintf(stderr, "usage: cubefall-bench-floor [--default | --wait] PICTURE SECONDS\n");
        return 2;
    }
    std::ifstream in(argv[arg], std::ios::binary);
    std::vector<unsigned char> picture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (picture.size() != static_cast<std::size_t>(kW) * kH) {
        std::fprintf(stderr, "cubefall-bench-floor: %s is not %dx%d palette indices\n", argv[arg], kW, kH);
        return 2;
    }
    const double seconds = std::atof(argv[arg + 1]);
    if (!sdl_default) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "cubefall-bench-floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("cubefall-floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 2 * kW, 2 * kH, 0);
    SDL_Renderer* renderer =
        window ? SDL_CreateRenderer(window, -1, sdl_default ? SDL_RENDERER_PRESENTVSYNC : SDL_RENDERER_SOFTWARE)
               : nullptr;
    SDL_Texture* texture =
        renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, kW, kH) : nullptr;
    if (texture == nullptr) {
        std::fprintf(stderr, "cubefall-bench-floor: %s\n", SDL_GetError());
        return 1;
    }
    std::vector<std::uint32_t> rgb(picture.size());
    for (std::size_t i = 0; i < picture.size(); ++i) rgb[i] = kPalette[picture[i] & 0x0F];
    SDL_UpdateTexture(texture, nullptr, rgb.data(), kW * 4);

    const long long frame = 1'000'000'000 / 60, end = Now() + static_cast<long long>(seconds * 1e9);
    long long due = Now();
    bool first = true;
    while (Now() < end) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) return 0;
        }
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        if (first) {
            std::printf("first-present %lld\n", Now());
            std::fflush(stdout);
            first = false;
        }
        if (wait) {
            // Asleep until an event or the end, as a paused game should be.
            for (long long left = end - Now(); left > 0; left = end - Now()) {
                const int ms = static_cast<int>((left + 999'999) / 1'000'000);
                if (SDL_WaitEventTimeout(&event, ms) && event.type == SDL_QUIT) return 0;
            }
            break;
        }
        due += frame;
        const timespec until{static_cast<time_t>(due / 1'000'000'000), static_cast<long>(due % 1'000'000'000)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
