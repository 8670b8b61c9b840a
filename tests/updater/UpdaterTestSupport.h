/*
 * Gives the updater tests a scripted local server, a message loop they can step, signed installers
 * and a listener that records what it is told. UpdaterTest prepares folders and environment
 * variables; a test then creates a TestServer, hands its address to useServer and calls check or
 * download. Those two block in waitUntil, which runs the message loop, because results are
 * delivered there; so they belong on the message thread. The server is steered through files: its
 * config is rewritten at each route change, and its port and log are read back.
 */
#pragma once

#include "updater/InstallerPlatform.h"
#include "updater/OrvelUpdateChecker.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace updater_test
{
using tervane::updater::InstallerPlatform;
using tervane::updater::OrvelUpdateChecker;
using tervane::updater::UpdateInfo;

// For texts with accents: JUCE's String constructor for plain char pointers expects ASCII.
inline juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

/** Runs a program (no shell) and waits for it; true when it exited with 0. */
inline bool runProgram (const juce::StringArray& arguments)
{
    juce::ChildProcess process;

    if (! process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;

    // Read before waiting, because a program that fills the output pipe would otherwise block and
    // never end. This call returns when the output closes, so the 30 seconds below count from then
    // on.
    const auto output = process.readAllProcessOutput();

    if (! process.waitForProcessToFinish (30000))
    {
        process.kill();
        return false;
    }

    if (process.getExitCode() != 0)
    {
        // Reported here together with the output, so a non-zero exit fails the test even where the
        // caller ignores the result.
        ADD_FAILURE() << arguments.joinIntoString (" ") << " failed: " << output;
        return false;
    }

    return true;
}

/** Runs the message loop until the condition holds or the time is up. */
inline bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    // The condition is tested before the clock, so one that already holds returns true without
    // running the loop.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        // Short slices let the condition be tested again about every 10 ms. It is evaluated on the
        // calling thread, between messages.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}

/** Delivers every message posted so far: the queue is first in, first out, so once a
    marker posted now has run, everything before it has been delivered too. */
inline void drainMessages()
{
    // Shared with the posted lambda, because the marker may still be queued when the wait times
    // out and must then have something valid to write to.
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered]
                                     { *delivered = true; });
    EXPECT_TRUE (waitUntil ([delivered]
                            { return delivered->load(); },
                            20000));
}

// Changes the environment of the whole process, which programs started later inherit.
inline void setVariable (const char* name, const juce::String& value)
{
#if JUCE_WINDOWS
    _putenv_s (name, value.toRawUTF8()); // an empty value removes the variable
#else
    ::setenv (name, value.toRawUTF8(), 1);
#endif
}

inline void clearVariable (const char* name)
{
#if JUCE_WINDOWS
    _putenv_s (name, "");
#else
    ::unsetenv (name);
#endif
}

#if JUCE_WINDOWS
/** Under Wine the test servers run on the build machine, started by the driver
    script with_test_servers.sh (Wine cannot stop a build-machine program that it
    starts): their folders server-0, server-1... are in this folder, which that
    script names in ORVEL_TEST_SERVER_POOL. */
inline juce::File serverPool()
{
    const auto* pool = std::getenv ("ORVEL_TEST_SERVER_POOL");
    EXPECT_NE (pool, nullptr) << "run under tests/updater/with_test_servers.sh";
    return juce::File (juce::String (pool != nullptr ? pool : ""));
}
#endif

/** A file's path as the test server sees it: under Wine, drive Z: is the build
    machine's root. */
inline juce::String serverPath (const juce::File& file)
{
#if JUCE_WINDOWS
    const auto path = file.getFullPathName();
    EXPECT_TRUE (path.startsWithIgnoreCase ("Z:\\")) << path;
    // Dropping the two characters of the drive leaves a rooted path: Z:\tmp\body becomes \tmp\body
    // and then /tmp/body.
    return path.substring (2).replaceCharacter ('\\', '/');
#else
    return file.getFullPathName();
#endif
}

