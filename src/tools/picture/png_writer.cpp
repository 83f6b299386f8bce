// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/picture/png_writer.h"

#include <png.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "screen/platform/palette.h"

namespace cubefall {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// libpng's reason for giving up, kept for the caller's message instead of
// printed on stderr; the jump back to Encode's setjmp is libpng's own.
struct PngFailure {
    char message[128];
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message ? message : "");
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// What a picture's rows are made of; plain data only, since libpng may jump
// out of the code that reads it.
struct IndexedPicture {
    const std::uint8_t* px;
    int w, h;
    png_byte* row;
    std::size_t row_bytes;
    CubeColours cube_colours;
};

struct RgbPicture {
    const Rgb* px;
    int w, h;
    png_byte* row;
};

// With distinct colours the picture takes 32 colours: the game's sixteen,
// then the sixteen the cells are shown in, for the pixels inside them.
void WriteIndexed(png_structp png, png_infop info, const void* picture) {
    const auto& p = *static_cast<const IndexedPicture*>(picture);
    const bool cells = p.cube_colours != CubeColours::kOriginal;
    png_set_IHDR(png, info, static_cast<png_uint_32>(p.w), static_cast<png_uint_32>(p.h), cells ? 8 : 4,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const std::array<Rgb, 16> cell_palette = CellPalette(p.cube_colours);
    png_color colours[32];
    for (int i = 0; i < 16; ++i) {
        colours[i] = {kPalette[i].r, kPalette[i].g, kPalette[i].b};
        colours[i + 16] = {cell_palette[i].r, cell_palette[i].g, cell_palette[i].b};
    }
    png_set_PLTE(png, info, colours, cells ? 32 : 16);
    png_write_info(png, info);
    const CellArea area = CubeCellArea(p.w, p.h);
    for (int y = 0; y < p.h; ++y) {
        std::memset(p.row, 0, p.row_bytes);
        for (int x = 0; x < p.w; ++x) {
            const png_byte c = p.px[static_cast<std::size_t>(y) * p.w + x] & 0x0F;
            if (cells)
                p.row[x] = area.contains(x, y) ? static_cast<png_byte>(c + 16) : c;
            else
                p.row[x / 2] |= (x % 2 == 0) ? static_cast<png_byte>(c << 4) : c;
        }
        png_write_row(png, p.row);
    }
}

// A picture of any colours, eight bits a channel.
void WriteRgb(png_structp png, png_infop info, const void* picture) {
    const auto& p = *static_cast<const RgbPicture*>(picture);
    png_set_IHDR(png, info, static_cast<png_uint_32>(p.w), static_cast<png_uint_32>(p.h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < p.h; ++y) {
        for (int x = 0; x < p.w; ++x) {
            const Rgb c =
                p.px[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.w) + static_cast<std::size_t>(x)];
            p.row[3 * x] = c.r;
            p.row[3 * x + 1] = c.g;
            p.row[3 * x + 2] = c.b;
        }
        png_write_row(png, p.row);
    }
}

// Everything that libpng may jump out of runs inside this frame, with plain
// locals only, so that the jump back to setjmp skips no destructor.
bool Encode(std::FILE* file, void (*write)(png_structp, png_infop, const void*), const void* picture,
            PngFailure* failure) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    write(png, info, picture);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Opens `path`, writes it with `encode` (which is given the file and fills a
// PngFailure) and closes it; false, with the reason in `error`, when any step fails.
template <class EncodeFn>
bool WriteFile(const std::string& path, std::string& error, EncodeFn encode) {
    if (path.empty()) {
        error = "cannot write a picture: no file name given";
        return false;
    }
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    errno = 0;  // fopen may leave one behind even when it succeeds
    // The reason of the first step that fails: a write's errno (a full disk),
    // else libpng's own message.
    auto failed = [&](const char* fallback) {
        error = "cannot write " + path + ": " + (errno ? std::strerror(errno) : fallback);
        return false;
    };
    PngFailure failure{};
    if (!encode(file.get(), &failure))
        return failed(failure.message[0] ? failure.message : "the picture could not be made");
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) return failed("write failed");
    // Closing writes what is left and may fail on its own (a full disk, a
    // network folder); only then is the picture known to be there.
    if (std::fclose(file.release()) != 0) return failed("close failed");
    return true;
}

}  // namespace

bool WritePng(const std::string& path, const Framebuffer& screen, std::string& error, CubeColours colours) {
    std::vector<png_byte> row(static_cast<std::size_t>(screen.width()));
    const IndexedPicture picture{screen.pixels().data(),
                                 screen.width(),
                                 screen.height(),
                                 row.data(),
                                 colours == CubeColours::kOriginal ? (row.size() + 1) / 2 : row.size(),
                                 colours};
    return WriteFile(path, error, [&](std::FILE* file, PngFailure* failure) {
        return Encode(file, WriteIndexed, &picture, failure);
    });
}

bool WriteRgbPng(const std::string& path, int width, int height, const std::vector<Rgb>& pixels, std::string& error) {
    if (width < 1 || height < 1 ||
        pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        error = "cannot write " + path + ": the picture is not " + std::to_string(width) + " by " +
                std::to_string(height) + " pixels";
        return false;
    }
    std::vector<png_byte> row(3 * static_cast<std::size_t>(width));
    const RgbPicture picture{pixels.data(), width, height, row.data()};
    return WriteFile(path, error,
                     [&](std::FILE* file, PngFailure* failure) { return Encode(file, WriteRgb, &picture, failure); });
}

}  // namespace cubefall
