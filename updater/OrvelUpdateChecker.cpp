/*
 * Asks an update server for a JSON document, compares its version with the running one and, on
 * request, downloads, verifies and starts the installer it names. A request claims the single
 * worker thread, sets state to 1 for a check or 2 for a download and starts it; run() reads that
 * once. A check must come first, because the download takes its address, name and size from info.
 * Results go back to listeners through post() on the message thread. lock guards info and the
 * listeners; streamLock guards the running HTTP stream so that the destructor can cancel it.
 */
#include "updater/OrvelUpdateChecker.h"

#include "parsing/SafeParsers.h"
#include "updater/ExclusiveFileOutputStream.h"
#include "updater/InstallerPlatform.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#ifndef ORVEL_UPDATE_BASE_URL
#define ORVEL_UPDATE_BASE_URL ""
#endif

namespace tervane::updater
{
namespace
{
    const char* const documentPath = "/orvel-version.json";
    const char* const defaultInstallerName = "OrvelDelay-Windows-Installer.exe";
    const char* const checkHeaders = "User-Agent: OrvelDelay-Plugin\r\nAccept: application/json\r\n";
    constexpr int checkTimeoutMs = 8000;
    constexpr int downloadTimeoutMs = 15000;
    constexpr int maxRedirects = 5;
    constexpr int chunkBytes = 65536;
    constexpr size_t writeBufferBytes = 32768;

    juce::String text (const char* utf8) { return juce::String::fromUTF8 (utf8); }

    juce::String connectionFailedText() { return text ("Não foi possível conectar ao servidor de atualizações."); }
    juce::String invalidDocumentText() { return text ("Resposta de atualização inválida."); }
    juce::String checkHttpErrorText (int status) { return text ("Erro ao verificar atualizações (HTTP ") + juce::String (status) + ")."; }
    juce::String downloadHttpErrorText (int status) { return text ("Falha ao baixar instalador (HTTP ") + juce::String (status) + ")."; }
    juce::String diskWriteFailedText() { return text ("Não foi possível gravar o instalador em disco."); }
    juce::String incompleteText() { return text ("Download cancelado ou incompleto."); }

    // Only http and https addresses are ever requested: anything else (file:, ftp:,
    // garbage) counts as a failed connection.
    bool isHttpAddress (const juce::String& address)
    {
        juce::String rest;

        if (address.startsWithIgnoreCase ("https://"))
            rest = address.substring (8);
        else if (address.startsWithIgnoreCase ("http://"))
            rest = address.substring (7);

        if (rest.isEmpty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#')
            return false;

        // Line breaks could smuggle text into the request.
        for (auto c : address)
            if (c < ' ' || c == 0x7f)
                return false;

        return true;
    }

    bool isRedirect (int status)
    {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }

    // Resolves a Location header against the address that sent it.
    juce::String resolveLocation (const juce::String& from, const juce::String& location)
    {
        // A colon before the first slash means that location brings its own scheme and is
        // complete; in /a:b the slash comes first, so it is taken as a path.
        const auto schemeEnd = location.indexOfChar (':');
        const auto firstSlash = location.indexOfChar ('/');

        if (schemeEnd > 0 && (firstSlash < 0 || schemeEnd < firstSlash))
            return location;

        const auto scheme = from.upToFirstOccurrenceOf ("://", false, false);

        if (location.startsWith ("//"))
            return scheme + ":" + location;

        const auto authorityStart = scheme.length() + 3;
        auto pathStart = from.indexOfChar (authorityStart, '/');
        const auto origin = pathStart < 0 ? from.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false)
                                          : from.substring (0, pathStart);

        if (location.startsWithChar ('/'))
            return origin + location;

        // A relative location replaces the last path part: /a/b?x=1 with c.exe gives /a/c.exe. The
        // query is cut first, so that a slash inside it is not taken for the last separator.
        auto path = pathStart < 0 ? juce::String ("/") : from.substring (pathStart).upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
        return origin + path.upToLastOccurrenceOf ("/", true, false) + location;
    }

    // The C library's leading-integer conversion, saturated to the range of int.
    int leadingInt (const juce::String& part)
    {
        // Text without leading digits, such as rc1, gives 0, while 3rc1 gives 3. Where long has 64
        // bits, 99999999999 still fits it and is only cut to INT_MAX by the limit below.
        const auto value = std::strtol (part.toRawUTF8(), nullptr, 10);
        return (int) juce::jlimit ((long) INT_MIN, (long) INT_MAX, value);
    }

