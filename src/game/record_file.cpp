#include "game/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace cubefall {

std::uint16_t ReadRecord(const std::string& path) {
    std::ifstream in(path);
    if (!in) return 0;
    in >> std::ws;
    // The stream would read "-5" as a huge unsigned number; a record is never
    // negative, so such a file holds no record.
    if (in.peek() == '-') return 0;
    unsigned long long v = 0;
    if (!(in >> v)) return 0;
    return static_cast<std::uint16_t>(v);
}

namespace {

std::string Folder(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string Describe(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

}  // namespace

bool WriteRecord(const std::string& path, std::uint16_t value, std::string& error) {
    // The new file is made in the same folder, so the rename below cannot
    // cross file systems and replaces the old record in one step.
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = Describe("cannot create a file beside", path);
        return false;
    }
    // mkstemp makes a private file; give it what a newly made record gets.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);

    const std::string text = std::to_string(value);
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (!ok) error = Describe("cannot write", temp);
    if (ok && fsync(fd) != 0) {
        error = Describe("cannot write", temp);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = Describe("cannot write", temp);
        ok = false;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        error = Describe("cannot replace", path);
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable.
    const int dir = ::open(Folder(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace cubefall
