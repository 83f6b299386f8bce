// SPDX-License-Identifier: GPL-2.0-or-later
// Showing the picture: only the rows the game changed travel to the window
// and on to the display, the enlarged picture stays exact however it is
// painted piece by piece, and the OpenGL that is only a software rasteriser is
// told from a graphics card's.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "hosts/sdl/frame_mailbox.h"
#include "hosts/sdl/presenter.h"
#include "screen/platform/palette.h"

namespace cubefall {
namespace {

constexpr int kW = 640, kH = 480;

std::vector<std::uint8_t> RandomPicture(unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> p(static_cast<std::size_t>(kW) * kH);
    for (auto& v : p) v = static_cast<std::uint8_t>(rng() % 16);
    return p;
}

// A cube's cell of the playfield repainted in one colour.
void PaintCell(std::vector<std::uint8_t>& p, int x, int y, std::uint8_t colour) {
    for (int j = y; j < y + 26; ++j)
        for (int i = x; i < x + 26; ++i) p[static_cast<std::size_t>(j) * kW + i] = colour;
}

std::vector<DamageRect> Rects(const Damage& d) { return d.rects(); }

TEST(FrameMailbox, HandsOverOnlyTheChangedRows) {
    FrameMailbox box;
    box.reset(kW, kH);
    std::vector<std::uint8_t> game = RandomPicture(1), shown(game.size(), 0);
    Damage damage;
    damage.reset(kW, kH);
    ASSERT_TRUE(box.publish(game.data()));
    EXPECT_EQ(box.take(shown, damage), 1u);
    EXPECT_EQ(shown, game);
    damage.clear();

    // Nothing new: nothing handed over, nothing to show.
    EXPECT_FALSE(box.publish(game.data()));
    EXPECT_EQ(box.take(shown, damage), 0u);
    EXPECT_TRUE(damage.empty());

    // A fall step: the cube leaves one cell and enters the one below. Then a
    // second picture comes before the window took the first; it gets both.
    PaintCell(game, 306, 109, 15);
    PaintCell(game, 306, 135, 4);
    ASSERT_TRUE(box.publish(game.data()));
    PaintCell(game, 100, 300, 2);
    ASSERT_TRUE(box.publish(game.data()));
    EXPECT_EQ(box.take(shown, damage), 3u);
    EXPECT_EQ(shown, game);
    const std::vector<DamageRect> want = {{306, 109, 26, 52}, {100, 300, 26, 26}};
    EXPECT_EQ(Rects(damage), want);
}

TEST(FrameMailbox, EverythingIsHandedOverWhenAsked) {
    FrameMailbox box;
    box.reset(kW, kH);
    std::vector<std::uint8_t> black(static_cast<std::size_t>(kW) * kH, 0), shown(black.size(), 7);
    Damage damage;
    damage.reset(kW, kH);
    EXPECT_FALSE(box.publish(black.data()));  // the same as the black it starts from
    ASSERT_TRUE(box.publish(black.data(), true));
    box.take(shown, damage);
    EXPECT_EQ(shown, black);
    EXPECT_EQ(damage.area(), static_cast<long>(kW) * kH);
}

TEST(Damage, RectanglesCoverRunsOfChangedRows) {
    struct Case {
        const char* what;
        std::vector<DamageRect> spans;  // rows added, as rectangles
        std::vector<DamageRect> rects;
    } cases[] = {
        {"nothing", {}, {}},
        {"one span", {{5, 7, 10, 1}}, {{5, 7, 10, 1}}},
        {"rows that touch are one", {{5, 7, 10, 3}, {0, 10, 3, 2}}, {{0, 7, 15, 5}}},
        {"a gap of one row parts them", {{5, 7, 10, 3}, {0, 11, 3, 2}}, {{5, 7, 10, 3}, {0, 11, 3, 2}}},
        {"clipped to the picture", {{630, 475, 20, 20}}, {{630, 475, 10, 5}}},
    };
    for (const Case& c : cases) {
        Damage d;
        d.reset(kW, kH);
        for (const DamageRect& r : c.spans)
            for (int y = r.y; y < r.y + r.h; ++y) d.add_row(y, r.x, r.x + r.w);
        EXPECT_EQ(Rects(d), c.rects) << c.what;
    }
}

// Where the picture lies in the window: as large as it allows, or at the
// largest whole enlargement of 2 or more (a fullscreen window by default);
// and the whole factor a sharp enlargement goes through.
TEST(Scaler, WhereThePictureLies) {
    struct Case {
        int w, h;
        bool whole;
        DamageRect picture;
        int factor;  // across
    } cases[] = {
        {1920, 1080, false, {240, 0, 1440, 1080}, 3},  // fullscreen set to fill: 2.25
        {1920, 1080, true, {320, 60, 1280, 960}, 2},   // fullscreen, whole
        {2560, 1440, true, {320, 0, 1920, 1440}, 3},
        {1500, 1000, false, {83, 0, 1333, 1000}, 3},  // 2.08
        {1500, 1000, true, {110, 20, 1280, 960}, 2},
        {916, 687, false, {0, 0, 916, 687}, 2},  // a laptop's first window: 1.43
        {917, 688, false, {0, 0, 917, 687}, 2},
        {1366, 768, true, {171, 0, 1024, 768}, 2},  // whole, but 2 does not fit: filled
        {1280, 960, false, {0, 0, 1280, 960}, 2},
        {640, 480, true, {0, 0, 640, 480}, 1},
    };
    for (const Case& c : cases) {
        const DamageRect p = PictureRect(kW, kH, c.w, c.h, c.whole);
        EXPECT_EQ(p, c.picture) << c.w << "x" << c.h << (c.whole ? " whole" : "");
        EXPECT_EQ(EnlargeFactor(kW, p.w), c.factor) << c.w << "x" << c.h;
        EXPECT_EQ(IsWholeEnlargement(kW, kH, p), p.w % kW == 0 && p.w / kW == p.h / kH) << c.w << "x" << c.h;
    }
}

// The window pixel that lies wholly inside the picture pixel `p` of an
// enlargement from `src` to `dst` pixels, if one does.
std::optional<int> InsidePixel(int p, int src, int dst) {
    const int first = (p * dst + src - 1) / src;
    if ((first + 1) * src <= (p + 1) * dst) return first;
    return std::nullopt;
}

// The enlarged picture painted in parts equals the one painted whole, and
// lies where SDL's logical size would put it; a window pixel inside one
// picture pixel shows that pixel's colour.
TEST(Scaler, PaintingTheChangedPartEqualsPaintingTheWhole) {
    struct Case {
        int w, h;
        DamageRect picture;
    } cases[] = {
        {640, 480, {0, 0, 640, 480}},     {1280, 960, {0, 0, 1280, 960}}, {1920, 1080, {240, 0, 1440, 1080}},
        {800, 900, {0, 150, 800, 600}},   {1000, 700, {33, 0, 933, 700}}, {320, 240, {0, 0, 320, 240}},
        {1366, 768, {171, 0, 1024, 768}},
    };
    std::uint32_t palette[16];
    for (int i = 0; i < 16; ++i) palette[i] = 0x01010101u * static_cast<std::uint32_t>(i) + 0x100u;
    for (const Case& c : cases) {
        Scaler s;
        s.resize(kW, kH, c.w, c.h);
        EXPECT_EQ(s.picture(), c.picture) << c.w << "x" << c.h;
        const int pitch = c.w * 4;
        std::vector<std::uint8_t> parts(static_cast<std::size_t>(pitch) * c.h), whole(parts.size());
        std::vector<std::uint8_t> picture = RandomPicture(2);
        s.paint(picture.data(), palette, parts.data(), pitch, s.picture());

        Damage d;
        d.reset(kW, kH);
        PaintCell(picture, 306, 109, 3);
        PaintCell(picture, 0, 0, 5);
        PaintCell(picture, 614, 454, 9);
        for (int y : {109, 200, 479}) d.add_row(y, 0, kW);  // whole rows change too
        for (int y = 0; y < kH; ++y) d.add_row(y, 0, 0);
        for (int y = 109; y < 135; ++y) d.add_row(y, 306, 332);
        for (int y = 0; y < 26; ++y) d.add_row(y, 0, 26);
        for (int y = 454; y < 480; ++y) d.add_row(y, 614, 640);
        for (int x = 0; x < kW; ++x) picture[200 * kW + x] = static_cast<std::uint8_t>(x % 16);
        for (const DamageRect& r : d.rects()) s.paint(picture.data(), palette, parts.data(), pitch, s.dest_of(r));
        s.paint(picture.data(), palette, whole.data(), pitch, s.picture());
        EXPECT_EQ(parts, whole) << c.w << "x" << c.h;

        const double scale = std::min(static_cast<double>(c.w) / kW, static_cast<double>(c.h) / kH);
        if (scale < 1) continue;  // smaller than the picture: some pixels are left out
        for (int y = 0; y < kH; y += 7)
            for (int x = 0; x < kW; x += 5) {
                const std::optional<int> px = InsidePixel(x, kW, c.picture.w), py = InsidePixel(y, kH, c.picture.h);
                if (!px || !py) continue;
                std::uint32_t v;
                std::memcpy(
                    &v, whole.data() + static_cast<std::size_t>(c.picture.y + *py) * pitch + (c.picture.x + *px) * 4,
                    4);
                ASSERT_EQ(v, palette[picture[static_cast<std::size_t>(y) * kW + x]]) << x << "," << y;
            }
    }
}

// Every stroke keeps its width at every enlargement, within 0.1 window
// pixel, and only the window pixel an edge falls in is blended: stripes of
// white on black, 1 to 3 pixels wide at every phase, across and down.
TEST(Scaler, StrokesKeepTheirWidthAtEveryEnlargement) {
    std::uint32_t palette[16] = {};
    palette[15] = 0x00FFFFFFu;
    // Runs of black and white, from black: 1, 1, 2, 2, 1, 3, 3, 1 and again.
    std::vector<bool> white;
    for (int i = 0; static_cast<int>(white.size()) < kW; ++i)
        white.insert(white.end(), static_cast<std::size_t>(std::array{1, 1, 2, 2, 1, 3, 3, 1}[i % 8]), i % 2 == 1);
    for (const auto& [w, h] :
         {std::pair{916, 687}, {1500, 1000}, {1920, 1080}, {672, 504}, {2112, 1584}, {1280, 960}, {1919, 1439}}) {
        for (const bool across : {true, false}) {
            const int n = across ? kW : kH;
            std::vector<std::uint8_t> picture(static_cast<std::size_t>(kW) * kH);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    picture[static_cast<std::size_t>(y) * kW + x] =
                        white[static_cast<std::size_t>(across ? x : y)] ? 15 : 0;
            Scaler s;
            s.resize(kW, kH, w, h);
            const DamageRect& p = s.picture();
            const int pitch = w * 4, m = across ? p.w : p.h;
            std::vector<std::uint8_t> window(static_cast<std::size_t>(pitch) * h);
            s.paint(picture.data(), palette, window.data(), pitch, p);
            // A line across the stripes, in white's share of each pixel.
            std::vector<double> line(static_cast<std::size_t>(m));
            for (int j = 0; j < m; ++j) {
                const int wx = p.x + (across ? j : p.w / 2), wy = p.y + (across ? p.h / 2 : j);
                line[static_cast<std::size_t>(j)] = window[static_cast<std::size_t>(wy) * pitch + wx * 4] / 255.0;
            }
            const std::string what = std::to_string(w) + "x" + std::to_string(h) + (across ? " across" : " down");
            for (int j = 0; j < m; ++j) {
                const double v = line[static_cast<std::size_t>(j)];
                bool edge = false;
                for (int e = 1; e < n; ++e)
                    edge = edge || (white[static_cast<std::size_t>(e)] != white[static_cast<std::size_t>(e - 1)] &&
                                    j * n < e * m && e * m < (j + 1) * n);
                if (!edge) {
                    ASSERT_TRUE(v == 0 || v == 1) << what << ": pixel " << j << " blended, " << v;
                }
            }
            int runs = 0;
            for (int a = 0; a < n;) {
                int b = a;
                while (b < n && white[static_cast<std::size_t>(b)] == white[static_cast<std::size_t>(a)]) ++b;
                if (white[static_cast<std::size_t>(a)] && a > 0 && b < n) {
                    double width = 0;
                    for (int j = a * m / n; j < (b * m + n - 1) / n; ++j) width += line[static_cast<std::size_t>(j)];
                    const double want = static_cast<double>(b - a) * m / n;
                    ASSERT_NEAR(width, want, 0.1) << what << ": the stroke of " << b - a << " from " << a;
                    ++runs;
                }
                a = b;
            }
            EXPECT_GT(runs, 100) << what;
        }
    }
}

// The cells' colours show exactly at the window pixels inside a picture
// pixel of the cells' area, at every enlargement, whole or in parts; every
// other window pixel inside one picture pixel is as without them.
TEST(Scaler, CellColoursOnlyInsideTheCells) {
    std::uint32_t palette[16], cells[16];
    for (int i = 0; i < 16; ++i) {
        palette[i] = 0x100u + static_cast<std::uint32_t>(i);
        cells[i] = 0x200u + static_cast<std::uint32_t>(i);
    }
    const CellArea area = CubeCellArea(kW, kH);
    const std::vector<std::uint8_t> picture = RandomPicture(4);
    for (const auto& [w, h] : {std::pair{640, 480}, {1280, 960}, {1000, 700}, {1366, 768}, {800, 900}}) {
        Scaler s;
        s.resize(kW, kH, w, h);
        const int pitch = w * 4;
        std::vector<std::uint8_t> whole(static_cast<std::size_t>(pitch) * h), parts(whole.size());
        s.paint(picture.data(), palette, cells, area, whole.data(), pitch, s.picture());
        // Parts that cut across the area's edges.
        for (const DamageRect& r : {DamageRect{0, 0, kW, kH / 2}, DamageRect{0, kH / 2, 300, kH / 2},
                                    DamageRect{300, kH / 2, 110, kH / 2}, DamageRect{410, kH / 2, 230, kH / 2}})
            s.paint(picture.data(), palette, cells, area, parts.data(), pitch, s.dest_of(r));
        EXPECT_EQ(parts, whole) << w << "x" << h;
        const DamageRect& p = s.picture();
        int wrong = 0, looked = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const std::optional<int> px = InsidePixel(x, kW, p.w), py = InsidePixel(y, kH, p.h);
                if (!px || !py) continue;
                const std::uint8_t index = picture[static_cast<std::size_t>(y) * kW + x] & 0x0F;
                std::uint32_t v;
                std::memcpy(&v, whole.data() + static_cast<std::ptrdiff_t>(p.y + *py) * pitch + (p.x + *px) * 4, 4);
                wrong += v != (area.contains(x, y) ? cells : palette)[index];
                ++looked;
            }
        EXPECT_EQ(wrong, 0) << w << "x" << h;
        EXPECT_GT(looked, kW * kH / 8) << w << "x" << h;
    }
}

TEST(Presenter, SoftwareRasterisersAreToldFromGraphicsCards) {
    struct Case {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Apple Software Renderer", false},  // not one of the names: treated as a card, and kept
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6800 (navi21, LLVM 15.0.6, DRM 3.42, 5.15.0)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSoftwareRasterizer(c.renderer), c.software) << c.renderer;
}

TEST(Presenter, AGraphicsDeviceIsARenderNodeOrACard) {
    const std::filesystem::path dev =
        std::filesystem::temp_directory_path() / ("cubefall-dev-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dev / "dri");
    EXPECT_FALSE(HasGraphicsDevice(dev.string()));
    std::ofstream(dev / "dri" / "by-path");
    EXPECT_FALSE(HasGraphicsDevice(dev.string()));
    std::ofstream(dev / "dri" / "renderD128");
    EXPECT_TRUE(HasGraphicsDevice(dev.string()));
    std::filesystem::remove(dev / "dri" / "renderD128");
    std::ofstream(dev / "nvidiactl");
    EXPECT_TRUE(HasGraphicsDevice(dev.string()));
    std::filesystem::remove_all(dev);
}

// The window's surface gets only the enlarged rows that changed; what it
// shows then is the whole new picture. (SDL's dummy display: no X server.)
TEST(Presenter, ASurfacePresentSendsOnlyWhatChanged) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("test", 0, 0, 2 * kW, 2 * kH, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr);
    std::string why;
    auto presenter = MakePresenter(window, kW, kH, PresentPath::kSurface, why);
    ASSERT_NE(presenter, nullptr) << why;
    EXPECT_STREQ(presenter->name(), "surface");

    std::vector<std::uint8_t> picture = RandomPicture(3);
    Damage damage;
    damage.reset(kW, kH);
    ASSERT_TRUE(presenter->present(picture, damage, true));
    EXPECT_EQ(presenter->uploaded(), 4L * kW * kH);

    PaintCell(picture, 306, 109, 4);
    for (int y = 109; y < 135; ++y) damage.add_row(y, 306, 332);
    ASSERT_TRUE(presenter->present(picture, damage, false));
    EXPECT_EQ(presenter->uploaded(), 52L * 52);

    SDL_Surface* s = SDL_GetWindowSurface(window);
    ASSERT_NE(s, nullptr);
    for (int y = 0; y < 2 * kH; y += 3)
        for (int x = 0; x < 2 * kW; x += 3) {
            std::uint32_t v;
            std::memcpy(&v, static_cast<std::uint8_t*>(s->pixels) + static_cast<std::size_t>(y) * s->pitch + x * 4, 4);
            Uint8 r, g, b;
            SDL_GetRGB(v, s->format, &r, &g, &b);
            const Rgb& want = kPalette[picture[static_cast<std::size_t>(y / 2) * kW + x / 2]];
            ASSERT_TRUE(r == want.r && g == want.g && b == want.b) << x << "," << y;
        }
    presenter.reset();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// A renderer that draws on the processor is dropped for the window's
// surface, which then shows the pictures (SDL's dummy display: its renderer
// is SDL's own software one).
TEST(Presenter, ASoftwareRendererGivesWayToTheSurface) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("test", 0, 0, kW, kH, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr);
    std::string why;
    auto presenter = MakePresenter(window, kW, kH, PresentPath::kProbe, why);
    ASSERT_NE(presenter, nullptr) << why;
    EXPECT_EQ(std::string(presenter->name()).rfind("surface, the renderer was ", 0), 0u) << presenter->name();
    Damage damage;
    damage.reset(kW, kH);
    EXPECT_TRUE(presenter->present(RandomPicture(5), damage, true));
    EXPECT_EQ(presenter->uploaded(), 1L * kW * kH);
    presenter.reset();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace cubefall