    juce::String normaliseVersion (const juce::String& version)
    {
        auto trimmed = version.trim();

        if (trimmed.startsWithChar ('v') || trimmed.startsWithChar ('V'))
            trimmed = trimmed.substring (1).trim();

        return trimmed;
    }

    // The installer's name: the final path part of the document's name, without the
    // characters a Windows file name cannot hold, so it always lands directly in the
    // temporary folder. Windows drops trailing dots and spaces, so a name of nothing
    // else would be the folder itself.
    juce::String installerFileName (const juce::String& fileName)
    {
        // Both separators count on every platform: ..\..\escaped.exe becomes escaped.exe.
        // Z:escaped.exe has no separator, but loses its colon below and becomes Zescaped.exe.
        const auto lastSeparator = juce::jmax (fileName.lastIndexOfChar ('/'), fileName.lastIndexOfChar ('\\'));
        juce::String name;

        for (auto c : fileName.substring (lastSeparator + 1))
            if (c >= 32 && ! juce::String ("<>:\"/\\|?*").containsChar (c))
                name += juce::String::charToString (c);

        if (name.trimCharactersAtEnd (". ").isEmpty())
            return defaultInstallerName;

        return name;
    }

    // The document's "size" as a byte count; a value that is not a number inside the
    // range of int64 counts as no size. Text keeps the leading-integer reading.
    juce::int64 sizeFrom (const juce::var& value)
    {
        if (value.isDouble())
        {
            const auto number = (double) value;
            constexpr auto limit = 9223372036854775808.0; // 2^63

            // 2^63 is one past the largest int64, so the upper comparison is strict; casting an
            // out-of-range or non-finite double would be undefined. 1e30 gives 0, and 1234.9 gives
            // 1234.
            return std::isfinite (number) && number >= -limit && number < limit ? (juce::int64) number : 0;
        }

        if (value.isString())
        {
            // strtoll sets errno on overflow but never clears it, so an old ERANGE would otherwise
            // turn a good size into 0.
            errno = 0;
            const auto number = std::strtoll (value.toString().toRawUTF8(), nullptr, 10);
            return errno == ERANGE ? 0 : (juce::int64) number;
        }

        return (juce::int64) value;
    }

    // Returns false only when the body is larger than cap; a read error or early end still gives
    // true, with whatever arrived left for the JSON parser to judge.
    bool readCapped (juce::InputStream& in, juce::int64 cap, juce::MemoryOutputStream& out)
    {
        if (in.getTotalLength() > cap)
            return false;

        juce::HeapBlock<char> chunk (8192);

        while (! in.isExhausted())
        {
            const auto got = in.read (chunk, 8192);

            if (got <= 0)
                break;

            if ((juce::int64) out.getDataSize() + got > cap)
                return false;

            out.write (chunk, (size_t) got);
        }

        return true;
    }
} // namespace

juce::String getAppVersion()
{
    return "1.0.0";
}

// The environment variable wins over the built-in address whenever it is set. Trailing slashes are
// removed because performCheck() joins paths with a slash of its own.
juce::String getUpdateBaseUrl()
{
    const auto* fromEnvironment = std::getenv ("ORVEL_UPDATE_URL");
    const auto address = fromEnvironment != nullptr ? juce::String::fromUTF8 (fromEnvironment)
                                                    : juce::String::fromUTF8 (ORVEL_UPDATE_BASE_URL);
    return address.trim().trimCharactersAtEnd ("/");
}

//==============================================================================
/** The worker's HTTP stream, registered with the checker while it exists so that the
    destructor can cancel it. Redirects are followed here, up to five, and only to
    http and https addresses; a request that starts on https follows only https.
*/
class OrvelUpdateChecker::ActiveStream
{
public:
    explicit ActiveStream (OrvelUpdateChecker& c) : checker (c) {}
    ~ActiveStream() { release(); }

