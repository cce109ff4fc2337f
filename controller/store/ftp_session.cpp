/*
 * Wraps libcurl for one FTP server: connect, list, download, upload from a file or from memory,
 * size query, and the DELE, RNFR/RNTO and MKD commands. Every call rebuilds the options of the one
 * easy handle through prepare, and runs it on the session's multi handle through perform, which
 * keeps the connection between calls. Absolute paths become escaped URLs, downloads and listings
 * stop at a byte cap, and server commands ride as QUOTE commands on a bodiless request to the
 * server's root.
 */
#include "controller/store/ftp_session.h"

#include <algorithm>
#include <cstdio>
#include <curl/curl.h>
#include <mutex>

namespace lumivo::store {

namespace {

// curl_global_init runs once per process, however many sessions are created, from any thread.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What a download keeps; more than `cap` bytes stops the transfer.
struct Sink {
    std::string* out;
    std::size_t cap;
    bool tooLong = false;
};

// Returning less than the chunk makes libcurl abort the transfer; tooLong tells that abort apart.
// With cap 100, 90 held and a chunk of 20, 110 exceeds the cap.
std::size_t writeCapped(char* data, std::size_t size, std::size_t count, void* user) {
    auto* s = static_cast<Sink*>(user);
    const std::size_t n = size * count;
    if (s->out->size() + n > s->cap) {
        s->tooLong = true;
        return 0;
    }
    s->out->append(data, n);
    return n;
}

// fread returning 0 at end of file ends the upload.
std::size_t readFile(char* buffer, std::size_t size, std::size_t count, void* user) {
    return std::fread(buffer, 1, size * count, static_cast<std::FILE*>(user));
}

struct Bytes {
    std::string_view rest;
};

// Hands out the remaining bytes chunk by chunk; an empty rest returns 0 and ends the upload.
std::size_t readBytes(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* b = static_cast<Bytes*>(user);
    const std::size_t n = std::min(size * count, b->rest.size());
    b->rest.copy(buffer, n);
    b->rest.remove_prefix(n);
    return n;
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// sent is the upload byte count; zero reports are skipped, and returning 0 never cancels the
// transfer.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
    const auto* f = static_cast<const std::function<void(std::uint64_t)>*>(user);
    if (*f && sent > 0) (*f)(static_cast<std::uint64_t>(sent));
    return 0;
}

// A name travels inside one command line: no line ends, no NUL.
bool safeForCommand(const std::string& path) {
    return path.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

struct SlistFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

} // namespace

struct FtpSession::Impl {
    FtpTarget target;
    CURL* curl = nullptr;
    CURLM* multi = nullptr; // holds the connection between the calls
    char error[CURL_ERROR_SIZE] = {};

    std::string base() const {
        return "ftp://" + target.host + ":" + std::to_string(target.port) + "/";
    }

    // The URL of an absolute path: "%2F" first, so the path does not start at the login folder.
    std::string url(const std::string& path, bool directory) const {
        std::string u = base() + "%2F";
        std::size_t i = 0;
        bool first = true;
        while (i < path.size()) {
            const std::size_t slash = path.find('/', i);
            const std::size_t end = slash == std::string::npos ? path.size() : slash;
            if (end > i) {
                char* e = curl_easy_escape(curl, path.data() + i, static_cast<int>(end - i));
                if (!first) u += '/';
                u += e ? e : "";
                curl_free(e);
                first = false;
            }
            i = end + 1;
        }
        // A trailing slash makes libcurl treat the URL as a folder and list it.
        if (directory) u += '/';
        return u;
    }

    void prepare(const std::string& address) {
        // Reset clears the previous call's options such as UPLOAD or NOBODY, so each call starts
        // from the same settings.
        curl_easy_reset(curl);
        error[0] = 0;
        // Milliseconds round up to whole seconds with a floor of 1: 1500 gives 2, 0 gives 1.
        const long seconds = std::max(1L, static_cast<long>(target.timeoutMs + 999) / 1000);
        curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(curl, CURLOPT_USERNAME, target.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, target.password.c_str());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(target.timeoutMs));
        curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
        // A transfer moving under 1 byte per second for that many seconds is aborted.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, seconds);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
        // What curl would print (the header lines of a size query) goes nowhere.
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    }

    // Our own loop rather than curl_easy_perform: this libcurl sometimes leaves a passive data
    // connection waiting for its next one-second wake-up (a log check then costs a second);
    // polls of at most 1 ms take that wait away.
    Status perform(const std::string& what) {
        CURLcode rc = CURLE_FAILED_INIT;
        // A failure to add the handle leaves rc at CURLE_FAILED_INIT.
        if (multi && curl_multi_add_handle(multi, curl) == CURLM_OK) {
            int running = 1;
            while (running > 0) {
                if (curl_multi_perform(multi, &running) != CURLM_OK || running == 0) break;
                long wait = -1;
                curl_multi_timeout(multi, &wait);
                if (wait < 0 || wait > 1) wait = 1;
                curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait), nullptr);
            }
            int queued = 0;
            while (CURLMsg* m = curl_multi_info_read(multi, &queued))
                if (m->msg == CURLMSG_DONE && m->easy_handle == curl) rc = m->data.result;
            // The easy handle is removed after every call, so the next call can add it again.
            curl_multi_remove_handle(multi, curl);
        }
        if (rc == CURLE_OK) return Status::success();
        // libcurl's error buffer is preferred over the generic text of the code.
        return Status::failure(what + ": " + (error[0] ? error : curl_easy_strerror(rc)),
                               static_cast<int>(rc));
    }

    // Command names are sent unescaped, so each is checked for line ends and NUL first.
    Status quote(const std::vector<std::string>& commands, const std::string& what) {
        std::unique_ptr<curl_slist, SlistFree> list;
        for (const std::string& c : commands) {
            if (!safeForCommand(c)) return Status::failure(what + ": the name holds a line end");
            curl_slist* grown = curl_slist_append(list.get(), c.c_str());
            if (!grown) return Status::failure(what + ": out of memory");
            (void)list.release();
            list.reset(grown);
        }
        prepare(base());
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(curl, CURLOPT_QUOTE, list.get());
        return perform(what);
    }
};

