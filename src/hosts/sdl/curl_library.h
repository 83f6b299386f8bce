// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// libcurl, opened on the first send rather than linked into the program:
// linked, it and the libraries it needs (TLS, IDN, LDAP, SSH, Kerberos...)
// are loaded before the first picture of every start, a window that never
// sends a game among them. Only its header is needed to build the window.
#include <curl/curl.h>

#include <string>

namespace cubefall {

// The calls the sender makes, looked up by name in the opened library.
struct CurlLibrary {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_escape) easy_escape;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_free) free;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
};

// The library of `soname`, opened and set up once for the process (from any
// thread; the first caller does it, the others wait for it). Null when it
// cannot be opened or lacks a call, with the player's words for it in `why`.
// The library stays open to the program's end.
const CurlLibrary* OpenCurl(std::string& why, const char* soname = "libcurl.so.4");

}  // namespace cubefall