/** A fresh folder for one test process, removed at the end. */
class TempFolder
{
public:
    TempFolder()
    {
#if JUCE_WINDOWS
        // Inside the pool, so that the servers can read the files served from it.
        folder = serverPool().getNonexistentChildFile ("orvel-updater-test", {}, false);
        folder.createDirectory();
#else
        // A writable array is needed, since mkdtemp replaces the X characters in place. It also
        // creates the folder.
        char pattern[] = "/tmp/orvel-updater-test-XXXXXX";
        folder = juce::File (juce::String (::mkdtemp (pattern)));
#endif
    }

    ~TempFolder() { folder.deleteRecursively(); }

    const juce::File& get() const { return folder; }

private:
    juce::File folder;
};

/** The Python test server, started for one test and killed at its end. */
class TestServer
{
public:
#if JUCE_WINDOWS
    /** Takes a free server of the pool; a server's TLS is set when it starts,
        so these have none. */
    explicit TestServer (const juce::File&)
    {
        // Stops at the first slot that is not in use: with 0 and 1 taken and a folder server-2
        // present, it takes 2. If none is free it stops at a number without a folder, which the
        // expectation below reports.
        for (slot = 0; serverPool().getChildFile ("server-" + juce::String (slot)).isDirectory(); ++slot)
            if (! slotsInUse().contains (slot))
                break;

        folder = serverPool().getChildFile ("server-" + juce::String (slot));
        EXPECT_TRUE (folder.isDirectory()) << "every test server is in use";
        slotsInUse().add (slot);

        // Starting with no routes and without a log keeps an earlier test's routes and counts out
        // of this one, as the server itself keeps running.
        root->setProperty ("routes", juce::var (new juce::DynamicObject()));
        writeConfig();
        logFile().deleteFile();
        port = folder.getChildFile ("port").loadFileAsString().getIntValue();
        EXPECT_GT (port, 0) << "test server did not start";
    }

    ~TestServer() { slotsInUse().removeAllInstancesOf (slot); }
#else
    // The serial number gives each server its own folder, so one test can run several side by
    // side.
    explicit TestServer (const juce::File& folderToUse, const juce::var& tls = {})
        : folder (folderToUse.getChildFile ("server-" + juce::String (++serial)))
    {
        folder.createDirectory();
        // setRoute expects this object to exist and does not check for it.
        root->setProperty ("routes", juce::var (new juce::DynamicObject()));

        if (! tls.isVoid())
            root->setProperty ("tls", tls);

        // Written before the process starts, so the TLS settings and the routes object are there
        // when the server is given the path.
        writeConfig();

        const auto portFile = folder.getChildFile ("port");
        const juce::File systemPython ("/usr/bin/python3");

        // The flags of 0 leave the output uncaptured, so there is no pipe that nobody reads and
        // that could fill up.
        process.start (juce::StringArray { systemPython.existsAsFile() ? systemPython.getFullPathName() : juce::String ("python3"),
                                           juce::String (ORVEL_TEST_SOURCE_DIR) + "/updater/test_server.py",
                                           folder.getChildFile ("config.json").getFullPathName(),
                                           portFile.getFullPathName(),
                                           logFile().getFullPathName() },
                       0);

        // Waits up to 1000 times 10 ms, about ten seconds, for the port file to appear. If it
        // never does, the text read is empty, the port becomes 0 and the expectation fails.
        for (int i = 0; i < 1000 && ! portFile.existsAsFile(); ++i)
            juce::Thread::sleep (10);

        port = portFile.loadFileAsString().getIntValue();
        EXPECT_GT (port, 0) << "test server did not start";
    }

    ~TestServer()
    {
        process.kill();
        // Waiting lets the process end before the test's folder is deleted.
        process.waitForProcessToFinish (2000);
    }
#endif

    // Has no trailing slash, as the paths given to setRoute begin with one.
    juce::String base (const juce::String& scheme = "http") const
    {
        return scheme + "://127.0.0.1:" + juce::String (port);
    }
    int getPort() const { return port; }

    /** Serves a route; properties as described in test_server.py. */
    void setRoute (const juce::String& path, const juce::var& route)
    {
        // The var shares the object held by root, so this edits the config itself. Setting a path
        // again replaces its earlier route.
        root->getProperty ("routes").getDynamicObject()->setProperty (path, route);
        writeConfig();
    }

