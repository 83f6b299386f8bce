// Writes the desktop icon (see icon_picture.h) as a PNG in the game's
// colours, enlarged by a whole factor so that every pixel stays crisp.
//
// usage: cubefall-icon OUT.png [FACTOR]
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "screen/platform/framebuffer.h"
#include "tools/icon/icon_picture.h"
#include "tools/picture/png_writer.h"

int main(int argc, char** argv) {
    const int factor = argc == 3 ? std::atoi(argv[2]) : 1;
    if ((argc != 2 && argc != 3) || factor < 1 || factor > 16) {
        std::cerr << "usage: cubefall-icon OUT.png [FACTOR]\n";
        return 2;
    }
    const std::optional<cubefall::Framebuffer> icon = cubefall::PaintIcon();
    if (!icon) {
        std::cerr << "cubefall-icon: no screen to paint on\n";
        return 1;
    }
    const cubefall::Framebuffer& small = *icon;
    cubefall::Framebuffer big(small.width() * factor, small.height() * factor);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x) big.set(x, y, small.at(x / factor, y / factor));
    std::string error;
    if (!cubefall::WritePng(argv[1], big, error)) {
        std::cerr << "cubefall-icon: " << error << '\n';
        return 1;
    }
    return 0;
}
