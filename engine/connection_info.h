// The values the HTTP and FTP connections report and take: the status codes
// of their OnStatus event with the fixed status texts, the progress record
// handed to OnWork, the proxy description the engine fills in, and the
// question a transfer asks of the engine's size filter.
//
// Plain value types: safe from any thread on distinct objects.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tessarine {

// The status codes of OnStatus (and of the engine's status events). The
// values are part of the event contract: never reorder.
enum TOvelConnectionStatus : uint8_t {
    ecsResolving = 0,
    ecsConnecting = 1,
    ecsConnected = 2,
    ecsDisconnecting = 3,
    ecsDisconnected = 4,
    ecsStatusText = 5,
    ecsTransferring = 6,
    ecsTransferComplete = 7,
    ecsAborting = 8,  // not produced
    ecsError = 9,
    ecsRetry = 10,
    ecsAnalizingDoc = 11,
    ecsAnalizingDocReady = 12,
    ecsAuthorizing = 13,
};

// Status texts the connections and the engine show as they are.
inline constexpr const char* kStatusConnected = "Connected.Waiting to reply ...";
inline constexpr const char* kStatusTransferringFrom = "Transferring from ";
inline constexpr const char* kStatusTransferComplete = "Done.";
inline constexpr const char* kStatusErrorPrefix = "Error : ";
inline constexpr const char* kStatusRetrying = "Retrying ..";
inline constexpr const char* kStatusAnalyzing = "Analyzing Document ..";
inline constexpr const char* kStatusAnalyzed = "Done";
inline constexpr const char* kStatusAuthorizing = "Authorizing...";

// The content type of the pages the program writes itself (the redirection
// page, the "Page Ignored" page).
inline constexpr const char* kOwnPageContentType = "text/html;charset=windows_1258";

// Direction of a progress notification.
enum TOvelWorkMode : uint8_t { wmRead, wmWrite };

// One progress notification: built from the total size, the milliseconds
// since the transfer started and the bytes received so far.
class TOvelConnectionInfo {
public:
    TOvelConnectionInfo(int64_t totalSize, int64_t elapsedMilliseconds, int64_t bytesReceived);

    int64_t BytesReceived() const { return BytesReceived_; }
    double ElapsedSeconds() const { return ElapsedSeconds_; }
    int64_t TotalSize() const { return TotalSize_; }
    // Bytes per second; 0 when no time has passed.
    double Speed() const { return Speed_; }
    // Seconds left at the current speed; 0 when unknown.
    double RemainingSeconds() const { return RemainingSeconds_; }

    std::string ReceivedText() const;   // FormatSize
    std::string TotalText() const;      // FormatSize
    std::string ElapsedText() const;    // FormatDuration
    std::string SpeedText() const;      // FormatSize + "/sec", "0 Bytes/sec" before any time passed
    std::string RemainingText() const;  // FormatDuration, "Unknown" when it cannot be told

private:
    int64_t BytesReceived_;
    double ElapsedSeconds_;
    int64_t TotalSize_;
    double Speed_;
    double RemainingSeconds_;
};

// SOCKS versions of the proxy settings (stored as their ordinal).
enum TSocksVersion : uint8_t { svNoSocks, svSocks4, svSocks4A, svSocks5 };

// The proxy a connection goes through, filled in by the engine from the
// options. With a SOCKS version the transfer goes through that SOCKS server;
// without one, a non-empty Host is an HTTP proxy; otherwise the connection
// goes direct (the environment's proxy variables are not consulted: the
// program's own proxy settings decide).
struct TOvelSocksInfo {
    TSocksVersion Version = svNoSocks;
    std::string Host;
    uint16_t Port = 0;
    std::string Username;
    std::string Password;
};

// The question a transfer asks of the engine's size filter through
// CheckSize, and the engine's answer.
//
// Asked once when the body begins: with the announced length (Announced
// true, Size = the length; the link's Size is set to it too), or, when the
// response announces none, with Announced false and Size 0, where the engine
// should accept and only give its upper bound. An unannounced body that then
// grows past MaxSize is asked about again with Size = the bytes received so
// far (Announced false); refused, the transfer stops there and the link is
// ignored like one whose announced length was refused.
struct TOvelSizeCheck {
    int64_t Size = 0;
    bool Announced = true;
    // The answers; Accept starts true.
    bool Accept = true;
    // The largest body the engine accepts, in bytes; none: no upper bound.
    std::optional<int64_t> MaxSize;
};

// The replacement stored instead of a body refused by the size check: the
// HTML that tells the size and links to the online copy. `url` is written
// as an attribute value (a "&" or a quote in it escaped).
std::string IgnoredPageText(int64_t size, const std::string& url);

// The failure of an attempt that ran past its overall deadline.
std::string RequestDeadlineText(int32_t seconds);

}  // namespace tessarine
