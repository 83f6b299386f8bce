// SPDX-License-Identifier: GPL-2.0-or-later
// The window's thread between games: a name typed for the best games, whose
// characters come as SDL's text (so a layout's dead keys and compose work),
// and a best game watched from its list.
#include <SDL.h>

#include "hosts/sdl/controls_help.h"
#include "hosts/sdl/key_map.h"
#include "hosts/sdl/name_entry.h"
#include "hosts/sdl/sdl_host.h"

namespace cubefall {

void SdlHost::set_text_entry(NameFor name_for) {
    text_entry_ = name_for;
    if (name_for != NameFor::kNone)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
    update_title();
}

// Only printable ASCII is a name's: other characters are passed over.
void SdlHost::text_input(const SDL_Event& event) {
    if (text_entry_ == NameFor::kNone) return;
    for (const char* c = event.text.text; *c != '\0'; ++c)
        if (*c >= 0x20 && *c <= 0x7E) deliver_key(TypedCharacter(*c));
}

// The keys that end or edit the name; the others type through text_input.
void SdlHost::typed_key(const SDL_Event& event) {
    const SDL_Keysym& key = event.key.keysym;
    switch (key.scancode) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
        case SDL_SCANCODE_ESCAPE:
        case SDL_SCANCODE_BACKSPACE: {
            const std::uint16_t word = BiosKeyWord(key.scancode, key.sym, 0);
            if (word != 0) deliver_key(word);
            break;
        }
        default: break;
    }
}

void SdlHost::set_watching(bool on) {
    watching_ = on;
    overlay_->set_watching(on);
    // F1 lists the watcher's keys while a best game is watched.
    overlay_->set_help(on ? ReplayHelpLines(p_pauses_) : ControlHelpLines(key_choices_, p_pauses_));
    if (!on) fast_forward_.store(false);
    update_title();
}

}  // namespace cubefall
