// SPDX-License-Identifier: GPL-2.0-or-later
#include "table/http/site_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <utility>

#include "screen/platform/unique_fd.h"
#include "table/http/text.h"

namespace cubefall::table::http {

namespace {

// The site is a few files of at most a few megabytes (the game's WebAssembly
// the largest); anything far beyond is not the site's.
constexpr off_t kMaxSiteFile = 64 << 20;

// Compares whole path parts, not characters: /srv/site2/a is not inside /srv/site, though the text
// begins the same. Both paths must be resolved already, since links and ".." are taken literally
// here.
bool Inside(const std::filesystem::path& root, const std::filesystem::path& file) {
    auto r = root.begin();
    auto f = file.begin();
    for (; r != root.end(); ++r, ++f) {
        if (f == file.end() || *r != *f) return false;
    }
    return true;
}

}  // namespace

std::string ContentTypeFor(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kTypes{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
        {".woff2", "font/woff2"},
        {".data", "application/octet-stream"},
    }};
    // Server's answers carry nosniff, so the browser goes by this type and does not guess from the
    // content. A name that is nothing but an ending, such as ".js", falls to the default.
    for (const auto& [ending, type] : kTypes) {
        if (name.size() > ending.size() && name.ends_with(ending)) return std::string(type);
    }
    return "application/octet-stream";
}

std::optional<SiteFile> SiteFiles::read(std::string_view encoded_path) const {
    const auto decoded = PercentDecode(encoded_path, false);
    if (!decoded) return std::nullopt;
    std::filesystem::path relative;
    std::string_view rest = *decoded;
    // The parts are checked after decoding, so %2e%2e is refused like ".." and %2F splits like a
    // slash. One trailing slash is let through ("a/" reads as "a"), and an empty path leaves the
    // folder itself, hence its index.html.
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (part.empty()) return std::nullopt;
        if (part == "." || part == ".." || part.find('\0') != std::string_view::npos ||
            part.find('\\') != std::string_view::npos) {
            return std::nullopt;
        }
        relative /= std::string(part);
    }

    std::error_code ec;
    const auto root = std::filesystem::canonical(root_, ec);
    if (ec) return std::nullopt;
    // The weak form accepts a path that does not exist, so a link leading out is found before
    // anything is asked of the target; canonical() below then refuses what is missing.
    auto file = std::filesystem::weakly_canonical(root / relative, ec);
    if (ec || !Inside(root, file)) return std::nullopt;
    if (std::filesystem::is_directory(file, ec)) file /= "index.html";
    // The index may itself be a link: resolve once more.
    file = std::filesystem::canonical(file, ec);
    if (ec || !Inside(root, file)) return std::nullopt;

    // O_NOFOLLOW refuses a link put in the file's place since it was resolved, and O_NONBLOCK
    // keeps a FIFO from stalling the thread in open. The checks below use the open descriptor, so
    // they describe the very file that is read.
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxSiteFile) {
        return std::nullopt;
    }
    SiteFile out{ContentTypeFor(file.filename().string()), {}};
    out.body.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < out.body.size()) {
        const ssize_t n = ::read(fd.get(), out.body.data() + got, out.body.size() - got);
        // A file that shrank after fstat ends early here; it gives nothing, not a body padded with
        // zeros.
        if (n <= 0) return std::nullopt;
        got += static_cast<std::size_t>(n);
    }
    return out;
}

}  // namespace cubefall::table::http
