// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the desktop icon (see icon_picture.h) in the game's colours: as a
// PNG enlarged by a whole factor, so that every pixel stays crisp; as a PNG
// of any size, its pixels averaged (icon_files.h); or as an SVG picture.
//
// usage: cubefall-icon OUT.png [FACTOR]
//        cubefall-icon --size PIXELS OUT.png
//        cubefall-icon OUT.svg
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "screen/platform/framebuffer.h"
#include "tools/icon/icon_files.h"
#include "tools/icon/icon_picture.h"
#include "tools/picture/png_writer.h"

namespace {

constexpr const char* kUsage =
    "usage: cubefall-icon OUT.png [FACTOR] | cubefall-icon --size PIXELS OUT.png | cubefall-icon OUT.svg\n";

bool EndsWith(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

bool WriteSvg(const std::string& path, const cubefall::Framebuffer& icon, std::string& error) {
    std::ofstream out(path, std::ios::binary);
    out << cubefall::IconSvg(icon);
    out.close();
    if (!out) error = "cannot write " + path;
    return static_cast<bool>(out);
}

bool WriteEnlarged(const std::string& path, const cubefall::Framebuffer& small, int factor, std::string& error) {
    cubefall::Framebuffer big(small.width() * factor, small.height() * factor);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x) big.set(x, y, small.at(x / factor, y / factor));
    return cubefall::WritePng(path, big, error);
}

}  // namespace

int main(int argc, char** argv) {
    std::string path;
    int factor = 1, size = 0;
    if (argc == 4 && std::string_view(argv[1]) == "--size") {
        size = std::atoi(argv[2]);
        path = argv[3];
    } else if (argc == 2 || argc == 3) {
        path = argv[1];
        if (argc == 3) factor = std::atoi(argv[2]);
    }
    const bool svg = EndsWith(path, ".svg");
    if (path.empty() || factor < 1 || factor > 16 || size < 0 || size > 1024 || (svg && argc != 2)) {
        std::cerr << kUsage;
        return 2;
    }
    const std::optional<cubefall::Framebuffer> icon = cubefall::PaintIcon();
    if (!icon) {
        std::cerr << "cubefall-icon: no screen to paint on\n";
        return 1;
    }
    std::string error;
    bool written;
    if (svg)
        written = WriteSvg(path, *icon, error);
    else if (size > 0 && size % icon->width() != 0)
        written = cubefall::WriteRgbPng(path, size, size, cubefall::ScaleIcon(*icon, size), error);
    else
        written = WriteEnlarged(path, *icon, size > 0 ? size / icon->width() : factor, error);
    if (!written) {
        std::cerr << "cubefall-icon: " << error << '\n';
        return 1;
    }
    return 0;
}
