// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/presenter.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "screen/platform/palette.h"

namespace cubefall {

// Shows a picture of palette indices in an SDL window, in one of two ways. SurfacePresenter scales
// the pixels itself into the window's surface, while RendererPresenter fills a texture of the
// picture's size and leaves the scaling to SDL. Both look colours up in two tables, one for the
// picture and one for the cell area, and redraw everything when the version of the cell colours
// changes. MakePresenter chooses between them by the path asked for, the graphics devices found
// and the name of what draws.
bool IsSoftwareRasterizer(std::string_view gl_renderer) {
    for (const std::string_view name :
         {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SWR (", "GDI Generic"})
        if (gl_renderer.find(name) != std::string_view::npos) return true;
    return false;
}

bool HasGraphicsDevice(const std::string& dev) {
    std::error_code error;
    // With an error code a missing folder gives an empty range instead of an exception, and the
    // check goes on to the last line.
    for (const auto& entry : std::filesystem::directory_iterator(dev + "/dri", error)) {
        const std::string name = entry.path().filename().string();
        // rfind from position 0 tests only the start of the name: "card0" and "renderD128" count,
        // "by-path" does not.
        if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
    }
    return std::filesystem::exists(dev + "/nvidiactl", error);
}

bool Presenter::wants_whole(SDL_Window* window) const {
    return fullscreen_scale_ == FullscreenScale::kWhole && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

namespace {

// ---- the window's surface ----

class SurfacePresenter : public Presenter {
public:
    // The reason for falling back becomes part of the name, as in "surface, the renderer was
    // software".
    SurfacePresenter(SDL_Window* window, int width, int height, std::string why = "")
        : window_(window), width_(width), height_(height), name_(why.empty() ? "surface" : "surface, " + why) {}

    bool usable() {
        SDL_Surface* s = SDL_GetWindowSurface(window_);
        // The painting writes whole 32-bit pixels, so a surface of another depth cannot be used.
        return s != nullptr && s->format->BytesPerPixel == 4;
    }

    const char* name() const override { return name_.c_str(); }

    // The window's new surface and the scaler are set up and the picture
    // painted into the surface: its memory is touched for the first time
    // here, not in the present the player waits for.
    void prepare(const std::vector<std::uint8_t>& picture) override { paint(picture, Damage{}, true); }

    bool present(const std::vector<std::uint8_t>& picture, const Damage& damage, bool everything) override {
        if (!paint(picture, damage, everything)) return false;
        for (const SDL_Rect& r : rects_) uploaded_ += static_cast<long>(r.w) * r.h;
        if (rects_.empty()) return true;
        return SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size())) == 0;
    }

private:
    // Paints the changed part of `picture` into the window's surface, its
    // rectangles in rects_. False when there is no surface to paint.
    bool paint(const std::vector<std::uint8_t>& picture, const Damage& damage, bool everything) {
        uploaded_ = 0;
        rects_.clear();
        SDL_Surface* s = SDL_GetWindowSurface(window_);
        if (s == nullptr || s->format->BytesPerPixel != 4) return false;
        const bool whole = wants_whole(window_);
        if (s != surface_ || s->w != scaler_.dst_w() || s->h != scaler_.dst_h() || whole != scaler_.whole()) {
            surface_ = s;
            scaler_.resize(width_, height_, s->w, s->h, whole);
            for (int i = 0; i < 16; ++i) {
                const Rgb& c = kPalette[static_cast<std::size_t>(i)];
                palette_[i] = SDL_MapRGB(s->format, c.r, c.g, c.b);
            }
            black_ = SDL_MapRGB(s->format, 0, 0, 0);
            everything = true;
            mapped_version_ = cell_colours_version_ - 1;
        }
        if (mapped_version_ != cell_colours_version_) {
            mapped_version_ = cell_colours_version_;
            for (int i = 0; i < 16; ++i) {
                const Rgb& c = cell_colours_[static_cast<std::size_t>(i)];
                cell_palette_[i] = SDL_MapRGB(s->format, c.r, c.g, c.b);
            }
            everything = true;
        }
        if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
        auto* pixels = static_cast<std::uint8_t*>(s->pixels);
        if (everything) {
            const DamageRect& p = scaler_.picture();
            fill_bars(s);
            scaler_.paint(picture.data(), palette_, cell_palette_, cell_area_, pixels, s->pitch, p);
            rects_.push_back({0, 0, s->w, s->h});
        } else {
            for (const DamageRect& r : damage.rects()) {
                const DamageRect d = scaler_.dest_of(r);
                if (d.w <= 0 || d.h <= 0) continue;
                scaler_.paint(picture.data(), palette_, cell_palette_, cell_area_, pixels, s->pitch, d);
                rects_.push_back({d.x, d.y, d.w, d.h});
            }
        }
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
        return true;
    }

    void fill_bars(SDL_Surface* s) {
        const DamageRect& p = scaler_.picture();
        // The top and bottom bars take the full width, the side bars only the picture's height, so
        // no corner is filled twice. A 1440x1080 picture at x 240 on a 1920x1080 surface leaves
        // two side bars of 240 and two empty ones, which are skipped.
        const SDL_Rect bars[] = {{0, 0, s->w, p.y},
                                 {0, p.y + p.h, s->w, s->h - p.y - p.h},
                                 {0, p.y, p.x, p.h},
                                 {p.x + p.w, p.y, s->w - p.x - p.w, p.h}};
        for (const SDL_Rect& b : bars) {
            if (b.w <= 0 || b.h <= 0) continue;
            for (int y = b.y; y < b.y + b.h; ++y) {
                // The pitch is in bytes and may exceed the row's pixels, so the row is found in
                // bytes before the cast.
                auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
                std::fill(row + b.x, row + b.x + b.w, black_);
            }
        }
    }

    SDL_Window* window_;
    int width_, height_;
    // SDL owns the surface; the pointer is kept to notice a replacement and is not freed here.
    SDL_Surface* surface_ = nullptr;
    Scaler scaler_;
    std::uint32_t palette_[16] = {};
    std::uint32_t cell_palette_[16] = {};
    unsigned mapped_version_ = 0;
    std::uint32_t black_ = 0;
    std::vector<SDL_Rect> rects_;
    std::string name_;
};

// ---- SDL's renderer ----

// The corners of the strips that take a picture's pixels across one
// direction of the window: where each edge between two picture pixels
// falls, and half a window pixel either side of it, with the texture
// coordinate moving from the centre of the one pixel to the centre of the
// next over that window pixel alone. Sampled linearly, each window pixel
// then shows the picture pixels in the shares it covers of them, as the
// picture enlarged to the whole factor above and averaged down would; and
// between the edges, where the coordinate stays at a pixel's centre, that
// pixel's colour exactly.
struct Stop {
    float at;   // in window pixels from the picture's start
    float tex;  // in the texture, 0 to 1
};
std::vector<Stop> Stops(int src, int dst) {
    std::vector<Stop> stops;
    const auto n = static_cast<float>(src);
    stops.push_back({0.0f, 0.5f / n});
    for (int i = 1; i < src; ++i) {
        const double edge = static_cast<double>(i) * dst / src;
        stops.push_back({static_cast<float>(edge - 0.5), (static_cast<float>(i) - 0.5f) / n});
        stops.push_back({static_cast<float>(edge + 0.5), (static_cast<float>(i) + 0.5f) / n});
    }
    stops.push_back({static_cast<float>(dst), (n - 0.5f) / n});
    return stops;
}

// A strip for each pair of stops, `across` along x (the strips from
// `top` to `top` + `size` in y) or along y.
void Strips(const std::vector<Stop>& stops, bool across, float start, float top, float size,
            std::vector<SDL_Vertex>& vertices, std::vector<int>& indices) {
    vertices.clear();
    indices.clear();
    const SDL_Color white{255, 255, 255, 255};
    for (const Stop& s : stops) {
        if (across) {
            vertices.push_back({{start + s.at, top}, white, {s.tex, 0.0f}});
            vertices.push_back({{start + s.at, top + size}, white, {s.tex, 1.0f}});
        } else {
            vertices.push_back({{top, start + s.at}, white, {0.0f, s.tex}});
            vertices.push_back({{top + size, start + s.at}, white, {1.0f, s.tex}});
        }
    }
    for (int i = 0; i + 1 < static_cast<int>(stops.size()); ++i) {
        const int a = 2 * i;
        for (int v : {a, a + 1, a + 2, a + 1, a + 3, a + 2}) indices.push_back(v);
    }
}

class RendererPresenter : public Presenter {
public:
    RendererPresenter(SDL_Window* window, int width, int height) : window_(window), width_(width), height_(height) {
        renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
        if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window, -1, 0);
        if (renderer_ == nullptr) return;
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (texture_ != nullptr) SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
        for (int i = 0; i < 16; ++i) palette_[i] = cell_palette_[i] = Argb(kPalette[static_cast<std::size_t>(i)]);
    }
    ~RendererPresenter() override {
        if (wide_ != nullptr) SDL_DestroyTexture(wide_);
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    }
    RendererPresenter(const RendererPresenter&) = delete;
    RendererPresenter& operator=(const RendererPresenter&) = delete;

    bool usable() const { return texture_ != nullptr; }

    const char* name() const override { return name_.c_str(); }

    // What the renderer draws with: its SDL name, and for OpenGL the driver's
    // own name for the rasteriser.
    std::string describe() {
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(renderer_, &info);
        std::string what = info.name != nullptr ? info.name : "?";
        if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) {
            software_ = true;
        } else if (what.rfind("opengl", 0) == 0) {
            using GetString = const unsigned char* (*)(unsigned);
            // Looked up at run time, so the program needs no link to an OpenGL library. The call
            // relies on the context that the renderer has just made.
            auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
            const unsigned char* gl = get != nullptr ? get(0x1F01) : nullptr;  // GL_RENDERER
            if (gl != nullptr) {
                what += std::string(" (") + reinterpret_cast<const char*>(gl) + ")";
                software_ = IsSoftwareRasterizer(reinterpret_cast<const char*>(gl));
            }
        }
        // Both name_ and software_ are settled in this method, so software() means something only
        // after it has run.
        name_ = "renderer " + what;
        return what;
    }
    bool software() const { return software_; }

    bool present(const std::vector<std::uint8_t>& picture, const Damage& damage, bool everything) override {
        uploaded_ = 0;
        if (mapped_version_ != cell_colours_version_) {
            mapped_version_ = cell_colours_version_;
            for (int i = 0; i < 16; ++i) cell_palette_[i] = Argb(cell_colours_[static_cast<std::size_t>(i)]);
            everything = true;
        }
        const CellArea& cells = cell_area_;
        std::vector<DamageRect> rects = damage.rects();
        if (everything) rects = {{0, 0, width_, height_}};
        for (const DamageRect& r : rects) {
            const SDL_Rect area{r.x, r.y, r.w, r.h};
            void* pixels = nullptr;
            int pitch = 0;
            if (SDL_LockTexture(texture_, &area, &pixels, &pitch) != 0) return false;
            for (int y = 0; y < r.h; ++y) {
                auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
                const std::uint8_t* in = picture.data() + static_cast<std::size_t>(r.y + y) * width_ + r.x;
                for (int x = 0; x < r.w; ++x) out[x] = palette_[in[x] & 0x0F];
                if (r.y + y < cells.y || r.y + y >= cells.y + cells.h) continue;
                const int x0 = std::max(cells.x, r.x), x1 = std::min(cells.x + cells.w, r.x + r.w);
                for (int x = x0; x < x1; ++x) out[x - r.x] = cell_palette_[in[x - r.x] & 0x0F];
            }
            SDL_UnlockTexture(texture_);
            uploaded_ += static_cast<long>(r.w) * r.h;
        }
        if (!lay_out()) return false;
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        if (wide_ == nullptr) {
            const SDL_Rect to{picture_.x, picture_.y, picture_.w, picture_.h};
            SDL_RenderCopy(renderer_, texture_, nullptr, &to);
        } else {
            // Across into the wide texture, then down into the window.
            if (SDL_SetRenderTarget(renderer_, wide_) != 0) return false;
            SDL_RenderGeometry(renderer_, texture_, across_.data(), static_cast<int>(across_.size()), across_at_.data(),
                               static_cast<int>(across_at_.size()));
            SDL_SetRenderTarget(renderer_, nullptr);
            SDL_RenderGeometry(renderer_, wide_, down_.data(), static_cast<int>(down_.size()), down_at_.data(),
                               static_cast<int>(down_at_.size()));
        }
        SDL_RenderPresent(renderer_);
        return true;
    }

private:
    // Where the picture goes in the window as it is now, and at a size that
    // is not a whole enlargement, the wide texture (the picture taken across
    // to its width in the window, at its own height) and the strips that
    // take it there and on down. False when that cannot be made.
    bool lay_out() {
        int out_w = 0, out_h = 0;
        if (SDL_GetRendererOutputSize(renderer_, &out_w, &out_h) != 0) return false;
        const bool whole = wants_whole(window_);
        if (out_w == out_w_ && out_h == out_h_ && whole == whole_) return true;
        SDL_RenderFlush(renderer_);  // what was drawn before keeps its filter
        out_w_ = out_w;
        out_h_ = out_h;
        whole_ = whole;
        picture_ = PictureRect(width_, height_, out_w, out_h, whole);
        if (wide_ != nullptr) SDL_DestroyTexture(wide_);
        wide_ = nullptr;
        const bool sharp = !IsWholeEnlargement(width_, height_, picture_) && picture_.w >= width_ &&
                           picture_.h >= height_ && SDL_RenderTargetSupported(renderer_);
        if (sharp) {
            wide_ =
                SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, picture_.w, height_);
        }
        SDL_SetTextureScaleMode(texture_, wide_ != nullptr ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        if (wide_ != nullptr) {
            SDL_SetTextureBlendMode(wide_, SDL_BLENDMODE_NONE);
            SDL_SetTextureScaleMode(wide_, SDL_ScaleModeLinear);
            Strips(Stops(width_, picture_.w), true, 0.0f, 0.0f, static_cast<float>(height_), across_, across_at_);
            Strips(Stops(height_, picture_.h), false, static_cast<float>(picture_.y), static_cast<float>(picture_.x),
                   static_cast<float>(picture_.w), down_, down_at_);
        }
        return true;
    }

    SDL_Window* window_;
    int width_, height_;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Texture* wide_ = nullptr;
    int out_w_ = -1, out_h_ = -1;
    bool whole_ = false;
    DamageRect picture_{0, 0, 0, 0};
    std::vector<SDL_Vertex> across_, down_;
    std::vector<int> across_at_, down_at_;
    static std::uint32_t Argb(const Rgb& c) {
        // Opaque alpha on top, then red, green and blue: 0x12, 0x34, 0x56 become 0xFF123456.
        return 0xFF000000u | static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
    }

    std::uint32_t palette_[16] = {};
    std::uint32_t cell_palette_[16] = {};
    unsigned mapped_version_ = 0;
    std::string name_ = "renderer";
    bool software_ = false;
};

}  // namespace

PresentPath PresentPathFromEnvironment() {
    const char* v = std::getenv("CUBEFALL_PRESENT");
    if (v == nullptr) return PresentPath::kAuto;
    const std::string_view name(v);
    if (name == "surface") return PresentPath::kSurface;
    if (name == "renderer") return PresentPath::kRenderer;
    return PresentPath::kAuto;
}

std::unique_ptr<Presenter> MakePresenter(SDL_Window* window, int width, int height, PresentPath path,
                                         std::string& why) {
    if (path == PresentPath::kAuto) path = PresentPathFromEnvironment();
    auto surface = [&](const std::string& because = "") -> std::unique_ptr<Presenter> {
        // SDL would otherwise put the window's surface on an OpenGL texture.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        auto p = std::make_unique<SurfacePresenter>(window, width, height, because);
        if (p->usable()) return p;
        return nullptr;
    };
    if (path == PresentPath::kSurface || (path == PresentPath::kAuto && !HasGraphicsDevice())) {
        if (auto p = surface()) return p;
    }
    // The renderer is made once: it tells what draws, and it presents unless
    // that is a rasteriser on the processor. Then the surface takes over, and
    // the renderer goes only once the surface is known to work.
    auto renderer = std::make_unique<RendererPresenter>(window, width, height);
    if (!renderer->usable()) {
        why = SDL_GetError();
        return nullptr;
    }
    const std::string what = renderer->describe();
    const bool judge = path == PresentPath::kAuto || path == PresentPath::kProbe;
    if (!judge || !renderer->software()) return renderer;
    if (auto p = surface("the renderer was " + what)) {
        renderer.reset();
        return p;
    }
    return renderer;
}

}  // namespace cubefall