FtpSession::FtpSession(FtpTarget target) : impl_(std::make_unique<Impl>()) {
    globalInit();
    impl_->target = std::move(target);
    impl_->curl = curl_easy_init();
    impl_->multi = curl_multi_init();
}

FtpSession::~FtpSession() {
    if (impl_->curl) curl_easy_cleanup(impl_->curl);
    if (impl_->multi) curl_multi_cleanup(impl_->multi);
}

Status FtpSession::Connect() {
    if (!impl_->curl || !impl_->multi) return Status::failure("FTP: no client");
    impl_->prepare(impl_->base());
    // A bodiless request to the root only logs in, which shows whether the server answers.
    curl_easy_setopt(impl_->curl, CURLOPT_NOBODY, 1L);
    return impl_->perform("connect to " + impl_->target.host + ":" +
                          std::to_string(impl_->target.port));
}

Status FtpSession::List(const std::string& dir, std::size_t cap, std::string& out) {
    out.clear();
    Sink sink{&out, cap};
    impl_->prepare(impl_->url(dir, true));
    curl_easy_setopt(impl_->curl, CURLOPT_WRITEFUNCTION, writeCapped);
    curl_easy_setopt(impl_->curl, CURLOPT_WRITEDATA, &sink);
    Status s = impl_->perform("list " + dir);
    if (sink.tooLong) s = Status::failure("list " + dir + ": longer than " + std::to_string(cap));
    // A failed call leaves out empty rather than partly filled.
    if (!s) out.clear();
    return s;
}

Status FtpSession::Download(const std::string& path, std::size_t cap, std::string& out) {
    out.clear();
    Sink sink{&out, cap};
    impl_->prepare(impl_->url(path, false));
    // The cap holds without the SIZE round trip before every download.
    curl_easy_setopt(impl_->curl, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    curl_easy_setopt(impl_->curl, CURLOPT_WRITEFUNCTION, writeCapped);
    curl_easy_setopt(impl_->curl, CURLOPT_WRITEDATA, &sink);
    Status s = impl_->perform("download " + path);
    if (sink.tooLong)
        s = Status::failure("download " + path + ": longer than " + std::to_string(cap));
    if (!s) out.clear();
    return s;
}

Status FtpSession::Upload(const std::filesystem::path& local, const std::string& path,
                          const std::function<void(std::uint64_t)>& progress) {
    std::FILE* f = std::fopen(local.c_str(), "rb");
    // Only the file's opening is checked here; when its size cannot be read, the upload runs
    // without announcing one.
    if (!f) return Status::failure("open " + local.string());
    std::error_code ec;
    const auto size = std::filesystem::file_size(local, ec);
    impl_->prepare(impl_->url(path, false));
    CURL* c = impl_->curl;
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readFile);
    curl_easy_setopt(c, CURLOPT_READDATA, f);
    if (!ec) curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &progress);
    Status s = impl_->perform("upload " + path);
    // The file is closed on both outcomes, after perform has finished with it.
    std::fclose(f);
    return s;
}

Status FtpSession::UploadBytes(std::string_view bytes, const std::string& path) {
    Bytes b{bytes};
    impl_->prepare(impl_->url(path, false));
    CURL* c = impl_->curl;
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readBytes);
    curl_easy_setopt(c, CURLOPT_READDATA, &b);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
    return impl_->perform("upload " + path);
}

Status FtpSession::Size(const std::string& path, std::uint64_t& size) {
    impl_->prepare(impl_->url(path, false));
    // A bodiless request on a file URL makes libcurl ask the server the file's size; a negative
    // length means it gave none.
    curl_easy_setopt(impl_->curl, CURLOPT_NOBODY, 1L);
    Status s = impl_->perform("size of " + path);
    if (!s) return s;
    curl_off_t length = -1;
    if (curl_easy_getinfo(impl_->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
        length < 0)
        return Status::failure("size of " + path + ": the server does not say");
    size = static_cast<std::uint64_t>(length);
    return s;
}

Status FtpSession::Remove(const std::string& path) {
    return impl_->quote({"DELE " + path}, "remove " + path);
}

Status FtpSession::Rename(const std::string& from, const std::string& to) {
    // RNFR and RNTO go in that order within one request.
    return impl_->quote({"RNFR " + from, "RNTO " + to}, "rename " + from);
}

Status FtpSession::MakeDirectory(const std::string& path) {
    return impl_->quote({"MKD " + path}, "make " + path);
}

} // namespace lumivo::store