    void setDocument (const juce::String& json, int status = 200)
    {
        setRoute ("/orvel-version.json", makeRoute (status, json));
    }

    static juce::var makeRoute (int status, const juce::String& body = {})
    {
        auto* route = new juce::DynamicObject();
        route->setProperty ("status", status);
        route->setProperty ("body", body);
        return juce::var (route);
    }

    // The location is passed on unchanged, so it may be a relative path or have an unusual scheme.
    static juce::var makeRedirect (const juce::String& location, int status = 302)
    {
        auto route = makeRoute (status, "moved");
        auto* headers = new juce::DynamicObject();
        headers->setProperty ("Location", location);
        route.getDynamicObject()->setProperty ("headers", juce::var (headers));
        return route;
    }

    static juce::var makeFileRoute (const juce::File& body)
    {
        auto* route = new juce::DynamicObject();
        route->setProperty ("status", 200);
        // Names the file instead of holding its bytes, which need not be valid text for JSON. The
        // file must stay in place while the route is in use.
        route->setProperty ("body_file", serverPath (body));
        return juce::var (route);
    }

    /** The logged connections and requests, oldest first. */
    juce::Array<juce::var> getLog() const
    {
        juce::Array<juce::var> entries;

        // One JSON value per line; the empty line after the last newline is skipped. The file is
        // read again at each call, so later calls see newer entries.
        for (const auto& line : juce::StringArray::fromLines (logFile().loadFileAsString()))
            if (line.isNotEmpty())
                entries.add (juce::JSON::parse (line));

        return entries;
    }

    // Counts from the server's start, so numbers add up over the checks and downloads of a test.
    int count (const juce::String& event) const
    {
        int n = 0;

        for (const auto& entry : getLog())
            n += entry["event"].toString() == event ? 1 : 0;

        return n;
    }

private:
    juce::File logFile() const { return folder.getChildFile ("log.jsonl"); }

    void writeConfig()
    {
        const auto config = folder.getChildFile ("config.json");
        const auto temporary = folder.getChildFile ("config.json.tmp");
        // Written beside the config and then moved over it, so that the server does not read a
        // half-written file. The temporary var adds a reference to root and drops it again; the
        // member pointer keeps the object alive.
        temporary.replaceWithText (juce::JSON::toString (juce::var (root.get())));
        temporary.moveFileTo (config);
    }

#if JUCE_WINDOWS
    // One list for the whole process, so that servers alive at the same time do not take the same
    // slot.
    static juce::Array<int>& slotsInUse()
    {
        static juce::Array<int> slots;
        return slots;
    }

    int slot = 0;
#else
    static inline int serial = 0;
    juce::ChildProcess process;
#endif
    juce::File folder;
    juce::DynamicObject::Ptr root { new juce::DynamicObject() };
    int port = 0;
};

/** A port on 127.0.0.1 that nothing listens on. */
inline int closedPort()
{
    juce::StreamingSocket socket;
    // Port 0 lets the system pick a free port. The socket closes when the function returns, after
    // the number has been read, so the port is left without a listener.
    socket.createListener (0, "127.0.0.1");
    return socket.getBoundPort();
}

/** An Ed25519 key pair made with the openssl tool; signs installers in the appended
    form that InstallerPlatform checks. */
class Signer
{
public:
    explicit Signer (const juce::File& folderToUse)
        : folder (folderToUse.getChildFile ("signer-" + juce::String (++serial)))
    {
        folder.createDirectory();
        const auto key = path ("key.pem");
        runProgram ({ "openssl", "genpkey", "-algorithm", "ed25519", "-out", key });
        runProgram ({ "openssl", "pkey", "-in", key, "-pubout", "-outform", "DER", "-out", path ("public.der") });

        juce::MemoryBlock der;
        folder.getChildFile ("public.der").loadFileAsData (der);
        EXPECT_GE (der.getSize(), (size_t) 32);
        // An Ed25519 public key in DER form ends with its 32 raw bytes: of 44 bytes, the first 12
        // are the header.
        rawKey.append (static_cast<const char*> (der.getData()) + der.getSize() - 32, 32);
        folder.getChildFile ("public.raw").replaceWithData (rawKey.getData(), rawKey.getSize());
        // The key id is the SHA-256 digest of the raw key, not of its DER form, which is why the
        // raw bytes were saved to a file first.
        runProgram ({ "openssl", "dgst", "-sha256", "-binary", "-out", path ("keyid.bin"), path ("public.raw") });
    }

