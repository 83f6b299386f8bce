// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/table_sender.h"

#include <curl/curl.h>

#include <mutex>
#include <stop_token>

#include "screen/platform/printable.h"

namespace cubefall {

namespace {

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    void operator()(char* text) const { curl_free(text); }
};

struct Reading {
    std::string body;
    bool too_long = false;
};

// The answer kept up to its bound; past it the send is broken off.
std::size_t Keep(char* data, std::size_t size, std::size_t count, void* user) {
    auto* reading = static_cast<Reading*>(user);
    const std::size_t bytes = size * count;
    if (reading->body.size() + bytes > TableSender::kAnswerMaxBytes) {
        reading->too_long = true;
        return 0;
    }
    reading->body.append(data, bytes);
    return bytes;
}

// A window that closes breaks off its sends.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::stop_token*>(user)->stop_requested() ? 1 : 0;
}

TableAnswer Post(const std::string& address, const std::string& recording, const std::string& name,
                 const std::stop_token& stop) {
    const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return {false, "the send could not be set up"};
    CURL* c = curl.get();
    const std::unique_ptr<char, CurlDeleter> escaped(curl_easy_escape(c, name.data(), static_cast<int>(name.size())));
    if (!escaped) return {false, "the send could not be set up"};
    const std::string url = SendAddress(address, escaped.get());
    curl_slist* list = curl_slist_append(nullptr, "Content-Type: text/plain");
    // The recording goes at once, without waiting for a 100 Continue.
    if (list != nullptr) list = curl_slist_append(list, "Expect:");
    const std::unique_ptr<curl_slist, CurlDeleter> headers(list);
    Reading reading;
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // a thread of the window's, where no alarm belongs
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, TableSender::kConnectMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, TableSender::kWholeMs);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, recording.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(recording.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_USERAGENT, "cubefall");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Keep);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reading);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &stop);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    const CURLcode result = curl_easy_perform(c);
    if (reading.too_long) return {false, "the table's answer was too long to be one"};
    if (result == CURLE_OPERATION_TIMEDOUT)
        return {false, "no answer from the table within " + std::to_string(TableSender::kWholeMs / 1000) + " s"};
    if (result != CURLE_OK)
        return {false, "no answer from the table: " + Printable(error[0] != '\0' ? error : curl_easy_strerror(result))};
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    return ReadTableAnswer(status, reading.body);
}

}  // namespace

std::optional<TableAnswer> TableSend::answer() const {
    const std::lock_guard lock(mutex_);
    return answer_;
}

void TableSend::set_answer(TableAnswer answer) {
    const std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
}

TableSender::TableSender(std::string address) : address_(std::move(address)) {
    // Before any send's thread: libcurl's set-up is not for two threads at once.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

TableSender::~TableSender() {
    const std::lock_guard lock(mutex_);
    for (std::jthread& t : sends_) t.request_stop();
    sends_.clear();  // each joins, its send broken off at the next progress call
}

std::shared_ptr<const TableSend> TableSender::send(std::string recording, std::string name) {
    auto send = std::make_shared<TableSend>();
    const std::lock_guard lock(mutex_);
    sends_.emplace_back([address = address_, recording = std::move(recording), name = std::move(name), send](
                            const std::stop_token& stop) { send->set_answer(Post(address, recording, name, stop)); });
    return send;
}

}  // namespace cubefall
