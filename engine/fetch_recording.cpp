#include "engine/fetch_recording.h"

#include <string_view>

namespace tessarine {

TFetchRecording::TFetchRecording(IFetchRecorder* recorder, CURL* easy, const std::string& url)
    : Recorder_(recorder), Easy_(easy) {
    // The handle is set up anew for each request: the debug channel is set
    // either way, so a handle never keeps a listener that is gone.
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, recorder != nullptr ? &DebugCallback : nullptr);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, recorder != nullptr ? this : nullptr);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, recorder != nullptr ? 1L : 0L);
    if (recorder == nullptr) return;
    Exchange_.URL = url;
    Exchange_.Started = std::chrono::system_clock::now();
}

TFetchRecording::~TFetchRecording() {
    if (Recorder_ == nullptr) return;
    curl_easy_setopt(Easy_, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(Easy_, CURLOPT_DEBUGFUNCTION, nullptr);
    curl_easy_setopt(Easy_, CURLOPT_DEBUGDATA, nullptr);
}

int TFetchRecording::DebugCallback(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    try {
        static_cast<TFetchRecording*>(self)->Take(type, data, size);
    } catch (...) {
        // Out of memory for a copy: that exchange goes unrecorded, the fetch goes on.
        static_cast<TFetchRecording*>(self)->Recorder_ = nullptr;
    }
    return 0;
}

void TFetchRecording::Take(curl_infotype type, const char* data, size_t size) {
    if (Recorder_ == nullptr) return;
    const std::string_view bytes(data, size);
    switch (type) {
        case CURLINFO_HEADER_OUT:
            InTunnel_ = bytes.starts_with("CONNECT ");
            if (InTunnel_) return;
            Exchange_.Request.assign(bytes);
            Exchange_.Response.clear();
            break;
        case CURLINFO_DATA_OUT:
            if (!InTunnel_) Exchange_.Request.append(bytes);
            break;
        case CURLINFO_HEADER_IN:
        case CURLINFO_DATA_IN:
            if (!InTunnel_ && !Exchange_.Request.empty()) Exchange_.Response.append(bytes);
            break;
        default:
            break;
    }
}

void TFetchRecording::Finish(CURLcode result) {
    if (Recorder_ == nullptr || result != CURLE_OK || Exchange_.Response.empty()) return;
    char* ip = nullptr;
    if (curl_easy_getinfo(Easy_, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip != nullptr) Exchange_.IPAddress = ip;
    try {
        Recorder_->Record(std::move(Exchange_));
    } catch (...) {
        // The recorder's trouble is not the fetch's.
    }
    Recorder_ = nullptr;
}

}  // namespace tessarine