    // A group size of 0 leaves out the spaces, so 32 bytes give 64 digits.
    juce::String publicKeyHex() const { return juce::String::toHexString (rawKey.getData(), (int) rawKey.getSize(), 0); }

    /** The payload followed by its signature block. */
    juce::MemoryBlock sign (const juce::MemoryBlock& payload) const
    {
        folder.getChildFile ("payload").replaceWithData (payload.getData(), payload.getSize());
        // What gets signed is the binary SHA-256 digest of the payload, not the payload itself.
        // The option -rawin below hands openssl that digest as the message, since Ed25519 does its
        // own hashing.
        runProgram ({ "openssl", "dgst", "-sha256", "-binary", "-out", path ("digest.bin"), path ("payload") });
        runProgram ({ "openssl", "pkeyutl", "-sign", "-inkey", path ("key.pem"), "-rawin", "-in", path ("digest.bin"), "-out", path ("signature.bin") });

        juce::MemoryBlock keyId, signature;
        folder.getChildFile ("keyid.bin").loadFileAsData (keyId);
        folder.getChildFile ("signature.bin").loadFileAsData (signature);
        EXPECT_EQ (keyId.getSize(), (size_t) InstallerPlatform::keyIdBytes);
        EXPECT_EQ (signature.getSize(), (size_t) InstallerPlatform::signatureBytes);

        // The order is payload, 8-byte marker, key id, signature. With a 32-byte id and a 64-byte
        // signature the block adds 104 bytes, so a payload of 100 bytes becomes 204.
        auto signedFile = payload;
        signedFile.append ("ORVELSIG", 8);
        signedFile.append (keyId.getData(), keyId.getSize());
        signedFile.append (signature.getData(), signature.getSize());
        return signedFile;
    }

private:
    juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }

    static inline int serial = 0;
    juce::File folder;
    juce::MemoryBlock rawKey;
};

/** A shell-script installer that writes the marker file when it runs. */
inline juce::MemoryBlock makeInstaller (const juce::File& marker, size_t paddingBytes = 0)
{
    juce::String script;
    // The path stands in single quotes, so it may contain spaces but no single quote.
    script << "#!/bin/sh\necho started > '" << marker.getFullPathName() << "'\nexit 0\n";
    // The padding comes after the exit and is a shell comment, so it changes the size of the file
    // and not what it does.
    script << juce::String::repeatedString ("#", (int) paddingBytes) << "\n";
    // The byte count leaves out the terminating zero, so the block holds the script text alone.
    return juce::MemoryBlock (script.toRawUTF8(), script.getNumBytesAsUTF8());
}

/** Records every notification, with the thread it arrived on. */
struct Recorder : public OrvelUpdateChecker::Listener
{
    enum class Kind
    {
        started,
        finished,
        progress,
        downloadFinished
    };

    struct Event
    {
        Event (Kind k, bool onMessage, const UpdateInfo& i = {}) : kind (k), onMessageThread (onMessage), info (i) {}

        Kind kind;
        bool onMessageThread;
        UpdateInfo info;
        float fraction = 0.0f;
        bool success = false;
        juce::String message;
    };

    void updateCheckStarted() override
    {
        // Stored before the hook runs, so the hook can already find it and events caused by the
        // hook come after it.
        add (Event (Kind::started, isMessageThread()));

        if (onStarted)
            onStarted();
    }

    void updateCheckFinished (const UpdateInfo& result) override
    {
        add (Event (Kind::finished, isMessageThread(), result));

        if (onFinished)
            onFinished (result);
    }

    void updateDownloadProgress (float fraction) override
    {
        Event e (Kind::progress, isMessageThread());
        e.fraction = fraction;
        add (e);
    }