    /** Opens the address; afterwards get() is the stream when a response arrived, and
        statusCode its status (0 when there was no connection). */
    void open (const juce::String& address, const juce::String& headers, int timeoutMs)
    {
        auto current = address;

        // A request that starts encrypted never continues in the clear.
        const bool secure = address.startsWithIgnoreCase ("https://");

        for (int redirects = 0;; ++redirects)
        {
            // The previous response is dropped before the next address is examined, so a refused
            // redirect leaves no stream and status 0, the same result as no connection.
            release();
            statusCode = 0;

            if (! isHttpAddress (current) || (secure && ! current.startsWithIgnoreCase ("https://")))
                return;

            auto next = std::make_unique<juce::WebInputStream> (juce::URL (current), false);
            next->withConnectionTimeout (timeoutMs).withNumRedirectsToFollow (0);

            if (headers.isNotEmpty())
                next->withExtraHeaders (headers);

            {
                const juce::ScopedLock sl (checker.streamLock);

                // The destructor sets the stop flag before it takes this lock, so either the flag
                // is seen here or the stream is already registered when the destructor looks for
                // one to cancel.
                if (checker.threadShouldExit())
                    return;

                stream = std::move (next);
                checker.activeStream = stream.get();
            }

            // Connecting happens outside the lock; holding it would make the destructor wait for
            // the connection it wants to cancel.
            const bool connected = stream->connect (nullptr);
            statusCode = juce::jmax (0, stream->getStatusCode());

            if (! connected || stream->isError())
            {
                release();
                return;
            }

            // At most six requests are made, as redirects runs from 0 to 5. A redirect answer to
            // the sixth is kept as it is, so the caller sees its 3xx status and fails.
            if (! isRedirect (statusCode) || redirects >= maxRedirects)
                return;

            const auto location = stream->getResponseHeaders()["Location"].trim();

            if (location.isEmpty())
                return;

            current = resolveLocation (current, location);
        }
    }

    juce::WebInputStream* get() const noexcept { return stream.get(); }

    int statusCode = 0;

private:
    void release()
    {
        // The pointer is cleared and the stream deleted under one lock, so the checker's
        // destructor cannot call cancel() on a deleted stream.
        const juce::ScopedLock sl (checker.streamLock);
        checker.activeStream = nullptr;
        stream.reset();
    }

