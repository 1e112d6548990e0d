/*
 * Turns an HTML page or a style sheet into its stored form, in which link texts are replaced by
 * placeholders that carry positions in Links_. Run walks the tokens, ProcessTag collects the
 * changed attribute values of one tag in Edits_, and Register turns each raw link into a position,
 * reusing that of a link already known. The scratch strings, the edit values and the current link
 * base are members shared by these steps, and Analyze holds a program-wide lock around them.
 * ComposeOutput runs last, because the list of links it puts in front must be complete.
 */
#include "engine/page_analyzer.h"

#include <algorithm>
#include <array>

#include "engine/html_references.h"
#include "engine/link_values.h"
#include "engine/stored_page.h"
#include "engine/style_links.h"
#include "foundation/ascii_text.h"

namespace tessarine {
namespace {

// One analysis at a time in the whole program.
std::mutex& AnalysisLock() {
    // Created on first use, and C++ initializes a local static once even when several threads
    // arrive together.
    static std::mutex lock;
    return lock;
}

// The link attributes of a tag, in the order they are processed.
struct TTagLinks {
    // Given to the links registered from these attributes and, through ScriptKind_, to those found
    // in the tag's event scripts.
    TOvelPublishedTagsKind Kind;
    // Places a tag does not need stay empty, and ProcessTag skips them.
    std::array<std::string_view, 3> Attributes;
};

// Returns a constant table entry that callers may keep, or nullptr for a tag that has none.
// Elements known only by name, such as "source" and "video", are handled in ProcessOtherLinks
// instead.
const TTagLinks* LinksOf(THtmlTag tag) {
    static constexpr TTagLinks kA{eptAnchor, {"href"}};
    static constexpr TTagLinks kApplet{eptApplet, {"src", "code", "codebase"}};
    static constexpr TTagLinks kArea{eptArea, {"href"}};
    static constexpr TTagLinks kBase{eptBase, {"href"}};
    static constexpr TTagLinks kBgSound{eptBgSound, {"src"}};
    static constexpr TTagLinks kBody{eptBody, {"background"}};
    static constexpr TTagLinks kEmbed{eptEmbed, {"src"}};
    static constexpr TTagLinks kForm{eptUnknown, {"action"}};
    static constexpr TTagLinks kFrame{eptFrame, {"src"}};
    static constexpr TTagLinks kIFrame{eptIFrame, {"src"}};
    static constexpr TTagLinks kImg{eptImage, {"src"}};
    static constexpr TTagLinks kInput{eptInput, {"img", "src"}};
    static constexpr TTagLinks kLink{eptLink, {"href"}};
    static constexpr TTagLinks kMeta{eptUnknown, {"url"}};
    static constexpr TTagLinks kObject{eptObject, {"codebase", "data"}};
    // The value is taken for a link only after ParamCarriesLink has looked at the tag's name
    // attribute.
    static constexpr TTagLinks kParam{eptEmbed, {"value"}};
    static constexpr TTagLinks kScript{eptScript, {"src"}};
    static constexpr TTagLinks kTable{eptTable, {"background"}};
    static constexpr TTagLinks kTd{eptTD, {"background"}};
    static constexpr TTagLinks kTh{eptTH, {"background"}};
    // A table row has no link attribute of its own; the entry is there so that links in its event
    // scripts get this kind.
    static constexpr TTagLinks kTr{eptTR, {}};
    switch (tag) {
        case THtmlTag::A: return &kA;
        case THtmlTag::Applet: return &kApplet;
        case THtmlTag::Area: return &kArea;
        case THtmlTag::Base: return &kBase;
        case THtmlTag::BgSound: return &kBgSound;
        case THtmlTag::Body: return &kBody;
        case THtmlTag::Embed: return &kEmbed;
        case THtmlTag::Form: return &kForm;
        case THtmlTag::Frame: return &kFrame;
        case THtmlTag::IFrame: return &kIFrame;
        case THtmlTag::Img: return &kImg;
        case THtmlTag::Input: return &kInput;
        case THtmlTag::Link: return &kLink;
        case THtmlTag::Meta: return &kMeta;
        case THtmlTag::Object: return &kObject;
        case THtmlTag::Param: return &kParam;
        case THtmlTag::Script: return &kScript;
        case THtmlTag::Table: return &kTable;
        case THtmlTag::Td: return &kTd;
        case THtmlTag::Th: return &kTh;
        case THtmlTag::Tr: return &kTr;
        default: return nullptr;
    }
}

// The event attributes that are scanned, in the order they are processed
// (onblur and onchange are not among them).
constexpr std::string_view kEvents[] = {
    "onclick",     "ondblclick",  "onfocus",   "onkeydown", "onkeypress", "onkeyup",  "onload",   "onmousedown",
    "onmousemove", "onmouseout",  "onmouseover", "onmouseup", "onreset",  "onselect", "onsubmit", "onunload",
};
constexpr size_t kEventCount = std::size(kEvents);
// Values one tag can need at most: three link attributes, the other link
// attributes of ProcessOtherLinks (srcset, imagesrcset, style, and the href
// pair or poster of the elements known by name), and every event.
constexpr size_t kMaxEdits = 3 + 5 + kEventCount;
// Slots of the cache of raw links met in the current analysis: enough for
// the navigation a page repeats, small enough to stay in the processor's cache.
constexpr size_t kKnownLinks = 1024;
// Raw links longer than this are not kept there: repeats of them are rare,
// and each would hold a copy.
constexpr size_t kMaxKnownLength = 1024;
// Tokens between two looks at StopRequested.
constexpr size_t kStopPollTokens = 512;

// The number of the event attribute `name` in kEvents; -1 for any other.
int EventNumber(std::string_view name) {
    // The shortest event name, "onload", has six characters, and setting bit 0x20 folds a letter
    // to lower case. Most ordinary attributes can thus be turned away without comparing them with
    // the whole table.
    if (name.size() < 6 || (name[0] | 0x20) != 'o' || (name[1] | 0x20) != 'n') return -1;
    for (size_t i = 0; i < kEventCount; ++i) {
        if (HtmlNameIs(name, kEvents[i])) return static_cast<int>(i);
    }
    return -1;
}

// Whether a PARAM tag names a movie or source in its value.
bool ParamCarriesLink(const THtmlToken& tag, std::string& decodeScratch, std::string& cleanScratch) {
    const THtmlAttribute* name = tag.Find("name");
    if (name == nullptr) return false;
    // The scratch strings are free again on return, because only a yes or no leaves this function;
    // ProcessLinkAttribute then uses the same two for the value.
    const std::string_view value = CleanAttributeValue(DecodeHtmlAttribute(name->Value, decodeScratch), cleanScratch);
    return SameTextNoCase(value, "MOVIE") || SameTextNoCase(value, "SRC");
}

// A link whose scheme the crawler cannot fetch (data:, tel:, about:, blob:,
// a drive letter ...) names no resource on a server; resolved as a relative
// path it would invent an address under the page's folder.
bool HasUnfetchableScheme(std::string_view raw) {
    const size_t colon = raw.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view scheme = raw.substr(0, colon);
    if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
    for (char c : scheme) {
        // A colon after a character that no scheme may contain belongs to the path or query:
        // "a/b.htm?t=1:2" stays a relative link because of its "/".
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    static constexpr std::string_view kFetched[] = {"HTTP", "HTTPS", "FTP", "MAILTO", "JAVASCRIPT", "FILE"};
    return std::none_of(std::begin(kFetched), std::end(kFetched),
                        [&](std::string_view known) { return SameTextNoCase(scheme, known); });
}

// The scheme of `base` with its colon ("https:"), for links written "//host/path".
std::string_view SchemeOf(std::string_view base) {
    const size_t slashes = base.find("//");
    return slashes == std::string_view::npos ? std::string_view("http:") : base.substr(0, slashes);
}

bool IsSrcsetBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The candidate URLs of a srcset value, as [begin, end) offsets: each is a
// run of non-blanks after blanks and commas, without the commas that end it;
// its descriptors run to the next comma outside parentheses.
std::vector<std::pair<size_t, size_t>> SrcsetURLs(std::string_view value) {
    // For "a.jpg 1x, b.jpg 2x" the result is [0, 5) and [10, 15). A comma inside a run stays part
    // of the URL, so "a,b.jpg" is a single one.
    std::vector<std::pair<size_t, size_t>> urls;
    size_t at = 0;
    while (at < value.size()) {
        while (at < value.size() && (IsSrcsetBlank(value[at]) || value[at] == ',')) ++at;
        const size_t begin = at;
        while (at < value.size() && !IsSrcsetBlank(value[at])) ++at;
        size_t end = at;
        const bool endedByComma = end > begin && value[end - 1] == ',';
        while (end > begin && value[end - 1] == ',') --end;
        if (end > begin) urls.emplace_back(begin, end);
        // The comma already closed this candidate, so it has no descriptors. Scanning for them
        // would swallow the next URL.
        if (endedByComma) continue;
        // Stops on the comma itself, which the outer loop then skips. A closing parenthesis
        // without an opening one is ignored, so the depth cannot fall below zero.
        for (int depth = 0; at < value.size(); ++at) {
            if (value[at] == '(') ++depth;
            if (value[at] == ')' && depth > 0) --depth;
            if (value[at] == ',' && depth == 0) break;
        }
    }
    return urls;
}

// Whether a URL of a <style> element can stand as a placeholder: the page
// is rendered with its placeholders escaped for attribute values, which a
// style element does not decode.
bool FitsStyleElement(std::string_view url) { return url.find_first_of("&\"'") == std::string_view::npos; }

}  // namespace

// Values_ gets its full size once, because the entries of Edits_ point into it and growing it
// would leave them dangling. A new source of edits must therefore be counted in kMaxEdits.
TOvelHTMLElements::TOvelHTMLElements() : Values_(kMaxEdits) { Edits_.reserve(kMaxEdits); }

TOvelHTMLElements::~TOvelHTMLElements() = default;

void TOvelHTMLElements::SetLevel(int32_t level) { Links_.SetLevel(level); }

void TOvelHTMLElements::SetPage(std::string url) { Page_ = std::move(url); }

// The reference leads to Output_, which the next call on this object overwrites. The text is empty
// when the analysis was stopped, and an exception is passed on after the partial text has been
// dropped.
const std::string& TOvelHTMLElements::Analyze(std::string_view input) {
    std::lock_guard lock(AnalysisLock());
    try {
        Run(input);
    } catch (...) {
        // Writer_ points to a local variable of Run, which no longer exists once the exception
        // arrives here.
        Writer_ = nullptr;
        Output_.clear();
        throw;
    }
    return Output_;
}

void TOvelHTMLElements::Run(std::string_view input) {
    Output_.clear();
    // Leaves room for placeholders and the list of links so that the text seldom has to move: an
    // input of 64000 bytes reserves 72096.
    Output_.reserve(input.size() + input.size() / 16 + 4096);
    if (StyleSheet_) {
        RunStyleSheet(input);
        return;
    }
    ResetLinkBase();
    StyleElementOpen_ = false;
    TStoredTextWriter out(Output_);
    THtmlWriter writer(input, out);
    Writer_ = &writer;
    THtmlTokenizer tokenizer(input);
    for (size_t tokens = 1; tokenizer.Next(); ++tokens) {
        if (tokens % kStopPollTokens == 0 && StopRequested()) {
            // A half-written page is of no use, so a stop leaves the output empty. The pointer is
            // cleared because the writer ends with this function.
            Writer_ = nullptr;
            Output_.clear();
            return;
        }
        const THtmlToken& token = tokenizer.Token();
        if (token.Kind == THtmlTokenKind::StartTag) {
            ProcessTag(token);
            // Raw text counts as a style sheet only when it directly follows the start tag of a
            // style element; the line after the next check clears the flag for every other token.
            StyleElementOpen_ = token.Tag == THtmlTag::Style;
            continue;
        }
        if (token.Kind == THtmlTokenKind::RawText && StyleElementOpen_) ProcessStyleElement(token);
        StyleElementOpen_ = false;
    }
    // The page text has to be complete in Output_ before ComposeOutput inserts the list in front
    // of it.
    writer.Finish();
    Writer_ = nullptr;
    ComposeOutput();
}

void TOvelHTMLElements::ProcessTag(const THtmlToken& tag) {
    // Both are reset together: the edits of the previous tag point to values that are about to be
    // used again.
    Edits_.clear();
    ValuesUsed_ = 0;
    const TTagLinks* links = LinksOf(tag.Tag);
    ScriptKind_ = links != nullptr ? links->Kind : eptUnknown;
    if (links != nullptr && !tag.Attributes.empty()) {
        if (tag.Tag != THtmlTag::Param || ParamCarriesLink(tag, DecodeScratch_, CleanScratch_)) {
            for (std::string_view name : links->Attributes) {
                if (!name.empty()) ProcessLinkAttribute(tag, name, links->Kind);
            }
        }
    }
    // The tag's own href was registered above, while the earlier base still applied. The change
    // counts from here on, and once a usable base has been taken, later ones are ignored.
    if (tag.Tag == THtmlTag::Base && !BaseSeen_) TakeBase(tag);
    if (!tag.Attributes.empty()) ProcessOtherLinks(tag);
    ProcessEventAttributes(tag);
    if (Edits_.empty()) return;
    // Edits arise by group (link attributes, other links, events) and not as written in the tag,
    // so they are put into attribute order before WriteTag gets them.
    std::sort(Edits_.begin(), Edits_.end(),
              [](const THtmlAttributeEdit& a, const THtmlAttributeEdit& b) { return a.Attribute < b.Attribute; });
    Writer_->WriteTag(tag, Edits_);
}

// Hands out the next free value without using it up. When the caller finds nothing to change it
// just drops the value, and the next call clears and returns the same one; CommitValue is what
// keeps it. A caller must therefore commit before it asks for another.
THtmlAttributeValue& TOvelHTMLElements::NextValue() {
    THtmlAttributeValue& value = Values_[ValuesUsed_];
    value.Clear();
    return value;
}

void TOvelHTMLElements::CommitValue(const THtmlToken& tag, const THtmlAttribute& attribute) {
    // The index comes from the distance between pointers, so `attribute` must be an element of
    // tag.Attributes itself and not a copy.
    Edits_.push_back({static_cast<size_t>(&attribute - tag.Attributes.data()), &Values_[ValuesUsed_++]});
}

void TOvelHTMLElements::ProcessLinkAttribute(const THtmlToken& tag, std::string_view name,
                                             TOvelPublishedTagsKind kind) {
    const THtmlAttribute* attribute = tag.Find(name);
    if (attribute == nullptr || attribute->Value.empty()) return;
    const std::string_view decoded = DecodeHtmlAttribute(attribute->Value, DecodeScratch_);
    const std::string_view value = CleanAttributeValue(decoded, CleanScratch_);
    if (value.empty() || StartsWithNoCase(value, "FILE://")) return;
    if (StartsWithNoCase(value, "JAVASCRIPT:")) {
        // The script is scanned in its decoded form, not the cleaned one, and the filled value is
        // kept only when a link in it was replaced.
        const bool changed = ScanScript(
            decoded, TScriptSource::JavaScriptURL, [&](std::string_view raw) { return Register(raw, kind); },
            NextValue());
        if (changed) CommitValue(tag, *attribute);
        return;
    }
    // The fragment is not part of the registered link: "p.htm#top" registers "p.htm" and becomes
    // the placeholder followed by "#top". A bare "#top" leaves an empty text, which Register
    // refuses, so the attribute stays as written.
    const size_t hash = value.find('#');
    const size_t position = Register(value.substr(0, hash), kind);
    if (position == std::string::npos) return;
    THtmlAttributeValue& edited = NextValue();
    edited.AppendPlaceholder(position);
    if (hash != std::string_view::npos) edited.AppendText(value.substr(hash));
    CommitValue(tag, *attribute);
}

void TOvelHTMLElements::ProcessOtherLinks(const THtmlToken& tag) {
    if (tag.Tag == THtmlTag::Img) ProcessSrcset(tag, "srcset");
    if (tag.Tag == THtmlTag::Link) ProcessSrcset(tag, "imagesrcset");
    // These elements have no THtmlTag value of their own and are recognized by their name.
    if (tag.Tag == THtmlTag::Unknown) {
        if (HtmlNameIs(tag.Name, "source")) {
            ProcessLinkAttribute(tag, "src", eptEmbed);
            ProcessSrcset(tag, "srcset");
        } else if (HtmlNameIs(tag.Name, "video")) {
            ProcessLinkAttribute(tag, "poster", eptImage);
        } else if (HtmlNameIs(tag.Name, "image")) {
            // A picture of an SVG drawing inside the page.
            ProcessLinkAttribute(tag, "href", eptImage);
            ProcessLinkAttribute(tag, "xlink:href", eptImage);
        }
    }
    ProcessStyleAttribute(tag);
}

void TOvelHTMLElements::ProcessSrcset(const THtmlToken& tag, std::string_view name) {
    const THtmlAttribute* attribute = tag.Find(name);
    if (attribute == nullptr || attribute->Value.empty()) return;
    const std::string_view value = DecodeHtmlAttribute(attribute->Value, DecodeScratch_);
    // The value may be filled across the whole loop, because Register neither takes another value
    // nor touches DecodeScratch_, into which `value` may point.
    THtmlAttributeValue& edited = NextValue();
    size_t written = 0;
    bool changed = false;
    for (const auto& [begin, end] : SrcsetURLs(value)) {
        const std::string_view url = value.substr(begin, end - begin);
        const size_t hash = url.find('#');
        const size_t position = Register(url.substr(0, hash), eptImage);
        // `written` stays where it was, so the text of a skipped URL goes out with the next
        // stretch copied. In "a.jpg 1x, data:x 2x" only a.jpg is replaced, and the rest follows
        // unchanged from offset 5.
        if (position == std::string::npos) continue;
        edited.AppendText(value.substr(written, begin - written));
        edited.AppendPlaceholder(position);
        if (hash != std::string_view::npos) edited.AppendText(url.substr(hash));
        written = end;
        changed = true;
    }
    if (!changed) return;
    edited.AppendText(value.substr(written));
    CommitValue(tag, *attribute);
}

// Rewrites the links of `css` and hands the result over piece by piece: `text` gets the unchanged
// stretches, `placeholder` the positions, in the order of the source. The remaining text is passed
// on even when nothing changed, so a caller that writes directly still gets the whole sheet, while
// one that fills an edit looks at the result to decide whether to keep it.
template <class Text, class Placeholder, class Fits>
bool TOvelHTMLElements::RewriteStyleText(std::string_view css, Text text, Placeholder placeholder, Fits fits) {
    size_t written = 0;
    bool changed = false;
    for (const TStyleLink& link : FindStyleLinks(css)) {
        const std::string_view url = css.substr(link.Begin, link.End - link.Begin);
        // Tested before Register, so a URL that has to stay as written does not enter the list of
        // links on this account.
        if (!fits(url)) continue;
        const size_t hash = url.find('#');
        // Imported sheets are registered with the kind of a LINK tag, other style URLs as images.
        const size_t position = Register(url.substr(0, hash), link.Import ? eptLink : eptImage);
        if (position == std::string::npos) continue;
        text(css.substr(written, link.Begin - written));
        placeholder(position);
        // A fragment stays as written after the placeholder.
        written = hash == std::string_view::npos ? link.End : link.Begin + hash;
        changed = true;
    }
    text(css.substr(written));
    return changed;
}

void TOvelHTMLElements::ProcessStyleAttribute(const THtmlToken& tag) {
    const THtmlAttribute* attribute = tag.Find("style");
    if (attribute == nullptr || attribute->Value.empty()) return;
    const std::string_view value = DecodeHtmlAttribute(attribute->Value, DecodeScratch_);
    THtmlAttributeValue& edited = NextValue();
    const bool changed = RewriteStyleText(
        value, [&](std::string_view text) { edited.AppendText(text); },
        [&](size_t position) { edited.AppendPlaceholder(position); }, [](std::string_view) { return true; });
    if (changed) CommitValue(tag, *attribute);
}

void TOvelHTMLElements::ProcessStyleElement(const THtmlToken& text) {
    // Replaces just the text between the tags. Page bytes and placeholders go through different
    // calls of the writer, so that text from the page is not taken for a placeholder.
    Writer_->Replace(text.Begin, text.End(), [&](TStoredTextWriter& out) {
        RewriteStyleText(
            text.Source, [&](std::string_view bytes) { out.AppendPage(bytes); },
            [&](size_t position) { out.AppendPlaceholder(position); }, &FitsStyleElement);
    });
}

void TOvelHTMLElements::RunStyleSheet(std::string_view input) {
    ResetLinkBase();
    TStoredTextWriter out(Output_);
    // A sheet of its own takes any URL, unlike a style element, for which FitsStyleElement turns
    // away those with quotes or "&".
    RewriteStyleText(
        input, [&](std::string_view bytes) { out.AppendPage(bytes); },
        [&](size_t position) { out.AppendPlaceholder(position); }, [](std::string_view) { return true; });
    ComposeOutput();
}

// Must run before the first Register of an analysis: the cached positions belong to an earlier
// list or base, and Known_ has to point to the cache of the thread that is running now.
void TOvelHTMLElements::ResetLinkBase() {
    static thread_local std::vector<TKnownLink> known(kKnownLinks);
    Known_ = &known;
    // A position of npos marks a free slot. The strings stay, so their memory serves the next
    // analysis.
    for (TKnownLink& entry : known) entry.Position = std::string::npos;
    // Links share this one string instead of each copying the page address. A new base replaces
    // the pointer and leaves the links made before it with the old string.
    LinkBase_ = std::make_shared<const std::string>(Page_);
    BaseSeen_ = false;
}

void TOvelHTMLElements::ProcessEventAttributes(const THtmlToken& tag) {
    Events_.clear();
    for (size_t i = 0; i < tag.Attributes.size(); ++i) {
        const int number = EventNumber(tag.Attributes[i].Name);
        if (number < 0) continue;
        // A browser keeps the first of several attributes with one name.
        const bool repeated = std::any_of(Events_.begin(), Events_.end(),
                                          [&](const auto& event) { return event.first == number; });
        // The pair holds the event's number first, so the sort below follows kEvents: an onload
        // written before an onclick is processed after it. That order also decides which new link
        // gets the lower position.
        if (!repeated) Events_.emplace_back(static_cast<uint8_t>(number), i);
    }
    std::sort(Events_.begin(), Events_.end());
    for (const auto& [number, attribute] : Events_) ProcessEventAttribute(tag, attribute);
}

void TOvelHTMLElements::ProcessEventAttribute(const THtmlToken& tag, size_t index) {
    const THtmlAttribute& attribute = tag.Attributes[index];
    if (attribute.Value.empty()) return;
    const std::string_view decoded = DecodeHtmlAttribute(attribute.Value, DecodeScratch_);
    // Links in an event script take the kind of the tag that carries it, set by ProcessTag.
    const bool changed = ScanScript(
        decoded, TScriptSource::EventAttribute, [&](std::string_view raw) { return Register(raw, ScriptKind_); },
        NextValue());
    if (changed) CommitValue(tag, attribute);
}

void TOvelHTMLElements::TakeBase(const THtmlToken& tag) {
    const THtmlAttribute* href = tag.Find("href");
    if (href == nullptr) return;
    const std::string_view value =
        CleanAttributeValue(DecodeHtmlAttribute(href->Value, DecodeScratch_), CleanScratch_);
    // An unusable base leaves BaseSeen_ false, so a later base tag on the page can still count.
    if (value.empty() || HasUnfetchableScheme(value)) return;
    TOvelLink base(LinkBase_);
    base.SetRawLink(value.substr(0, value.find('#')));
    const std::string& url = base.URL();
    if (url.empty() || base.LinkKind() == lkMail) return;
    BaseSeen_ = true;
    LinkBase_ = std::make_shared<const std::string>(url);
    // Raw texts seen so far resolved against the page, not the base.
    for (TKnownLink& known : *Known_) known.Position = std::string::npos;
}

// Returns the position of `raw` in Links_, adding it when its URL is new, or npos when the text
// should stay as written. Links with the same URL share one entry, which keeps the kind of its
// first appearance.
size_t TOvelHTMLElements::Register(std::string_view raw, TOvelPublishedTagsKind kind) {
    if (raw.empty() || HasUnfetchableScheme(raw)) return std::string::npos;
    // Declared outside the block because `raw` points into it for the rest of the function.
    std::string withScheme;
    if (raw.size() > 2 && raw[0] == '/' && raw[1] == '/') {
        // A scheme-relative link ("//cdn.example.com/x.js") takes the scheme of its page.
        withScheme.append(SchemeOf(*LinkBase_)).append(raw);
        raw = withScheme;
    }
    // Each text has a single slot, and a second text with the same slot simply replaces the first;
    // the cost is one more FindLink. The text itself is compared, since different texts can share
    // a slot.
    TKnownLink& known = (*Known_)[std::hash<std::string_view>{}(raw) % Known_->size()];
    if (known.Position != std::string::npos && known.Raw == raw) return known.Position;
    auto link = std::make_unique<TOvelLink>(LinkBase_);
    link->SetTagKind(kind);
    link->SetRawLink(raw);
    const bool hasURL = !link->URL().empty();
    // Links without a URL (scripts, empty links) are never found again: each
    // gets an entry of its own.
    const int found = hasURL ? Links_.FindLink(0, link->URL()) : -1;
    const int position = found >= 0 ? found : Links_.AddWithLevel(std::move(link));
    // A link without a URL is not cached, because each occurrence is to get a new entry. The text
    // is copied, as `raw` points into memory that is soon reused.
    if (hasURL && raw.size() <= kMaxKnownLength) {
        known.Raw.assign(raw);
        known.Position = static_cast<size_t>(position);
    }
    return static_cast<size_t>(position);
}

void TOvelHTMLElements::ComposeOutput() {
    std::vector<TStoredLink> lines;
    {
        // The lock is held only while the list is read. The lines follow list order, which is what
        // makes a placeholder's position lead to its line.
        TReadGuard guard(Links_.Lock());
        const int count = Links_.Count();
        lines.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const TOvelLink& link = *Links_.Get(i);
            lines.push_back({link.URL(), link.LinkKind() == lkMail});
        }
    }
    // The list can be written only now, after the last link is registered, so it is inserted in
    // front and the text moves back once.
    Output_.insert(0, ComposeStoredPage(lines, Page_, {}, !StyleSheet_));
}

}  // namespace tessarine
