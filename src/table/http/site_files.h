// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The game's page (the `make web` site) served under /play/: only regular
// files inside the site's folder, whatever the path a browser asks for.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace cubefall::table::http {

struct SiteFile {
    std::string content_type;
    std::string body;
};

class SiteFiles {
public:
    // `root` need not exist yet (a table may run before `make web`): each
    // request resolves it again.
    explicit SiteFiles(std::filesystem::path root) : root_(std::move(root)) {}

    // The file for the path after /play/ (still percent-encoded, no query).
    // Nothing for a path that does not decode, holds a NUL, a '\', an empty,
    // "." or ".." part, resolves (through links) outside the folder, or is
    // not a regular file; a folder gives its index.html.
    std::optional<SiteFile> read(std::string_view encoded_path) const;

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

// The media type a browser needs for a file of the site, by its name.
std::string ContentTypeFor(std::string_view file_name);

}  // namespace cubefall::table::http
