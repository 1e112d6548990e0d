/*
 * Turns HTTP requests into replies from the bound project. A request passes from Answer, which
 * holds SourceMutex_ shared, through RequestedURL, which works out the project URL, to the check
 * on remote clients and then to Serve. Serve finds the matching downloaded entry and takes its
 * content from the cache, or reads, renders and stores it. The owner's side changes the project
 * under the exclusive lock and publishes the link translation as one atomic word, so running
 * requests see either the old rule or the new one whole.
 */
#include "server/local_server.h"

#include <mutex>

#include "engine/link.h"
#include "foundation/ascii_text.h"
#include "foundation/url_functions.h"
#include "project/project.h"
#include "server/server_pages.h"

namespace tessarine {
namespace {

constexpr std::string_view kLoopback = "127.0.0.1";

// Bit 0 is Enabled, bits 8 to 15 Followed and bits 16 to 23 UnFollowed, so the rule fits one
// atomic and can also stand as a number in the cache key. Enabled with Followed 1 and UnFollowed 2
// packs to 0x20101.
uint32_t Pack(const TLinkTranslationRule& rule) {
    return (rule.Enabled ? 1u : 0u) | static_cast<uint32_t>(rule.Followed) << 8 |
           static_cast<uint32_t>(rule.UnFollowed) << 16;
}

TLinkTranslationRule Unpack(uint32_t packed) {
    return {(packed & 1u) != 0, static_cast<TLinkTranslation>((packed >> 8) & 0xFF),
            static_cast<TLinkTranslation>((packed >> 16) & 0xFF)};
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameTextNoCase(text.substr(0, prefix.size()), prefix);
}

// The request target as the requested text: control characters become
// spaces, runs of spaces one space, and the ends are trimmed.
std::string CleanTarget(std::string_view target) {
    std::string out;
    out.reserve(target.size());
    for (char c : target) {
        const char t = IsBlankOrControl(c) ? ' ' : c;
        // A blank is skipped at the start and after another blank, so at most one is left at the
        // end for the last step to remove: two blanks, "a", tab, blank, "b", blank becomes "a b".
        if (t == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += t;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

bool AnswerableMethod(std::string_view method) { return method == "GET" || method == "HEAD" || method == "POST"; }

}  // namespace

TOvelServer::TOvelServer()
    : Translation_(Pack(TLinkTranslationRule{})),
      Http_(std::string(kOvelServerName), [this](const THttpRequest& request) { return Answer(request); }) {}

TOvelServer::~TOvelServer() { Http_.Stop(); }

void TOvelServer::SetProject(TOvelProject* project) {
    {
        std::unique_lock lock(SourceMutex_);
        Project_ = project;
        // Cache keys and stamps do not name the project, so an entry left from the old one could
        // match a lookup for the new one. Clearing under the exclusive lock means no request can
        // store an old entry afterwards.
        Cache_.Clear();
    }
    RefreshLinkTranslation();
}

void TOvelServer::SetActive(bool value) {
    if (value == Active()) return;
    if (!value) {
        Http_.Stop();
        return;
    }
    if (Project_ == nullptr) RaiseError(eseNoSource);
    RefreshLinkTranslation();
    // Cached pages were rendered with the earlier base URL, and its port may differ after this
    // start. The cache key holds the translation rule but not the base, so such entries would
    // still match.
    Cache_.Clear();
    switch (Http_.Start(FirstPort_, LastPort_)) {
        case THttpStartResult::Started:
            break;
        case THttpStartResult::NoAdapter:
            RaiseError(eseNoAdapter);
            break;
        case THttpStartResult::NoPortAvailable:
            RaiseError(eseNoPortAvailable);
            break;
    }
}

void TOvelServer::SetPortRange(uint16_t first, uint16_t last) {
    FirstPort_ = first;
    LastPort_ = last;
}

void TOvelServer::RefreshLinkTranslation() {
    // With no project the last rule stays in force.
    if (Project_ == nullptr) return;
    Translation_.store(Pack(Project_->Engine().ReadSettings(
        [](const TProjectSettings& settings) { return TLinkTranslationRule::Of(settings.LinksTranslation()); })));
}

TLinkTranslationRule TOvelServer::LinkTranslation() const { return Unpack(Translation_.load()); }

std::string TOvelServer::BaseURLOf() const { return Http_.BaseURL(); }

// `text` after an optional "http://" and the server's "127.0.0.1:PORT", or
// none when it does not begin with them (followed by "/" or nothing). On port
// 80 the port may be left out, as browsers write it.
std::optional<std::string_view> TOvelServer::AfterServer(std::string_view text) const {
    const uint16_t port = Http_.Port();
    if (port == 0) return std::nullopt;
    if (StartsWithNoCase(text, "http://")) text.remove_prefix(7);
    auto after = [&](std::string_view host) -> std::optional<std::string_view> {
        if (!StartsWithNoCase(text, host) || (text.size() > host.size() && text[host.size()] != '/')) {
            return std::nullopt;
        }
        return text.substr(host.size());
    };
    if (port == 80) {
        if (std::optional<std::string_view> rest = after(kLoopback)) return rest;
    }
    return after(std::string(kLoopback) + ":" + std::to_string(port));
}

bool TOvelServer::IsServerURL(std::string_view text) const { return AfterServer(text).has_value(); }

std::string TOvelServer::ProjectURLOf(std::string_view text) const {
    const std::optional<std::string_view> rest = AfterServer(text);
    if (!rest) return std::string(text);
    // The rest is empty or begins with "/". The empty case is kept apart because substr(1) on an
    // empty view throws.
    return std::string(rest->empty() ? *rest : rest->substr(1));
}

std::string TOvelServer::ServerURLOf(std::string_view url) const {
    std::string base = BaseURLOf();
    if (base.empty()) return base;
    return base.append(url);
}

std::string TOvelServer::RenderPage(std::string_view stored, std::string_view referringPage) const {
    // Rendering asks IsDownloaded for links, which reads Project_, so the lock is needed here too.
    // RenderLocked takes none itself, since requests reach it with the lock already held.
    std::shared_lock lock(SourceMutex_);
    return RenderLocked(stored, referringPage, BaseURLOf(), LinkTranslation());
}

std::string TOvelServer::RenderLocked(std::string_view stored, std::string_view page, const std::string& base,
                                      const TLinkTranslationRule& rule, TPlaceholderEscape escape) const {
    return RenderServedPage(ReadStoredPage(stored), page, base, rule,
                            [this](std::string_view url) { return IsDownloaded(url); }, escape);
}

void TOvelServer::RaiseError(TOvelServerError error) {
    if (OnError) OnError(*this, error);
}

// ------------------------------------------------------------ requests

THttpReply TOvelServer::Answer(const THttpRequest& request) {
    if (!AnswerableMethod(request.Method)) {
        THttpReply reply = THttpReply::Of(501, "text/plain", "Not implemented\r\n");
        reply.Headers.emplace_back("Allow", "GET, HEAD, POST");
        return reply;
    }
    // Held until the reply is complete and OnServed has returned, so the project cannot change
    // midway. Both request hooks run under it and must not call SetProject or RenderPage, which
    // lock the same mutex.
    std::shared_lock lock(SourceMutex_);
    const std::string base = BaseURLOf();
    TOvelServedRequest served;
    served.Method = request.Method;
    served.Target = request.Target;
    served.Requested = RequestedURL(request);
    served.ClientAddress = request.ClientAddress;

    THttpReply reply;
    // Tested before the project, so a refused client gets 403 even when nothing is bound. A
    // dropped connection returns early and is not reported to OnServed.
    if (RefusedAsRemote(served.Requested, request.ClientAddress)) {
        reply = THttpReply::Of(403, "text/html", std::string(AccessDeniedPage()));
    } else if (Project_ == nullptr) {
        reply.Drop = true;
        return reply;
    } else {
        reply = Serve(served.Requested, base, served.Downloaded);
    }
    if (OnServed) {
        served.Status = reply.Status;
        served.ContentType = reply.ContentType;
        served.Bytes = reply.Body ? reply.Body->size() : 0;
        OnServed(served);
    }
    return reply;
}

std::string TOvelServer::RequestedURL(const THttpRequest& request) const {
    const std::string target = CleanTarget(request.Target);
    // The usual form is "/" + a project URL; a target in absolute form
    // ("http://127.0.0.1:PORT/" + project URL, or any other address) names it
    // after the server part.
    std::string requested;
    if (!target.empty() && target.front() == '/') {
        requested = target.substr(1);
    } else {
        requested = ProjectURLOf(target);
    }
    const std::string refererHeader = request.Header("Referer");
    const std::optional<std::string_view> referer = AfterServer(refererHeader);
    // An empty rest means the referer is the bare server address without a "/", which names no
    // page to resolve against.
    if (!referer || referer->empty()) return requested;
    // A reference that is not a server URL was written for the original
    // site: resolve it against the page the referer names, as that site
    // would have.
    const std::string referringPage(referer->substr(1));
    const TOvelLinkKind kind = ClassifyLink(requested, referringPage);
    if (kind == lkAbsolute || kind == lkFTP) return requested;
    TOvelLink link(referringPage);
    // The leading "/" was cut from the requested text above. The target still has it, which keeps
    // the link root-relative; without it "/img/a.gif" would resolve from the referring page's
    // folder.
    link.SetRawLink(!target.empty() && target.front() == '/' ? target : requested);
    return link.URL();
}

bool TOvelServer::RefusedAsRemote(const std::string& requested, const std::string& clientAddress) {
    if (clientAddress == kLoopback) return false;
    bool applyLocalRule = true;
    if (OnRemoteConnection) OnRemoteConnection(*this, applyLocalRule, requested, clientAddress);
    // Refusal needs both flags: a hook that clears its flag lets this one request in, and with the
    // local-only option off a hook that leaves it true refuses nothing.
    return applyLocalRule && AllowLocalOnly_.load();
}

THttpReply TOvelServer::Serve(const std::string& requested, const std::string& base, bool& downloaded) {
    const std::string key = DownloadedKey(requested);
    std::optional<TServedContent> content;
    if (!key.empty()) content = ServedContent(key, base);
    downloaded = content.has_value();
    // Also reached when the entry is listed but its content cannot be read; the status is 200 in
    // both cases.
    if (!content) return THttpReply::Of(200, "text/html", OfflinePage(requested));
    THttpReply reply;
    reply.ContentType = std::move(content->ContentType);
    reply.Body = std::move(content->Bytes);
    return reply;
}

std::string TOvelServer::DownloadedKey(const std::string& url) const {
    // The text as written wins over its decoded form, so an entry whose URL itself contains "%20"
    // is still found. Without a "%" decoding would change nothing, and the second lookup is
    // skipped.
    if (IsDownloaded(url)) return url;
    if (url.find('%') == std::string::npos) return {};
    std::string decoded = DecodePercentEscapes(url);
    return IsDownloaded(decoded) ? decoded : std::string();
}

bool TOvelServer::IsDownloaded(std::string_view url) const {
    return Project_ != nullptr && Project_->Engine().Ready().FindLink(0, url) >= 0;
}

std::optional<TServedContent> TOvelServer::ServedContent(const std::string& key, const std::string& base) {
    // Read once, so that the cache key and the rendering use the same rule even if the owner
    // refreshes it meanwhile.
    const TLinkTranslationRule rule = LinkTranslation();
    // What is sent for a page depends on the translation it was rendered
    // with; the cache key says which (a line break is in no project URL).
    const std::string cacheKey = key + '\n' + std::to_string(Pack(rule));
    // Taken before the content is read. A write that lands in between leaves the entry under the
    // older stamp, and the next lookup drops it; a stamp taken afterwards could mark old content
    // as current.
    const std::optional<uint64_t> stamp = CacheStamp();
    if (stamp) {
        if (std::optional<TServedContent> cached = Cache_.Find(cacheKey, *stamp)) return cached;
    }
    TOvelDocument& document = Project_->Document();
    std::string bytes;
    if (document.LoadContent(key, bytes) != kDocOk) return std::nullopt;
    TServedContent content;
    document.ReadString(key, "ContentType", content.ContentType);
    if (KeptInStoredForm(content.ContentType)) {
        bytes = RenderLocked(bytes, key, base, rule, PlaceholderEscapeFor(content.ContentType));
    }
    content.Bytes = std::make_shared<const std::string>(std::move(bytes));
    // The stored copy shares its bytes with the one returned, and they are already rendered, so a
    // later hit skips both the document read and the rendering.
    if (stamp) Cache_.Store(cacheKey, *stamp, content);
    return content;
}

std::optional<uint64_t> TOvelServer::CacheStamp() {
    TOvelDocument& document = Project_->Document();
    const TDocStatus status = document.Status();
    const TOvelState state = Project_->Engine().State();
    // A save changes no content; a crawl or a load does, all the time.
    if ((state != edsReady && state != edsSaving) || (status != dsReady && status != dsSaving)) {
        // Without a stamp the caller neither looks up nor stores, so the entries would only hold
        // memory while the content is changing.
        Cache_.Clear();
        return std::nullopt;
    }
    // Every write to the document is a numbered job; once the jobs queued so
    // far have run, their count names the content that reads see.
    return document.Jobs().WaitForQueued();
}

}  // namespace tessarine
