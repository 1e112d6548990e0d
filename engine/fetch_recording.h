// The capture of one HTTP request and its response for a web archive. It
// listens on the transfer handle's debug channel, which sees the bytes as
// they leave and as they arrive, before libcurl removes the chunked coding
// or inflates a compressed body, and hands the exchange to the recorder
// once the transfer has completed. Without a recorder it leaves the handle
// as it is and costs nothing.
//
// The tunnel a proxy opens (CONNECT and its answer) is not part of the
// exchange; when a handle sends several requests in one transfer, the last
// one and its response are kept.
//
// Ownership: refers to the recorder (which outlives the transfer) and the
// handle. Lives on the stack of the connection's worker thread around one
// perform.
#pragma once

#include <string>

#include <curl/curl.h>

#include "engine/download_bindings.h"

namespace tessarine {

class TFetchRecording {
public:
    TFetchRecording(IFetchRecorder* recorder, CURL* easy, const std::string& url);
    // Stops listening on the handle.
    ~TFetchRecording();
    TFetchRecording(const TFetchRecording&) = delete;
    TFetchRecording& operator=(const TFetchRecording&) = delete;

    // The transfer has ended with `result`: a completed exchange goes to the
    // recorder (its exceptions are dropped), anything else is forgotten.
    void Finish(CURLcode result);

private:
    static int DebugCallback(CURL* easy, curl_infotype type, char* data, size_t size, void* self);
    void Take(curl_infotype type, const char* data, size_t size);

    IFetchRecorder* Recorder_;
    CURL* Easy_;
    TFetchExchange Exchange_;
    bool InTunnel_ = false;  // between a CONNECT and the next request
};

}  // namespace tessarine
