/*
 * Appends fetched exchanges to a web archive from a thread of its own and writes the archive's
 * index on closing. Record puts exchanges in a bounded queue under Mutex_; WriterLoop takes the
 * whole queue at once and writes each exchange as a request and a response record, collecting
 * index lines on the way. The constructor first scans an existing archive, so that its records
 * stay in the index and a last record cut short is removed. The first error is kept, ends the
 * recording and shows in the result of Close.
 */
#include "warc/warc_recorder.h"

#include "warc/cdxj_index.h"
#include "warc/warc_record.h"

namespace tessarine {
namespace {

// Counts only the two messages, not the URL or other fields, so the byte bound on the queue is
// approximate.
size_t SizeOf(const TFetchExchange& exchange) { return exchange.Request.size() + exchange.Response.size(); }

}  // namespace

TWarcRecord WarcinfoRecord(const std::string& fileName, const std::string& software, const std::string& description) {
    TWarcRecord record;
    record.Headers.Set("WARC-Type", std::string(warc_type::kWarcinfo));
    record.Headers.Set("WARC-Filename", fileName);
    record.Headers.Set("Content-Type", "application/warc-fields");
    record.Block = "software: " + software + "\r\nformat: WARC File Format 1.1\r\n";
    if (!description.empty()) record.Block += "description: " + description + "\r\n";
    return record;
}

TWarcRecorder::TWarcRecorder(const std::filesystem::path& archive, const std::string& software,
                             const std::string& description)
    : FileName_(archive.filename().string()) {
    std::error_code error;
    // For a missing file file_size returns the largest value and sets error, so both tests are
    // needed, in this order. An empty file counts as new and gets its warcinfo record.
    const bool exists = std::filesystem::file_size(archive, error) > 0 && !error;
    TWarcScan scan;
    if (exists) {
        scan = ScanWarcFile(archive, FileName_);
        // Any fault but a cut-short end stops the constructor before a writer is opened, leaving
        // the archive as it was.
        if (!scan.Fault.empty() && !scan.CutShort) {
            throw std::runtime_error(archive.string() + " cannot be appended to: " + scan.Fault);
        }
    }
    Writer_ = std::make_unique<TWarcWriter>(archive);
    if (scan.CutShort) {
        // Cuts back to the end of the last whole record, so the next one starts there and not
        // behind half a record that readers could not get past.
        Writer_->Truncate(scan.GoodEnd);
        Notice_ = archive.string() + ": its last record was cut short (" + scan.Fault +
                  "); it has been cut off and the recording goes on after the record before it";
    }
    // Lines of the records already present go in first, because Close writes the index from this
    // list alone.
    IndexLines_ = std::move(scan.Lines);
    if (!exists) {
        TWarcRecord info = WarcinfoRecord(FileName_, software, description);
        Writer_->Write(info);
        Writer_->Flush();
    }
    // Started last: the loop uses Writer_ and IndexLines_ without a lock, and an exception thrown
    // above must not meet a running thread.
    Thread_ = std::thread([this] { WriterLoop(); });
}

TWarcRecorder::~TWarcRecorder() {
    try {
        Close();
    } catch (...) {
        // Destruction goes on; Close keeps its own errors.
    }
}

// Blocks the caller while the queue is full, which slows fetching down to the pace of writing.
// After Close has begun or an error has been set, the exchange is dropped without notice to the
// caller.
void TWarcRecorder::Record(TFetchExchange exchange) {
    std::unique_lock lock(Mutex_);
    // Room for it, unless the queue is empty (one large exchange always goes).
    Changed_.wait(lock, [&] {
        return Closing_ || !Error_.empty() || Queue_.empty() ||
               (Queue_.size() < kMaxQueuedExchanges && QueuedBytes_ + SizeOf(exchange) <= kMaxQueuedBytes);
    });
    if (Closing_ || !Error_.empty()) return;
    QueuedBytes_ += SizeOf(exchange);
    Queue_.push_back(std::move(exchange));
    // Waiting callers and the writer share one condition variable; waking a single thread could
    // pick another caller and leave the writer asleep.
    Changed_.notify_all();
}

void TWarcRecorder::WriterLoop() {
    for (;;) {
        std::deque<TFetchExchange> batch;
        {
            std::unique_lock lock(Mutex_);
            Changed_.wait(lock, [&] { return Closing_ || !Queue_.empty(); });
            // Closing alone does not end the loop: a queue that still holds exchanges is written
            // first.
            if (Queue_.empty()) return;  // closing, and everything written
            // Swapping keeps the locked section short, and callers can queue again while the batch
            // is written. Up to a batch and a full queue may thus be in memory together.
            batch.swap(Queue_);
            QueuedBytes_ = 0;
        }
        Changed_.notify_all();
        size_t written = 0;
        try {
            for (TFetchExchange& exchange : batch) {
                WriteExchange(exchange);
                // Counts an exchange only when both its records are written: if the third of a
                // batch throws, 2 are added and the rest of the batch is dropped.
                ++written;
            }
            Writer_->Flush();
        } catch (const std::exception& e) {
            // SetError locks Mutex_ itself, so it has to run before the lock below is taken.
            SetError(e.what());
        }
        std::lock_guard lock(Mutex_);
        Recorded_ += written;
        if (!Error_.empty()) {
            Queue_.clear();
            QueuedBytes_ = 0;
            // Callers waiting for room must wake to see the error and return. The loop itself then
            // waits for Close, as Record lets nothing more in.
            Changed_.notify_all();
            if (Closing_) return;
        }
    }
}

void TWarcRecorder::WriteExchange(TFetchExchange& exchange) {
    // Both identifiers are made up front because each record names the other in
    // WARC-Concurrent-To.
    const std::string requestId = NewWarcRecordId();
    const std::string responseId = NewWarcRecordId();
    const std::string date = WarcDate(exchange.Started);
    const auto common = [&](TWarcRecord& record, std::string_view type, const std::string& id,
                            const std::string& concurrent, std::string_view contentType) {
        record.Headers.Set("WARC-Type", std::string(type));
        record.Headers.Set("WARC-Record-ID", id);
        record.Headers.Set("WARC-Date", date);
        record.Headers.Set("WARC-Target-URI", exchange.URL);
        if (!exchange.IPAddress.empty()) record.Headers.Set("WARC-IP-Address", exchange.IPAddress);
        record.Headers.Set("WARC-Concurrent-To", concurrent);
        record.Headers.Set("Content-Type", std::string(contentType));
    };
    TWarcRecord request;
    common(request, warc_type::kRequest, requestId, responseId, kHttpRequestBlockType);
    // Moves the message out to avoid a copy; the URL and address stay in place, since the response
    // record still needs them.
    request.Block = std::move(exchange.Request);
    WriteRecord(request);
    TWarcRecord response;
    common(response, warc_type::kResponse, responseId, requestId, kHttpResponseBlockType);
    response.Block = std::move(exchange.Response);
    WriteRecord(response);
}

// Runs on the writer thread. The index line needs the placement, so it can be made only after the
// write; a record for which CdxjLine gives none is left out of the index.
void TWarcRecorder::WriteRecord(TWarcRecord& record) {
    const TWarcPlacement placement = Writer_->Write(record);
    if (std::optional<std::string> line = CdxjLine(record, placement, FileName_))
        IndexLines_.push_back(std::move(*line));
}

void TWarcRecorder::SetError(const std::string& error) {
    std::lock_guard lock(Mutex_);
    // Keeps the first error, so a later failure, such as one in writing the index, does not hide
    // the cause.
    if (Error_.empty()) Error_ = error;
}

bool TWarcRecorder::Close() {
    // A repeated call, such as the destructor's after an explicit Close, only reports the result;
    // the index lines have already been handed over.
    if (Closed_) return LastError().empty();
    Closed_ = true;
    {
        std::lock_guard lock(Mutex_);
        // Set under the mutex so that the writer cannot miss it between testing its condition and
        // going to sleep.
        Closing_ = true;
    }
    Changed_.notify_all();
    // Waits until the queue is written or given up; only then may IndexLines_ be touched from this
    // thread.
    if (Thread_.joinable()) Thread_.join();
    try {
        // Done after a recording error too, so the records written before it can still be found
        // through the index.
        WriteCdxjIndex(std::move(IndexLines_), CdxjPathFor(Writer_->Path()));
    } catch (const std::exception& e) {
        SetError(e.what());
    }
    return LastError().empty();
}

std::string TWarcRecorder::LastError() const {
    std::lock_guard lock(Mutex_);
    return Error_;
}

// Counts exchanges, not records, and rises once per batch, so it can lag behind what is already
// written.
size_t TWarcRecorder::Recorded() const {
    std::lock_guard lock(Mutex_);
    return Recorded_;
}

}  // namespace tessarine
