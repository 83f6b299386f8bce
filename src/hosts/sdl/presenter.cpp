// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/presenter.h"

#include <SDL.h>

#include <algorithm>
#include <filesystem>

#include "screen/platform/palette.h"

namespace cubefall {

bool IsSoftwareRasterizer(std::string_view gl_renderer) {
    for (const std::string_view name :
         {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SWR (", "GDI Generic"})
        if (gl_renderer.find(name) != std::string_view::npos) return true;
    return false;
}

bool HasGraphicsDevice(const std::string& dev) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dev + "/dri", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
    }
    return std::filesystem::exists(dev + "/nvidiactl", error);
}

namespace {

// ---- the window's surface ----

class SurfacePresenter : public Presenter {
public:
    SurfacePresenter(SDL_Window* window, int width, int height, std::string why = "")
        : window_(window), width_(width), height_(height), name_(why.empty() ? "surface" : "surface, " + why) {}

    bool usable() {
        SDL_Surface* s = SDL_GetWindowSurface(window_);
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
        if (s != surface_ || s->w != scaler_.dst_w() || s->h != scaler_.dst_h()) {
            surface_ = s;
            scaler_.resize(width_, height_, s->w, s->h);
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
        const SDL_Rect bars[] = {{0, 0, s->w, p.y},
                                 {0, p.y + p.h, s->w, s->h - p.y - p.h},
                                 {0, p.y, p.x, p.h},
                                 {p.x + p.w, p.y, s->w - p.x - p.w, p.h}};
        for (const SDL_Rect& b : bars) {
            if (b.w <= 0 || b.h <= 0) continue;
            for (int y = b.y; y < b.y + b.h; ++y) {
                auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
                std::fill(row + b.x, row + b.x + b.w, black_);
            }
        }
    }

    SDL_Window* window_;
    int width_, height_;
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

class RendererPresenter : public Presenter {
public:
    RendererPresenter(SDL_Window* window, int width, int height) : width_(width), height_(height) {
        renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
        if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window, -1, 0);
        if (renderer_ == nullptr) return;
        SDL_RenderSetLogicalSize(renderer_, width, height);  // 4:3, black bars around
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        for (int i = 0; i < 16; ++i) palette_[i] = cell_palette_[i] = Argb(kPalette[static_cast<std::size_t>(i)]);
    }
    ~RendererPresenter() override {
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
            auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
            const unsigned char* gl = get != nullptr ? get(0x1F01) : nullptr;  // GL_RENDERER
            if (gl != nullptr) {
                what += std::string(" (") + reinterpret_cast<const char*>(gl) + ")";
                software_ = IsSoftwareRasterizer(reinterpret_cast<const char*>(gl));
            }
        }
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
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
        return true;
    }

private:
    int width_, height_;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    static std::uint32_t Argb(const Rgb& c) {
        return 0xFF000000u | static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
    }

    std::uint32_t palette_[16] = {};
    std::uint32_t cell_palette_[16] = {};
    unsigned mapped_version_ = 0;
    std::string name_ = "renderer";
    bool software_ = false;
};

}  // namespace

std::unique_ptr<Presenter> MakePresenter(SDL_Window* window, int width, int height, PresentPath path,
                                         std::string& why) {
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
