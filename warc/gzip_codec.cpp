/*
 * Wraps zlib streams for compressing into separate gzip members and for inflating gzip, zlib or
 * raw deflate data held in memory. The writer feeds its input through Run, which drains deflate
 * into a fixed buffer and passes the bytes to the sink; Finish must follow the last Write, or the
 * member has no end. Inflating makes a fresh stream per call and grows the output in steps,
 * checking the size limit before each one.
 */
#include "warc/gzip_codec.h"

#include <algorithm>
#include <stdexcept>

namespace tessarine {
namespace {

// gzip wrapper (16) around the largest window (15).
constexpr int kGzipWindow = 15 + 16;
// With this window value zlib expects its own header and checksum; the negative one below means
// bare deflate data with neither.
constexpr int kZlibWindow = 15;
constexpr int kRawWindow = -15;
constexpr size_t kStep = 1 << 16;
// zlib counts in unsigned int: input goes in pieces no larger than this.
constexpr size_t kMaxPiece = 1u << 30;

bool StartsGzipMember(const z_stream& stream) {
    return stream.avail_in >= 2 && stream.next_in[0] == 0x1F && stream.next_in[1] == 0x8B;
}

class TInflater {
public:
    explicit TInflater(int windowBits) {
        if (inflateInit2(&Stream_, windowBits) != Z_OK) throw std::runtime_error("zlib cannot inflate");
    }
    ~TInflater() { inflateEnd(&Stream_); }
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;

    // Inflates `data` into `out`; `members` goes on with the next gzip member
    // after the end of one.
    void Run(std::string_view data, std::string& out, uint64_t maxOutput, bool members) {
        size_t fed = 0;
        for (;;) {
            if (Stream_.avail_in == 0 && fed < data.size()) {
                const size_t piece = std::min(kMaxPiece, data.size() - fed);
                Stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + fed));
                Stream_.avail_in = static_cast<uInt>(piece);
                fed += piece;
            }
            if (out.size() >= maxOutput) {
                throw std::runtime_error("the content inflates to more than " + std::to_string(maxOutput) + " bytes");
            }
            const size_t before = out.size();
            // The check above keeps `room` above zero and the minimum keeps `out` within the
            // limit: with maxOutput 100 the first step offers 100 bytes, and a stream that needs
            // more throws on the next round.
            const size_t room = static_cast<size_t>(std::min<uint64_t>(kStep, maxOutput - out.size()));
            out.resize(before + room);
            Stream_.next_out = reinterpret_cast<Bytef*>(out.data() + before);
            Stream_.avail_out = static_cast<uInt>(room);
            const int result = inflate(&Stream_, Z_NO_FLUSH);
            out.resize(before + room - Stream_.avail_out);
            const bool inputLeft = Stream_.avail_in > 0 || fed < data.size();
            if (result == Z_STREAM_END) {
                if (!members || !inputLeft) return;
                // An ended stream reports Z_STREAM_END again without using input, so the loop
                // comes back here with the new piece loaded.
                if (Stream_.avail_in == 0) continue;  // the next piece decides
                if (!StartsGzipMember(Stream_)) return;
                // Leaves next_in and avail_in alone, so the next member is read from where this
                // one ended.
                inflateReset(&Stream_);
                continue;
            }
            if (result == Z_BUF_ERROR && !inputLeft) throw std::runtime_error("the compressed content is cut short");
            if (result != Z_OK && result != Z_BUF_ERROR) {
                throw std::runtime_error(std::string("the compressed content is damaged (") +
                                         (Stream_.msg != nullptr ? Stream_.msg : "zlib error") + ")");
            }
        }
    }

private:
    z_stream Stream_{};
};

}  // namespace

TGzipMemberWriter::TGzipMemberWriter(TSink sink) : Sink_(std::move(sink)) {
    if (deflateInit2(&Stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("zlib cannot deflate");
    }
    Out_.resize(kStep);
}

TGzipMemberWriter::~TGzipMemberWriter() { deflateEnd(&Stream_); }

void TGzipMemberWriter::Write(std::string_view data) {
    while (!data.empty()) {
        const size_t piece = std::min(kMaxPiece, data.size());
        Run(data.substr(0, piece), Z_NO_FLUSH);
        data.remove_prefix(piece);
    }
}

void TGzipMemberWriter::Finish() {
    Run({}, Z_FINISH);
    // Keeps the allocated state and settings for the next member.
    deflateReset(&Stream_);
}

void TGzipMemberWriter::Run(std::string_view data, int flush) {
    Stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    Stream_.avail_in = static_cast<uInt>(data.size());
    for (;;) {
        Stream_.next_out = reinterpret_cast<Bytef*>(Out_.data());
        Stream_.avail_out = static_cast<uInt>(Out_.size());
        const int result = deflate(&Stream_, flush);
        if (result == Z_STREAM_ERROR) throw std::runtime_error("zlib cannot deflate");
        const size_t produced = Out_.size() - Stream_.avail_out;
        // The view points into Out_, which the next round overwrites, so the sink has to use or
        // copy the bytes before it returns.
        if (produced > 0) Sink_(std::string_view(Out_.data(), produced));
        // Without a flush, a full buffer may mean that more output is waiting, so the loop goes on
        // until deflate leaves room; with Z_FINISH only Z_STREAM_END shows that the trailer is
        // out.
        if (flush == Z_FINISH ? result == Z_STREAM_END : (Stream_.avail_in == 0 && Stream_.avail_out > 0)) return;
    }
}

void AppendGzipMember(std::string_view data, std::string& out) {
    TGzipMemberWriter writer([&out](std::string_view compressed) { out.append(compressed); });
    writer.Write(data);
    writer.Finish();
}

std::string InflateAll(std::string_view data, TInflateFormat format, uint64_t maxOutput) {
    std::string out;
    if (format == TInflateFormat::Gzip) {
        TInflater(kGzipWindow).Run(data, out, maxOutput, true);
        return out;
    }
    // A zlib stream starts with a header whose two bytes, read as one
    // number, are a multiple of 31 and name the deflate method.
    const bool zlib = data.size() >= 2 && (static_cast<unsigned char>(data[0]) & 0x0F) == 8 &&
                      (static_cast<unsigned char>(data[0]) * 256 + static_cast<unsigned char>(data[1])) % 31 == 0;
    // The bytes 0x78 0x9C pass the test: the low half of 0x78 is 8, and 120 * 256 + 156 = 30876 =
    // 31 * 996. Raw deflate data has no mark of its own, so it is what remains when the test
    // fails.
    TInflater(zlib ? kZlibWindow : kRawWindow).Run(data, out, maxOutput, false);
    return out;
}

}  // namespace tessarine