    OrvelUpdateChecker& checker;
    std::unique_ptr<juce::WebInputStream> stream;
};

//==============================================================================
OrvelUpdateChecker::OrvelUpdateChecker()
    : juce::Thread ("OrvelUpdateCheckerThread")
{
    info.currentVersion = getAppVersion();
    // Made before a worker exists, so post() can copy a finished weak reference on the worker
    // thread instead of creating one there.
    selfReference = this;
}

OrvelUpdateChecker::~OrvelUpdateChecker()
{
    // Notifications still queued for the message thread find nothing to call.
    masterReference.clear();

    signalThreadShouldExit();

    {
        const juce::ScopedLock sl (streamLock);

        if (activeStream != nullptr)
            activeStream->cancel();
    }

    // A cancelled stream returns at once and the copy loop checks the stop flag before
    // every read, so the worker ends promptly; it is never killed, which could leave
    // the network library or the file in a broken state.
    stopThread (-1);
}

OrvelUpdateChecker& OrvelUpdateChecker::getInstance()
{
    static OrvelUpdateChecker instance;
    return instance;
}

void OrvelUpdateChecker::addListener (Listener* listener)
{
    if (listener == nullptr)
        return;

    const juce::ScopedLock sl (lock);
    listeners.add (listener);
}

void OrvelUpdateChecker::removeListener (Listener* listener)
{
    if (listener == nullptr)
        return;

    const juce::ScopedLock sl (lock);
    listeners.remove (listener);
}

void OrvelUpdateChecker::checkForUpdates()
{
    if (! claimWorker())
        return;

    // Set before the worker starts, since run() reads it to choose the job. Listeners are told on
    // the calling thread, not through post(), so the start is reported before the worker that
    // reports the finish is running.
    state = 1;

    {
        const juce::ScopedLock sl (lock);
        callListeners ([] (Listener& l)
                       { l.updateCheckStarted(); });
    }

    startWorker();
}

void OrvelUpdateChecker::startDownload()
{
    if (! claimWorker())
        return;

    bool available;

    {
        const juce::ScopedLock sl (lock);
        available = info.updateAvailable && info.downloadUrl.isNotEmpty();
    }

    if (! available)
    {
        // Nothing is started and no listener is told. startWorker() is not reached, so the claim
        // must be given back here or later requests would be refused.
        requesting = false;
        return;
    }

    state = 2;
    startWorker();
}

// When this returns true, requesting stays set and the caller must clear it, normally through
// startWorker(). When it returns false the caller must leave it alone, since it may belong to
// another request.
bool OrvelUpdateChecker::claimWorker()
{
    // Refuses a request made from a callback while another request is being accepted.
    if (requesting.exchange (true))
        return false;

    if (isThreadRunning())
    {
        // The worker clears state before its last notification; its thread may still
        // be returning from run(), which takes no time.
        if (state != 0 || ! waitForThreadToExit (1000))
        {
            requesting = false;
            return false;
        }
    }

    return true;
}

void OrvelUpdateChecker::startWorker()
{
    if (! startThread())
        state = 0;

    requesting = false;
}

void OrvelUpdateChecker::run()
{
    const int request = state;

    if (request == 1)
        performCheck();
    else if (request == 2)
        performDownload();

    // This cannot wipe out a newer request: claimWorker() waits until this thread has ended before
    // the next state is set.
    state = 0;
}

void OrvelUpdateChecker::post (std::function<void (Listener&)> callback)
{
    // The callback is moved into the message and runs later on the message thread; checker.get()
    // gives null once the destructor has cleared masterReference, and the notification is then
    // dropped.
    juce::MessageManager::callAsync ([checker = selfReference, callback = std::move (callback)]
                                     {
                                         if (auto* c = checker.get())
                                             c->callListeners (callback); });
}

void OrvelUpdateChecker::callListeners (const std::function<void (Listener&)>& callback)
{
    // The lock is held during the callbacks and is re-entrant, so a callback may add or remove
    // listeners, and a removal from another thread returns only after the running round of calls.
    // The worker also needs it to publish info, so a slow listener can delay a check.
    const juce::ScopedLock sl (lock);

    // In the order of adding; a listener removed by an earlier callback is skipped, so
    // a listener may remove itself or others while being called.
    const auto registered = listeners.getListeners();

    for (auto* listener : registered)
        if (listeners.contains (listener))
            callback (*listener);
}

//==============================================================================
bool OrvelUpdateChecker::isNewerVersion (const juce::String& candidate, const juce::String& current)
{
    const auto a = parseVersion (normaliseVersion (candidate));
    const auto b = parseVersion (normaliseVersion (current));

    for (int i = 0; i < juce::jmin (a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return a[i] > b[i];

    return false;
}

juce::Array<int> OrvelUpdateChecker::parseVersion (const juce::String& version)
{
    juce::Array<int> parts;

    if (version.isNotEmpty())
    {
        juce::String part;

        for (auto c : version)
        {
            // A dash separates as a point does, so no part is ever negative: -1 gives 0, 1 and
            // then a padding 0.
            if (c == '.' || c == '-')
            {
                parts.add (leadingInt (part));
                part.clear();
            }
            else
            {
                part += juce::String::charToString (c);
            }
        }

        // The text after the last separator is added here, even when it is empty: "1.2." gives 1,
        // 2, 0.
        parts.add (leadingInt (part));
    }

    while (parts.size() < 3)
        parts.add (0);

    return parts;
}

void OrvelUpdateChecker::performCheck()
{
    UpdateInfo result;
    result.currentVersion = getAppVersion();

    const auto base = getUpdateBaseUrl();
    int status = 0;

    {
        ActiveStream request (*this);

        // No server configured, or not an http(s) one: no request at all.
        if (isHttpAddress (base))
        {
            request.open (base + documentPath, checkHeaders, checkTimeoutMs);
            status = request.statusCode;
        }

        if (request.get() != nullptr && status == 200)
        {
            juce::MemoryOutputStream body;
            juce::var document;

            if (readCapped (*request.get(), maxDocumentBytes, body))
                SafeParsers::parseJson (body.getData(), body.getDataSize(), document);

            if (auto* object = document.getDynamicObject())
            {
                auto textOf = [object] (const char* key)
                { return object->getProperty (key).toString(); };

                result.latestVersion = textOf ("version");

                if (result.latestVersion.isEmpty() && object->hasProperty ("tag_name"))
                    result.latestVersion = textOf ("tag_name");

                result.title = textOf ("title");

                if (result.title.isEmpty() && object->hasProperty ("name"))
                    result.title = textOf ("name");

                result.notes = textOf ("notes");

                if (result.notes.isEmpty() && object->hasProperty ("body"))
                    result.notes = textOf ("body");

                result.pageUrl = textOf ("url");
                // With no version text at all, latestVersion parses as 0.0.0, which is not newer
                // than the running 1.0.0, so no update is offered.
                result.updateAvailable = isNewerVersion (result.latestVersion, result.currentVersion);

                const auto winUrl = textOf ("win_url");
                const auto winInstaller = textOf ("win_installer");

                if (winUrl.isNotEmpty())
                {
                    result.downloadUrl = winUrl;
                    result.fileName = winInstaller.isNotEmpty() ? winInstaller : juce::String (defaultInstallerName);
                }
                else if (winInstaller.isNotEmpty())
                {
                    const bool absolute = winInstaller.startsWithIgnoreCase ("http://") || winInstaller.startsWithIgnoreCase ("https://");
                    result.downloadUrl = absolute ? winInstaller : base + "/" + winInstaller;
                    // This may be a whole address or contain folders; performDownload() reduces it
                    // to its last part through installerFileName().
                    result.fileName = winInstaller;
                }
                else
                {
                    result.fileName = defaultInstallerName;
                    result.downloadUrl = base + "/" + defaultInstallerName;
                }

                if (object->hasProperty ("size"))
                    result.size = sizeFrom (object->getProperty ("size"));
            }
            else
            {
                result.error = invalidDocumentText();
            }
        }
        else
        {
            result.error = status != 0 ? checkHttpErrorText (status) : connectionFailedText();
        }
    }

    {
        // The whole record is replaced, so nothing from an earlier check survives a failed one,
        // and startDownload() judges only the latest check.
        const juce::ScopedLock sl (lock);
        info = result;
    }

    // Cleared before the notification is queued, so a listener that calls startDownload() from
    // updateCheckFinished is not refused as busy; claimWorker() then waits for this thread to end.
    state = 0;
    post ([result] (Listener& l)
          { l.updateCheckFinished (result); });
}

void OrvelUpdateChecker::finishDownload (bool success, const juce::String& message)
{
    state = 0;
    post ([success, message] (Listener& l)
          { l.updateDownloadFinished (success, message); });
}

void OrvelUpdateChecker::performDownload()
{
    juce::String url, fileName;
    juce::int64 expectedSize;

    {
        const juce::ScopedLock sl (lock);
        url = info.downloadUrl;
        fileName = info.fileName;
        expectedSize = info.size;
    }

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto name = installerFileName (fileName);

    // Not getChildFile: it reads a name starting with '~' as a home folder. Nothing
    // touches the file system unless the target is a direct child of the folder.
    const juce::File target (folder.getFullPathName() + juce::File::getSeparatorString() + name);
    const bool targetIsInFolder = folder.getFullPathName().isNotEmpty()
                                  && folder.isDirectory()
                                  && target.getParentDirectory() == folder
                                  && target.getFileName() == name;

    // Start from a new, empty file; deleting a symbolic link removes only the link.
    if (targetIsInFolder && (target.exists() || target.isSymbolicLink()))
        target.deleteFile();

    ActiveStream request (*this);
    request.open (url, {}, downloadTimeoutMs);

    if (request.get() == nullptr || request.statusCode != 200)
    {
        finishDownload (false, downloadHttpErrorText (request.statusCode));
        return;
    }

    auto& in = *request.get();
    std::unique_ptr<ExclusiveFileOutputStream> out;

    if (targetIsInFolder)
        out = std::make_unique<ExclusiveFileOutputStream> (target, writeBufferBytes);

    if (out == nullptr || ! out->openedOk())
    {
        finishDownload (false, diskWriteFailedText());
        return;
    }

    bool tooLarge = in.getTotalLength() > maxInstallerBytes;
    juce::int64 count = 0;

    {
        juce::HeapBlock<char> chunk (chunkBytes);

        if (! tooLarge && ! in.isExhausted())
        {
            do
            {
                if (threadShouldExit())
                    break;

                const auto got = in.read (chunk, chunkBytes);

                if (got < 1)
                    break;

                // Checked before writing, so the file never grows past maxInstallerBytes even when
                // the server announced a smaller length or none.
                if (count + got > maxInstallerBytes)
                {
                    tooLarge = true;
                    break;
                }

                // No flag is needed: a failed write stays recorded in the stream, so close() below
                // returns false and the disk error is reported.
                if (! out->write (chunk, (size_t) got))
                    break;

                count += got;

                // expectedSize comes from the document, not from the response; without a positive
                // one no progress is sent. With 1000, a count of 500 gives 0.5.
                if (expectedSize > 0)
                {
                    const auto fraction = (float) count / (float) expectedSize;
                    post ([fraction] (Listener& l)
                          { l.updateDownloadProgress (fraction); });
                }
            } while (! in.isExhausted());
        }
    }

    // The last bytes may still be in the buffer, so the size and signature tests below must come
    // after this.
    if (! out->close())
    {
        finishDownload (false, diskWriteFailedText());
        return;
    }

    out.reset();

    // Order matters: launch() comes last and runs only if verify() accepted the file. A transfer
    // that broke off is not noticed in the loop or compared with expectedSize, so it is the
    // signature check that refuses a shortened file. A failure anywhere in this chain gives the
    // same message.
    const bool success = ! threadShouldExit()
                         && ! tooLarge
                         && target.existsAsFile()
                         && target.getSize() >= 1
                         && InstallerPlatform::verify (target)
                         && InstallerPlatform::launch (target);

    finishDownload (success, success ? juce::String() : incompleteText());
}

} // namespace tervane::updater
