// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/curl_library.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace cubefall {

namespace {

struct Opened {
    CurlLibrary calls{};
    std::string why;  // empty when `calls` can be used
};

template <typename Call>
bool Find(void* library, const char* name, Call& call) {
    call = reinterpret_cast<Call>(::dlsym(library, name));
    return call != nullptr;
}

Opened Open(const char* soname) {
    Opened opened;
    void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        opened.why = "libcurl is not installed";
        return opened;
    }
    CurlLibrary& c = opened.calls;
    const bool all =
        Find(library, "curl_global_init", c.global_init) && Find(library, "curl_easy_init", c.easy_init) &&
        Find(library, "curl_easy_setopt", c.easy_setopt) && Find(library, "curl_easy_perform", c.easy_perform) &&
        Find(library, "curl_easy_getinfo", c.easy_getinfo) && Find(library, "curl_easy_cleanup", c.easy_cleanup) &&
        Find(library, "curl_easy_escape", c.easy_escape) && Find(library, "curl_easy_strerror", c.easy_strerror) &&
        Find(library, "curl_free", c.free) && Find(library, "curl_slist_append", c.slist_append) &&
        Find(library, "curl_slist_free_all", c.slist_free_all);
    if (!all) {
        ::dlclose(library);
        opened.why = std::string("the installed libcurl lacks a call the send needs (") + soname + ")";
        return opened;
    }
    // Once, and before any transfer: libcurl's own set-up (of its TLS
    // library among others) is not for two threads at once.
    if (c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) opened.why = "libcurl could not be set up";
    return opened;
}

}  // namespace

const CurlLibrary* OpenCurl(std::string& why, const char* soname) {
    static std::mutex mutex;
    static std::map<std::string, Opened> opened;  // one entry a name: the program's, or a test's
    const std::lock_guard lock(mutex);
    auto it = opened.find(soname);
    if (it == opened.end()) it = opened.emplace(soname, Open(soname)).first;
    why = it->second.why;
    return why.empty() ? &it->second.calls : nullptr;
}

}  // namespace cubefall