    void updateDownloadFinished (bool success, const juce::String& message) override
    {
        Event e (Kind::downloadFinished, isMessageThread());
        e.success = success;
        e.message = message;
        add (e);

        // The hook gets no arguments; it can read the outcome through last().
        if (onDownloadFinished)
            onDownloadFinished();
    }

    int count (Kind kind) const
    {
        int n = 0;

        for (const auto& e : events)
            n += e.kind == kind ? 1 : 0;

        return n;
    }

    // Returns the newest event of that kind, or null if there is none. The pointer leads into the
    // events vector, so it is valid only until another event is added or the vector is cleared.
    const Event* last (Kind kind) const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->kind == kind)
                return &*it;

        return nullptr;
    }

    std::vector<float> fractions() const
    {
        std::vector<float> result;

        for (const auto& e : events)
            if (e.kind == Kind::progress)
                result.push_back (e.fraction);

        return result;
    }

    // Has no lock: tests read it on the message thread and count on the notifications arriving
    // there too.
    std::vector<Event> events;
    // The hooks are optional and run inside the notification, so what they call on the checker
    // happens while it is still telling its listeners.
    std::function<void()> onStarted;
    std::function<void (const UpdateInfo&)> onFinished;
    std::function<void()> onDownloadFinished;

private:
    static bool isMessageThread() { return juce::MessageManager::getInstance()->isThisTheMessageThread(); }
    void add (const Event& e) { events.push_back (e); }
};

/** Each test gets its own folder, temporary folder for downloads, server address and
    an empty trusted-key list. */
class UpdaterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        downloads = folder.get().getChildFile ("tmp");
        downloads.createDirectory();
        setVariable (tempFolderVariable, downloads.getFullPathName());
        // Replaces any address set outside the tests until useServer gives the test's own.
        setVariable ("ORVEL_UPDATE_URL", "");
        // The trusted keys belong to the process and not to a test, so they are reset here and
        // again in TearDown.
        InstallerPlatform::setTrustedKeys ({});
    }

    void TearDown() override
    {
        clearVariable (tempFolderVariable);
        clearVariable ("ORVEL_UPDATE_URL");
        InstallerPlatform::setTrustedKeys ({});
    }

    static void useServer (const juce::String& base) { setVariable ("ORVEL_UPDATE_URL", base); }

    // The variable that names the temporary folder (JUCE's tempDirectory).
#if JUCE_WINDOWS
    static constexpr const char* tempFolderVariable = "TMP";
#else
    static constexpr const char* tempFolderVariable = "TMPDIR";
#endif

    /** Runs one check and waits for its result. */
    static UpdateInfo check (OrvelUpdateChecker& checker, Recorder& recorder, int timeoutMs = 20000)
    {
        // The recorder must already be a listener of this checker, or the wait times out. It may
        // hold earlier results, so the wait is for one more than now.
        const auto before = recorder.count (Recorder::Kind::finished);
        checker.checkForUpdates();
        EXPECT_TRUE (waitUntil ([&]
                                { return recorder.count (Recorder::Kind::finished) > before; },
                                timeoutMs));
        // The result can arrive while the worker is still finishing; joining it leaves the checker
        // idle for the next step.
        checker.waitForThreadToExit (5000);
        const auto* e = recorder.last (Recorder::Kind::finished);
        // After a timeout the test is marked as failed but goes on, with an earlier result if
        // there is one and otherwise a default one.
        return e != nullptr ? e->info : UpdateInfo {};
    }

    /** Runs one download and waits for its end. */
    static void download (OrvelUpdateChecker& checker, Recorder& recorder, int timeoutMs = 30000)
    {
        const auto before = recorder.count (Recorder::Kind::downloadFinished);
        // Needs an earlier check that found an update. Otherwise the request is refused without a
        // notification and the wait uses up its whole timeout.
        checker.startDownload();
        EXPECT_TRUE (waitUntil ([&]
                                { return recorder.count (Recorder::Kind::downloadFinished) > before; },
                                timeoutMs));
        checker.waitForThreadToExit (5000);
    }

    // The first member, so it is constructed before the others and destroyed after them; JUCE's
    // message manager exists for the whole test.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    TempFolder folder;
    juce::File downloads;
};

} // namespace updater_test
