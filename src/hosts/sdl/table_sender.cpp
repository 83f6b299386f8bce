// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/table_sender.h"

#include <mutex>
#include <stop_token>

#include "hosts/sdl/curl_library.h"
#include "screen/platform/printable.h"

namespace cubefall {

namespace {

// Posts each game on a thread of its own and leaves the outcome where the screen can poll it.
// send() starts a thread that runs Post, which blocks in libcurl and turns success and failure
// alike into a TableAnswer; set_answer then stores it in the TableSend that thread, sender and
// caller share. Each TableSend has its own lock for the answer, and the sender's lock guards only
// the list of threads. Stopping goes through the thread's stop token, which libcurl's progress
// callback reads.
struct CurlDeleter {
    const CurlLibrary* curl;
    void operator()(CURL* handle) const { curl->easy_cleanup(handle); }
    void operator()(curl_slist* list) const { curl->slist_free_all(list); }
    void operator()(char* text) const { curl->free(text); }
};

struct Reading {
    std::string body;
    bool too_long = false;
};

// The answer kept up to its bound; past it the send is broken off.
std::size_t Keep(char* data, std::size_t size, std::size_t count, void* user) {
    auto* reading = static_cast<Reading*>(user);
    const std::size_t bytes = size * count;
    // Tested before appending, so the body never grows past the bound; an answer of exactly that
    // size is still kept.
    if (reading->body.size() + bytes > TableSender::kAnswerMaxBytes) {
        reading->too_long = true;
        // Taking fewer bytes than were offered makes libcurl fail the transfer with a write error.
        return 0;
    }
    reading->body.append(data, bytes);
    return bytes;
}

// A window that closes breaks off its sends.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // Any value but 0 makes libcurl abort the transfer.
    return static_cast<const std::stop_token*>(user)->stop_requested() ? 1 : 0;
}

TableAnswer Post(const std::string& address, const std::string& recording, const std::string& name,
                 const std::stop_token& stop) {
    std::string why;
    const CurlLibrary* lib = OpenCurl(why);
    if (lib == nullptr) return {false, why};
    const CurlDeleter deleter{lib};
    const std::unique_ptr<CURL, CurlDeleter> curl(lib->easy_init(), deleter);
    if (!curl) return {false, "the send could not be set up"};
    CURL* c = curl.get();
    // Escaped so that a '&', '#' or space in the name cannot change the query. The text is
    // libcurl's and goes back through its own free.
    const std::unique_ptr<char, CurlDeleter> escaped(lib->easy_escape(c, name.data(), static_cast<int>(name.size())),
                                                     deleter);
    if (!escaped) return {false, "the send could not be set up"};
    const std::string url = SendAddress(address, escaped.get());
    curl_slist* list = lib->slist_append(nullptr, "Content-Type: text/plain");
    // The recording goes at once, without waiting for a 100 Continue.
    if (list != nullptr) list = lib->slist_append(list, "Expect:");
    const std::unique_ptr<curl_slist, CurlDeleter> headers(list, deleter);
    Reading reading;
    // Stays empty when libcurl has no details to give; the general text for the code is used then.
    char error[CURL_ERROR_SIZE] = {};
    const auto set = lib->easy_setopt;
    set(c, CURLOPT_URL, url.c_str());
    set(c, CURLOPT_PROTOCOLS_STR, "http,https");
    set(c, CURLOPT_FOLLOWLOCATION, 0L);
    set(c, CURLOPT_SSL_VERIFYPEER, 1L);
    set(c, CURLOPT_SSL_VERIFYHOST, 2L);
    set(c, CURLOPT_NOSIGNAL, 1L);  // a thread of the window's, where no alarm belongs
    set(c, CURLOPT_CONNECTTIMEOUT_MS, TableSender::kConnectMs);
    set(c, CURLOPT_TIMEOUT_MS, TableSender::kWholeMs);
    set(c, CURLOPT_POST, 1L);
    set(c, CURLOPT_POSTFIELDS, recording.data());
    set(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(recording.size()));
    set(c, CURLOPT_HTTPHEADER, headers.get());
    set(c, CURLOPT_USERAGENT, "cubefall");
    // The callbacks and their data go through the library's varargs, as the
    // pointer types libcurl expects.
    set(c, CURLOPT_WRITEFUNCTION, static_cast<curl_write_callback>(Keep));
    set(c, CURLOPT_WRITEDATA, static_cast<void*>(&reading));
    set(c, CURLOPT_NOPROGRESS, 0L);
    set(c, CURLOPT_XFERINFOFUNCTION, static_cast<curl_xferinfo_callback>(Progress));
    set(c, CURLOPT_XFERINFODATA, static_cast<void*>(const_cast<std::stop_token*>(&stop)));
    set(c, CURLOPT_ERRORBUFFER, static_cast<char*>(error));
    // Blocks until the transfer ends. libcurl holds only pointers to the recording, headers,
    // `reading`, `error` and `stop`, so all of them must live until this returns.
    const CURLcode result = lib->easy_perform(c);
    // Comes before the result, which is an error as well when Keep breaks off and would be told as
    // no answer at all.
    if (reading.too_long) return {false, "the table's answer was too long to be one"};
    if (result == CURLE_OPERATION_TIMEDOUT)
        return {false, "no answer from the table within " + std::to_string(TableSender::kWholeMs / 1000) + " s"};
    if (result != CURLE_OK)
        return {false, "no answer from the table: " + Printable(error[0] != '\0' ? error : lib->easy_strerror(result))};
    // An HTTP error status still ends as CURLE_OK, so a refusal gets here with its body and
    // ReadTableAnswer can quote the reason. Redirects are not followed and arrive the same way.
    long status = 0;
    lib->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    return ReadTableAnswer(status, reading.body);
}

}  // namespace

std::optional<TableAnswer> TableSend::answer() const {
    const std::lock_guard lock(mutex_);
    // Hands out a copy made under the lock, so the reader shares nothing with the sending thread.
    return answer_;
}

void TableSend::set_answer(TableAnswer answer) {
    const std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
}

TableSender::TableSender(std::string address) : address_(std::move(address)) {}

TableSender::~TableSender() {
    const std::lock_guard lock(mutex_);
    // All are asked to stop before the first is joined, so that they wind down together and not
    // one after another.
    for (Running& r : sends_) r.thread.request_stop();
    sends_.clear();  // each joins, its send broken off at the next progress call
}

std::shared_ptr<const TableSend> TableSender::send(std::string recording, std::string name) {
    // Shared ownership lets the caller go on reading the answer after the sender has dropped its
    // entry or is gone.
    auto send = std::make_shared<TableSend>();
    const std::lock_guard lock(mutex_);
    // An answered send's thread has nothing left to do but end: joined at once.
    std::erase_if(sends_, [](const Running& r) { return r.send->answer().has_value(); });
    // The thread works on its own copies of the address, recording and name and touches no member
    // of the sender, so it needs no lock of the sender's.
    sends_.push_back({send, std::jthread([address = address_, recording = std::move(recording), name = std::move(name),
                                          send](const std::stop_token& stop) {
                          send->set_answer(Post(address, recording, name, stop));
                      })});
    return send;
}

std::size_t TableSender::threads() const {
    const std::lock_guard lock(mutex_);
    // Counts answered sends too, until the next send() clears them out.
    return sends_.size();
}

}  // namespace cubefall
