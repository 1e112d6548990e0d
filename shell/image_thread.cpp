/*
 * Turns the downloaded links of one folder into thumbnail rows on a worker and posts them to the
 * main loop in link order. Start ends any earlier run and gives the new worker its own copy of the
 * job. Run walks the links until it is done or terminated, calls LoadThumbnail for the current one
 * and posts progress and rows through the run's TSearchThread. LoadThumbnail puts the cheap checks
 * first: folder, cache and resource type come before loading and decoding the content.
 */
#include "shell/image_thread.h"

#include <QByteArray>

#include <cmath>

#include "foundation/ascii_text.h"
#include "foundation/image_kind.h"
#include "foundation/picture_values.h"
#include "foundation/url_functions.h"
#include "shell/thumbnail_drawing.h"
#include "viewer/picture_decoder.h"

namespace tessarine {

// The prefix test alone would also take pictures of subfolders, so the directories are compared
// too. For the folder p/, p/x.png passes, while p/q/x.png has the right prefix but lies in another
// directory.
bool LinkInFolder(const std::string& url, const std::string& folder) {
    return url.size() >= folder.size() && SameTextNoCase(std::string_view(url).substr(0, folder.size()), folder) &&
           SameTextNoCase(DirectoryOf(url), DirectoryOf(folder));
}

std::optional<TOvelThumbImage> LoadThumbnail(IOvelDocument& document, TThumbnailCache& cache, const std::string& url,
                                             const TThumbnailJob& job) {
    if (!LinkInFolder(url, job.Folder)) return std::nullopt;
    // The lookup is by link alone, so rows drawn with other thumbnail settings must leave the
    // cache before a run with new ones.
    std::optional<TOvelThumbImage> row = cache.Find(url);
    if (!row) {
        std::string contentType;
        document.ReadString(url, "ContentType", contentType);
        if (!IsPictureResource(contentType, url)) return std::nullopt;
        std::string bytes;
        if (document.LoadContent(url, bytes) != kDocOk) return std::nullopt;
        TOvelThumbImage made;
        made.Link = url;
        made.FormatName = PictureFormatName(contentType, url);
        made.Type = ImageKindOf(made.FormatName);
        made.FileName = FileNameOf(url);
        made.StoredSize = document.ReadInteger(url, "SIZE");
        // Without a positive recorded size the length of the loaded content is used, so the size
        // filter and the list still have a value.
        if (made.StoredSize <= 0) made.StoredSize = static_cast<int64_t>(bytes.size());
        made.LastModified = document.ReadFloat(url, "LASTMODIFIED");
        TPictureHeader header;
        const QSize box(job.Thumbnails.Width, job.Thumbnails.Height);
        const QImage picture = DecodeScaledPicture(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                                   QString::fromStdString(made.FormatName), box, header);
        if (picture.isNull()) return std::nullopt;
        // The dimensions come from the header because the decoded picture may already be scaled
        // down to the box; caption and filter need the real ones.
        made.Width = header.Size.width();
        made.Height = header.Size.height();
        std::string typeName(ImageTypeName(made.Type));
        if (typeName.empty()) typeName = AsciiUpperCase(made.FormatName);
        made.Caption = std::to_string(made.Width) + " X " + std::to_string(made.Height) + " " + made.FormatName + " (" +
                       typeName + ")";
        // The picture comes decoded no larger than the thumbnail, which fits
        // it inside its border as the settings say.
        made.Thumbnail = DrawThumbnail(picture, QString::fromStdString(made.FormatName), job.Thumbnails, job.Background);
        // Stored before the filter is applied, so a picture rejected now needs no decoding under
        // another filter.
        cache.Put(made);
        row = std::move(made);
    }
    if (job.Filter) {
        const TPictureFacts facts{row->StoredSize, row->Width, row->Height, row->LastModified, row->Type};
        if (!job.Filter->Accepts(facts)) return std::nullopt;
    }
    return row;
}

TOvelImageThread::TOvelImageThread(IMainLoop& loop, IOvelDocument& document, TThumbnailCache& cache)
    : Loop_(loop), Document_(document), Cache_(cache) {}

TOvelImageThread::~TOvelImageThread() { Stop(); }

void TOvelImageThread::Stop() {
    // Freeing the run's thread terminates it, waits for it and drops the
    // rows it queued that have not been delivered.
    Thread_.reset();
}

void TOvelImageThread::Start(TThumbnailJob job) {
    Stop();
    Thread_ = std::make_unique<TSearchThread>(Loop_);
    // The worker uses this reference for its whole run; it stays valid because Stop waits for the
    // worker before the object is gone.
    TSearchThread& thread = *Thread_;
    thread.Start([this, &thread, job = std::move(job)]() { Run(thread, job); },
                 [this]() {
                     if (OnEnd) OnEnd();
                 });
}

void TOvelImageThread::Run(TSearchThread& thread, const TThumbnailJob& job) {
    // Starting at -1 makes the first link post 0. The percentage counts the links before the
    // current one, so three links give 0, 33 and 67, and OnEnd rather than 100 marks the end.
    int reported = -1;
    const size_t count = job.Links.size();
    for (size_t i = 0; i < count && !thread.Terminated(); ++i) {
        const int percent = static_cast<int>(std::lround(static_cast<double>(i) / static_cast<double>(count) * 100.0));
        if (percent != reported) {
            reported = percent;
            thread.Post([this, percent]() {
                if (OnProgress) OnProgress(percent);
            });
        }
        std::optional<TOvelThumbImage> row;
        try {
            row = LoadThumbnail(Document_, Cache_, job.Links[i], job);
        } catch (...) {
            // A picture that cannot be read is left out.
        }
        if (row) {
            thread.Post([this, made = std::move(*row)]() mutable {
                if (OnImage) OnImage(std::move(made));
            });
        }
    }
}

}  // namespace tessarine
