// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Runs a test inside a fresh empty folder, where the game's record file lives,
// and removes the folder afterwards.
#include <filesystem>
#include <string>

namespace cubefall::testing {

class ScopedTempDir {
public:
    ScopedTempDir();
    ~ScopedTempDir();
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The file's whole content, or nothing if it does not exist.
    static std::string Read(const std::filesystem::path& file);

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

}  // namespace cubefall::testing
