// SPDX-License-Identifier: GPL-2.0-or-later
// cubefall-pad-harness: one game in the window on the real window host, with
// a gamepad that the test plugs in, presses and unplugs through stdin. SDL's
// virtual pads exist only inside the process that makes them, so the test
// cannot hand the program a pad from outside; this stands in for it.
//
// Commands, one a line, each answered "ok" (or "error ...") on stdout:
//   plug                 a pad is plugged in (answered once the window has it)
//   unplug               it is pulled out (answered once the window has let go)
//   button NAME 1|0      a button pressed or let go: a, x, back, start,
//                        up, down, left, right (the d-pad)
//   stick VALUE          the left stick's horizontal axis, -32768 to 32767
// The program ends with the game's status. With --plugged, a pad is plugged
// in before the window opens, as one that was there when the game started
// (unplug and the rest work on it as on one plugged in later).
#include <SDL.h>

#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "game/main_loop.h"
#include "hosts/sdl/sdl_host.h"
#include "screen/platform/platform.h"
#include "screen/platform/program.h"

namespace {

using namespace cubefall;

const std::map<std::string, SDL_GameControllerButton> kButtons = {
    {"a", SDL_CONTROLLER_BUTTON_A},
    {"x", SDL_CONTROLLER_BUTTON_X},
    {"back", SDL_CONTROLLER_BUTTON_BACK},
    {"start", SDL_CONTROLLER_BUTTON_START},
    {"up", SDL_CONTROLLER_BUTTON_DPAD_UP},
    {"down", SDL_CONTROLLER_BUTTON_DPAD_DOWN},
    {"left", SDL_CONTROLLER_BUTTON_DPAD_LEFT},
    {"right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
};

class VirtualPad {
public:
    std::string plug() {
        const std::string attached = attach();
        if (attached != "ok") return attached;
        // Answered once the window has opened it too, so that the next
        // press is not made before anyone listens.
        const SDL_JoystickID id = SDL_JoystickInstanceID(pad_);
        for (int waited = 0; SDL_GameControllerFromInstanceID(id) == nullptr; waited += 5) {
            if (waited > 5000) return "error the window did not open the pad";
            SDL_Delay(5);
        }
        return "ok";
    }
    std::string attach() {
        if (pad_ != nullptr) return "error already plugged in";
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "cubefall test pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0) return std::string("error ") + SDL_GetError();
        pad_ = SDL_JoystickOpen(index);
        if (pad_ == nullptr) return std::string("error ") + SDL_GetError();
        return "ok";
    }
    std::string unplug() {
        if (pad_ == nullptr) return "error not plugged in";
        const SDL_JoystickID id = SDL_JoystickInstanceID(pad_);
        SDL_JoystickClose(pad_);
        pad_ = nullptr;
        int index = 0;
        while (index < SDL_NumJoysticks() && SDL_JoystickGetDeviceInstanceID(index) != id) ++index;
        if (index == SDL_NumJoysticks()) return "error the pad was gone";
        if (SDL_JoystickDetachVirtual(index) != 0) return SDL_GetError();
        // Answered once the window has let go of it too, so that what comes
        // next finds the window as it is without a pad.
        for (int waited = 0; SDL_GameControllerFromInstanceID(id) != nullptr; waited += 5) {
            if (waited > 5000) return "error the window kept the pad";
            SDL_Delay(5);
        }
        return "ok";
    }
    std::string button(const std::string& name, int down) {
        const auto it = kButtons.find(name);
        if (pad_ == nullptr || it == kButtons.end()) return "error no such pad or button";
        return SDL_JoystickSetVirtualButton(pad_, it->second, down ? 1 : 0) == 0 ? "ok" : SDL_GetError();
    }
    std::string stick(int value) {
        if (pad_ == nullptr) return "error not plugged in";
        return SDL_JoystickSetVirtualAxis(pad_, SDL_CONTROLLER_AXIS_LEFTX, static_cast<Sint16>(value)) == 0
                   ? "ok"
                   : SDL_GetError();
    }

private:
    SDL_Joystick* pad_ = nullptr;
};

void Serve(VirtualPad& pad) {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command, name;
        int value = 0;
        words >> command;
        std::string answer = "error unknown command";
        if (command == "plug")
            answer = pad.plug();
        else if (command == "unplug")
            answer = pad.unplug();
        else if (command == "button" && words >> name >> value)
            answer = pad.button(name, value);
        else if (command == "stick" && words >> value)
            answer = pad.stick(value);
        std::cout << answer << std::endl;
    }
}

}  // namespace

int main(int argc, char** argv) {
    ResetProgramState();
    SdlHost host;
    Platform platform(host);
    VirtualPad pad;
    if (argc > 1 && std::string(argv[1]) == "--plugged") {
        const std::string attached = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0 ? pad.attach() : SDL_GetError();
        if (attached != "ok") {
            std::cerr << "cubefall-pad-harness: no pad before the window: " << attached << '\n';
            return 2;
        }
    }
    // Otherwise the pads' subsystem is up once the window has shown its
    // first picture; the test plugs in once it sees the game's pieces.
    std::thread commands([&] { Serve(pad); });
    commands.detach();
    return host.run([&] { return run_program(platform, GameMain); });
}
