// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the page needs to know of the board beyond its picture: which way up
// the view is (a swipe drops towards the pile), the score (the phone buzzes
// when it rises; the page shows it as text) and the level the label shows.
// Told to the page (board.js) only when one of them changes.
#include <cstdint>

namespace cubefall {

class BoardWatch {
public:
    // Looks at the game's state, and tells the page of a change.
    void look();

private:
    bool told_ = false;
    bool inverted_ = false;
    std::uint16_t score_ = 0;
    int level_ = 0;
};

}  // namespace cubefall
