/*
 * Follows an update from the checked document through the download to the saved, verified and
 * started installer. The DownloadTest fixture holds one server, checker and recorder;
 * checkAndDownload() publishes a document, checks it, downloads what it names and returns the
 * final event. Test installers create the marker file when they run, so its presence proves a
 * start, while the owner's execute bit shows whether a start was even attempted. Signature tests
 * set the trusted keys before downloading, because a file is started only if one of those keys
 * verifies it.
 */
#include "UpdaterTestSupport.h"

#include <optional>
#include <string>

#include <sys/stat.h>

using namespace updater_test;
using Kind = Recorder::Kind;

namespace
{
// Shared by broken transfers, failed verification and a start that fails, so tests that need to
// tell these apart look at the file as well.
const char* const incomplete = "Download cancelado ou incompleto.";
const char* const diskWriteFailed = "Não foi possível gravar o instalador em disco.";

// Status 0 stands for no HTTP response at all, as with a refused connection or an address that is
// not HTTP.
juce::String httpError (int status) { return utf8 ("Falha ao baixar instalador (HTTP ") + juce::String (status) + ")."; }

// Builds a document whose version 2.0.0 is newer than the running 1.0.0, so the check offers a
// download. An empty winUrl makes the checker fall back to winInstaller.
juce::String documentFor (const juce::String& winUrl, const juce::String& winInstaller = {}, juce::int64 size = 0)
{
    auto* document = new juce::DynamicObject();
    document->setProperty ("version", "2.0.0");
    document->setProperty ("win_url", winUrl);
    document->setProperty ("win_installer", winInstaller);

    // A size of 0 leaves the field out altogether, which is how tests ask for a download of
    // unknown size.
    if (size > 0)
        document->setProperty ("size", size);

    // The var takes over the object created above and frees it when the text is done.
    return juce::JSON::toString (juce::var (document));
}

bool waitForFile (const juce::File& file, int timeoutMs)
{
    // Counts sleeps rather than clock time: 10000 ms allows up to 500 rounds of 20 ms, and a slow
    // machine may take somewhat longer.
    for (int waited = 0; waited < timeoutMs && ! file.existsAsFile(); waited += 20)
        juce::Thread::sleep (20);

    // Looks once more, so a file that appeared during the last sleep still counts.
    return file.existsAsFile();
}

// Starting an installer first makes it executable, so a file that never became
// executable was never started; no need to wait for what it would have done.
bool madeExecutable (const juce::File& file)
{
    struct stat info;
    // A missing file makes stat() fail and counts as not executable, so callers need not check
    // that it exists.
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & S_IXUSR) != 0;
}

juce::MemoryBlock contentsOf (const juce::File& file)
{
    // Stays empty if the file cannot be read, which then fails a comparison with a non-empty
    // installer.
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

// One server, checker and listener; serves /installer and checks for it.
class DownloadTest : public UpdaterTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first because the lines below already use its folder.
        UpdaterTest::SetUp();
        server = std::make_unique<TestServer> (folder.get());
        useServer (server->base());
        checker = std::make_unique<OrvelUpdateChecker>();
        checker->addListener (&recorder);
        marker = folder.get().getChildFile ("installer-ran");
    }

    void TearDown() override
    {
        // The checker goes before the server and while the recorder still exists, since its thread
        // may be using both. The base fixture is torn down last because the server was given its
        // folder.
        checker.reset();
        server.reset();
        UpdaterTest::TearDown();
    }

    juce::File writeBody (const juce::MemoryBlock& data)
    {
        // The counter gives each body its own file, body-1, body-2 and so on, so several routes
        // can be prepared before any of them is requested.
        const auto file = folder.get().getChildFile ("body-" + juce::String (++bodies));
        file.replaceWithData (data.getData(), data.getSize());
        return file;
    }

    void serveInstaller (const juce::MemoryBlock& data, const juce::String& path = "/installer")
    {
        server->setRoute (path, TestServer::makeFileRoute (writeBody (data)));
    }

    /** Checks against a document and downloads what it names. */
    const Recorder::Event& checkAndDownload (const juce::String& document)
    {
        // Drops the previous run's events so that the counts below cover this run only. It also
        // ends the life of an event reference returned earlier, so callers must read a result
        // before calling again.
        recorder.events.clear();
        server->setDocument (document);
        const auto info = check (*checker, recorder);
        // Without an offered update there is nothing to download, so this points at the document
        // or the check instead of the transfer.
        EXPECT_TRUE (info.updateAvailable) << info.error;
        download (*checker, recorder);

        // Returned when no result arrived; static, so the reference stays valid after the function
        // ends.
        static const Recorder::Event none (Kind::downloadFinished, false);
        const auto* finished = recorder.last (Kind::downloadFinished);
        // Both a missing and a repeated result notification are errors.
        EXPECT_EQ (recorder.count (Kind::downloadFinished), 1);
        return finished != nullptr ? *finished : none;
    }

    juce::String installerUrl (const juce::String& path = "/installer") const { return server->base() + path; }

    // Held by pointer so that TearDown() can choose the order of destruction and a test can
    // destroy the checker early.
    std::unique_ptr<TestServer> server;
    std::unique_ptr<OrvelUpdateChecker> checker;
    Recorder recorder;
    // Path that the test installers create when they run; nothing exists there at the start.
    juce::File marker;
    int bodies = 0;
};
} // namespace

using UpdateDownload = DownloadTest;

// The complete successful path: the right key, an exact size and a runnable file.
TEST_F (UpdateDownload, SignedInstallerIsSavedVerifiedAndStarted)
{
    const Signer signer (folder.get());
    // Two keys separated by a comma and a space. The first has 2 + 62 = 64 hex digits but did not
    // sign this file, so verification must go on to the second.
    InstallerPlatform::setTrustedKeys ("00" + juce::String::repeatedString ("11", 31) + ", " + signer.publicKeyHex());

    const auto installer = signer.sign (makeInstaller (marker, 150000));
    serveInstaller (installer);

    // Passes the size after signing, because the signed file is what gets transferred and progress
    // is measured against it.
    const auto& finished = checkAndDownload (documentFor (installerUrl(), "Orvel Setup.sh", (juce::int64) installer.getSize()));
    EXPECT_TRUE (finished.success);
    EXPECT_TRUE (finished.message.isEmpty()) << finished.message;
    EXPECT_TRUE (finished.onMessageThread);
    // The installer runs as a process of its own, so success may be reported before the marker
    // appears.
    EXPECT_TRUE (waitForFile (marker, 10000)) << "the installer did not run";

    const auto target = downloads.getChildFile ("Orvel Setup.sh");
    EXPECT_EQ (contentsOf (target), installer);

    struct stat info;
    // lstat() does not follow links, so the type and mode checked below belong to the entry
    // itself.
    ASSERT_EQ (::lstat (target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISREG (info.st_mode));
    // Full access for the owner and none for group or others, so other accounts can neither
    // replace the contents nor read them.
    EXPECT_EQ (info.st_mode & 0777, (mode_t) 0700);

    // One progress notification per 64 KiB chunk, ending at the whole size.
    const auto fractions = recorder.fractions();
    // Division rounded up: 150000 bytes would give 215535 / 65536 = 3 chunks, the last one
    // partial. ASSERT, because front() and back() need a non-empty list.
    ASSERT_EQ (fractions.size(), (installer.getSize() + 65535) / 65536);
    EXPECT_FLOAT_EQ (fractions.front(), 65536.0f / (float) installer.getSize());
    EXPECT_FLOAT_EQ (fractions.back(), 1.0f);
}

// Progress is measured against the size in the document, not against the length the server sends,
// and it is not clamped.
TEST_F (UpdateDownload, ProgressFollowsTheDocumentsSize)
{
    const auto body = makeInstaller (marker, 200000);
    serveInstaller (body);
    const auto length = (juce::int64) body.getSize();

    // For 200000 bytes and a stated size of 100000 the last fraction is 2.0. With size 0 there is
    // nothing to divide by, so no progress is reported and the last column is not read.
    const struct
    {
        juce::int64 size;
        float lastFraction;
    } cases[] = {
        { length, 1.0f },
        { length / 2, (float) length / (float) (length / 2) },
        { 0, 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto& finished = checkAndDownload (documentFor (installerUrl(), "progress.sh", c.size));
        EXPECT_FALSE (finished.success); // not signed
        const auto fractions = recorder.fractions();

        if (c.size == 0)
        {
            EXPECT_TRUE (fractions.empty());
            continue;
        }

        // Three full chunks cover 196608 bytes, so a body of about 200000 needs a fourth.
        ASSERT_EQ (fractions.size(), (size_t) 4) << c.size;
        EXPECT_TRUE (std::is_sorted (fractions.begin(), fractions.end()));
        EXPECT_FLOAT_EQ (fractions.back(), c.lastFraction);

        for (const auto& e : recorder.events)
            EXPECT_TRUE (e.onMessageThread);

        // The result comes after the last progress notification.
        EXPECT_EQ (recorder.events.back().kind, Kind::downloadFinished);
    }
}

// A request without a usable answer must carry its status in the message, or 0 if there was none.
TEST_F (UpdateDownload, FailedRequestsReportTheirStatus)
{
    const Signer signer (folder.get());
    InstallerPlatform::setTrustedKeys (signer.publicKeyHex());
    // Correctly signed by a trusted key, so if the file: address were honoured the installer would
    // really run and leave the marker.
    const auto installer = writeBody (signer.sign (makeInstaller (marker)));
    // Only listens, so that an attempt on the ftp: address is counted.
    const TestServer other (folder.get());

    const struct
    {
        juce::String url;
        juce::String message;
    } cases[] = {
        { installerUrl ("/missing"), httpError (404) },
        { "http://127.0.0.1:" + juce::String (closedPort()) + "/installer", httpError (0) },
        { "file://" + installer.getFullPathName(), httpError (0) },
        { "ftp://127.0.0.1:" + juce::String (other.getPort()) + "/installer", httpError (0) },
        { "javascript:alert(1)", httpError (0) },
    };

    for (const auto& c : cases)
    {
        const auto& finished = checkAndDownload (documentFor (c.url, "failing.sh"));
        EXPECT_FALSE (finished.success) << c.url;
        EXPECT_EQ (finished.message, c.message) << c.url;
        EXPECT_TRUE (recorder.fractions().empty());
    }

    server->setRoute ("/error", TestServer::makeRoute (500, "broken"));
    EXPECT_EQ (checkAndDownload (documentFor (installerUrl ("/error"), "failing.sh")).message, httpError (500));

    EXPECT_EQ (other.count ("connect"), 0);
    EXPECT_FALSE (marker.exists());
}

// Each row breaks one link in the chain from transfer to start, and they all end in the same
// message. What separates them is the execute bit, which only the verified row may get.
TEST_F (UpdateDownload, InstallersThatDoNotVerifyAreNeverStarted)
{
    const Signer signer (folder.get());
    // Signs with a key of its own that is never put among the trusted ones.
    const Signer stranger (folder.get());
    const auto good = signer.sign (makeInstaller (marker, 1000));

    auto tampered = good;
    // Flips a single bit in a copy, so the size and the attached signature stay as they were.
    static_cast<char*> (tampered.getData())[30] ^= 1;

    auto truncated = TestServer::makeFileRoute (writeBody (good));
    // Only half of the bytes are sent, so the transfer ends short of the full body.
    truncated.getDynamicObject()->setProperty ("truncate_to", (int) good.getSize() / 2);
    truncated.getDynamicObject()->setProperty ("pause_before_close", 0.3);

    auto oversized = TestServer::makeFileRoute (writeBody (good));
    // Declares one byte more than the cap while the body stays small, which spares the test from
    // sending a huge file.
    oversized.getDynamicObject()->setProperty ("content_length", OrvelUpdateChecker::maxInstallerBytes + 1);
    oversized.getDynamicObject()->setProperty ("pause_before_close", 0.3);

    // 3 control bytes, 14 characters and the terminating zero make 18. Signing it gives a file
    // that verifies but cannot be executed.
    const auto notAProgram = juce::MemoryBlock ("\x01\x02\x03 not a program", 18);

    const struct
    {
        const char* what;
        juce::var route;
        juce::String trustedKeys;
        // Set only for the signed file that is not a program: it passes verification and becomes
        // executable, and then the start fails.
        bool verifies = false;
    } cases[] = {
        { "tampered", TestServer::makeFileRoute (writeBody (tampered)), signer.publicKeyHex() },
        { "signed by an unknown key", TestServer::makeFileRoute (writeBody (stranger.sign (makeInstaller (marker)))), signer.publicKeyHex() },
        { "no trusted key configured", TestServer::makeFileRoute (writeBody (good)), {} },
        { "malformed trusted key", TestServer::makeFileRoute (writeBody (good)), signer.publicKeyHex().substring (2) },
        { "unsigned", TestServer::makeFileRoute (writeBody (makeInstaller (marker))), signer.publicKeyHex() },
        { "empty body", TestServer::makeRoute (200, ""), signer.publicKeyHex() },
        { "truncated", truncated, signer.publicKeyHex() },
        { "larger than the cap", oversized, signer.publicKeyHex() },
        { "signed but not a program", TestServer::makeFileRoute (writeBody (signer.sign (notAProgram))), signer.publicKeyHex(), true },
    };

    for (const auto& c : cases)
    {
        // Keys change from row to row, so they are set before the download. The malformed one
        // lacks its first two hex digits and is thus one byte short.
        InstallerPlatform::setTrustedKeys (c.trustedKeys);
        server->setRoute ("/installer", c.route);
        const auto& finished = checkAndDownload (documentFor (installerUrl(), "unverified.sh"));
        EXPECT_FALSE (finished.success) << c.what;
        EXPECT_EQ (finished.message, utf8 (incomplete)) << c.what;
        EXPECT_EQ (madeExecutable (downloads.getChildFile ("unverified.sh")), c.verifies) << c.what << ": only a verified file is ever started";
    }

    // The empty download leaves an empty file behind.
    server->setRoute ("/installer", TestServer::makeRoute (200, ""));
    checkAndDownload (documentFor (installerUrl(), "empty.sh"));
    EXPECT_TRUE (downloads.getChildFile ("empty.sh").existsAsFile());
    EXPECT_EQ (downloads.getChildFile ("empty.sh").getSize(), 0);
    // An empty file has no signature, so it stays on disk without ever becoming executable.
    EXPECT_FALSE (madeExecutable (downloads.getChildFile ("empty.sh")));
    EXPECT_FALSE (marker.exists());
}

// Saves installers under hostile names and checks that each lands as a plain entry in the
// downloads folder. The body is unsigned, so it is saved but never started, and only the location
// and contents matter.
TEST_F (UpdateDownload, TheFileAlwaysLandsDirectlyInTheTemporaryFolder)
{
    const auto body = makeInstaller (marker);
    serveInstaller (body);
    serveInstaller (body, "/dir/Setup.exe");
    const juce::String defaultName ("OrvelDelay-Windows-Installer.exe");
    // Built from this test's folder name, so an unrelated file in the parent folder is unlikely to
    // be mistaken for an escaped one.
    const auto escaped = folder.get().getFileName() + "-escaped";

    // Decoys where a name read as a path would point: a home folder with files, an
    // empty one (a removable directory) and the working folder.
    const auto home = folder.get().getChildFile ("home");
    // Kept empty because a non-empty folder would survive a plain delete and hide the mistake of
    // removing "~" as a path.
    const auto emptyHome = folder.get().getChildFile ("empty-home");
    const auto work = folder.get().getChildFile ("work");
    const juce::StringArray decoyNames { "~", "~user", "~zzz", "x", defaultName };
    // Joins the text by hand, because juce::File::getChildFile() treats a name starting with '~'
    // as an absolute path and would leave the given folder.
    auto inside = [] (const juce::File& place, const juce::String& name)
    { return juce::File (place.getFullPathName() + "/" + name); };

    emptyHome.createDirectory();

    for (const auto& place : { home, work })
    {
        place.createDirectory();

        for (const auto& name : decoyNames)
            ASSERT_TRUE (inside (place, name).replaceWithText ("decoy"));
    }

    // The working folder and HOME belong to the whole process, so both are remembered here and
    // restored before the final checks.
    const auto previousWorkingFolder = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (work.setAsCurrentWorkingDirectory());
    const auto* previousHome = std::getenv ("HOME");
    // Copies the text, since the pointer from getenv() may become invalid once setenv() changes
    // the variable.
    const auto savedHome = previousHome != nullptr ? std::optional<std::string> (previousHome) : std::nullopt;

    // Both kinds of slash separate folders and only the last part counts, so "a/b\c" becomes "c".
    // The characters < > : " | ? * are dropped, turning q<u>o:t"e?s*.exe into "quotes.exe". If
    // nothing usable remains, as with "..", "/" or "~\", the default name is used. Other shell
    // characters and a leading '~' are ordinary parts of a name and stay.
    const struct
    {
        juce::String document;
        juce::String savedAs;
        juce::String home;
    } cases[] = {
        { documentFor (installerUrl(), "../../" + escaped), escaped, home.getFullPathName() },
        { documentFor (installerUrl(), "a/b\\c"), "c", home.getFullPathName() },
        { documentFor (installerUrl(), ".."), defaultName, home.getFullPathName() },
        { documentFor (installerUrl(), "dir/."), defaultName, home.getFullPathName() },
        { documentFor (installerUrl(), "/"), defaultName, home.getFullPathName() },
        { documentFor (installerUrl(), ""), defaultName, home.getFullPathName() },
        { documentFor (installerUrl(), "<>:\"|?*"), defaultName, home.getFullPathName() },
        { documentFor (installerUrl(), "..\\..\\win.exe"), "win.exe", home.getFullPathName() },
        { documentFor (installerUrl(), "$(touch pwned); rm -rf x|y `id` &.sh"), "$(touch pwned); rm -rf xy `id` &.sh", home.getFullPathName() },
        { documentFor (installerUrl(), "q<u>o:t\"e?s*.exe"), "quotes.exe", home.getFullPathName() },
        { documentFor ({}, installerUrl ("/dir/Setup.exe")), "Setup.exe", home.getFullPathName() },
        { documentFor (installerUrl(), "~"), "~", home.getFullPathName() },
        { documentFor (installerUrl(), "~"), "~", emptyHome.getFullPathName() },
        { documentFor (installerUrl(), "~user"), "~user", home.getFullPathName() },
        { documentFor (installerUrl(), "~zzz"), "~zzz", home.getFullPathName() },
        { documentFor (installerUrl(), "~/x"), "x", home.getFullPathName() },
        { documentFor (installerUrl(), "a/~"), "~", "" },
        { documentFor (installerUrl(), "~\\x"), "x", home.getFullPathName() },
        { documentFor (installerUrl(), "x\\~"), "~", emptyHome.getFullPathName() },
        { documentFor (installerUrl(), "~\\.."), defaultName, home.getFullPathName() },
        { documentFor (installerUrl(), "~\\"), defaultName, home.getFullPathName() },
    };

    for (const auto& c : cases)
    {
        ::setenv ("HOME", c.home.toRawUTF8(), 1);
        // The result is ignored: without a signature the download fails, but the file has been
        // saved by then.
        checkAndDownload (c.document);
        const auto saved = inside (downloads, c.savedAs);
        EXPECT_EQ (saved.getParentDirectory(), downloads) << c.savedAs;
        EXPECT_EQ (contentsOf (saved), body) << c.savedAs;
        // Lets the next row start without an old file, as several rows share a name, and leaves
        // the folder empty for the count below.
        saved.deleteFile();
    }

    // An unset variable differs from an empty one, so HOME is removed again if it did not exist
    // before.
    if (savedHome.has_value())
        ::setenv ("HOME", savedHome->c_str(), 1);
    else
        ::unsetenv ("HOME");

    previousWorkingFolder.setAsCurrentWorkingDirectory();

    // Nothing was written or removed anywhere else.
    EXPECT_EQ (downloads.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_FALSE (folder.get().getChildFile (escaped).exists());
    EXPECT_FALSE (folder.get().getParentDirectory().getChildFile (escaped).exists());
    // This file would appear in the working folder if the name containing $(touch pwned) had ever
    // reached a shell.
    EXPECT_FALSE (work.getChildFile ("pwned").exists());
    EXPECT_FALSE (marker.exists());
    // Replacing an old file named "~" must not delete the home folder, which an empty one would
    // allow.
    EXPECT_TRUE (emptyHome.isDirectory());

    for (const auto& place : { home, work })
    {
        // The count catches added files and the contents below catch overwritten ones.
        EXPECT_EQ (place.getNumberOfChildFiles (juce::File::findFilesAndDirectories), decoyNames.size()) << place.getFullPathName();

        for (const auto& name : decoyNames)
            EXPECT_EQ (inside (place, name).loadFileAsString(), "decoy") << place.getFullPathName() << "/" << name;
    }
}

TEST_F (UpdateDownload, AnOldFileIsReplacedAndALinkIsNeverFollowed)
{
    const Signer signer (folder.get());
    InstallerPlatform::setTrustedKeys (signer.publicKeyHex());
    const auto installer = signer.sign (makeInstaller (marker));
    serveInstaller (installer);

    // A longer old file of the same name: the new one must not be appended or merged.
    const auto target = downloads.getChildFile ("setup.sh");
    // 40000 bytes of old text; leftovers from it would make the comparison with the new installer
    // fail.
    target.replaceWithText (juce::String::repeatedString ("old ", 10000));
    EXPECT_TRUE (checkAndDownload (documentFor (installerUrl(), "setup.sh")).success);
    EXPECT_EQ (contentsOf (target), installer);

    // A planted link to a file elsewhere: the link goes, its target stays untouched.
    const auto victim = folder.get().getChildFile ("victim.txt");
    victim.replaceWithText ("keep me");
    target.deleteFile();
    // ASSERT, because without the link the rest would only repeat the plain case above.
    ASSERT_EQ (::symlink (victim.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()), 0);

    EXPECT_TRUE (checkAndDownload (documentFor (installerUrl(), "setup.sh")).success);
    EXPECT_EQ (victim.loadFileAsString(), "keep me");
    EXPECT_FALSE (target.isSymbolicLink());
    // The link's place is taken by a regular file with the new contents, so the update still
    // succeeds.
    EXPECT_EQ (contentsOf (target), installer);
    // Either of the two started installers may have created the marker; this shows that at least
    // one ran.
    EXPECT_TRUE (waitForFile (marker, 10000));
}

TEST_F (UpdateDownload, ATargetThatCannotBeReplacedIsADiskWriteFailure)
{
    // Unsigned, which does not matter here: writing fails before there is anything to verify, so
    // the message must be the disk one.
    serveInstaller (makeInstaller (marker));

    const auto blocked = downloads.getChildFile ("blocked.sh");
    blocked.createDirectory();
    // The content makes the folder impossible to remove with a plain delete, so the old entry
    // stays in the way.
    blocked.getChildFile ("inside").replaceWithText ("x");

    const auto& finished = checkAndDownload (documentFor (installerUrl(), "blocked.sh"));
    EXPECT_FALSE (finished.success);
    EXPECT_EQ (finished.message, utf8 (diskWriteFailed));
    // Clearing the target must not go as far as deleting a folder with its contents.
    EXPECT_TRUE (blocked.getChildFile ("inside").existsAsFile());

    // A temporary folder that does not exist.
    ::setenv ("TMPDIR", folder.get().getChildFile ("gone").getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (checkAndDownload (documentFor (installerUrl(), "any.sh")).message, utf8 (diskWriteFailed));
}

TEST_F (UpdateDownload, DestroyingTheCheckerEndsAStalledDownloadPromptly)
{
    const Signer signer (folder.get());
    InstallerPlatform::setTrustedKeys (signer.publicKeyHex());
    const auto installer = signer.sign (makeInstaller (marker, 300000));

    auto stalled = TestServer::makeFileRoute (writeBody (installer));
    // 100000 of about 300000 bytes are sent. That fills one chunk of 65536 and leaves 34464, too
    // few for a second, so exactly one progress notification is due.
    stalled.getDynamicObject()->setProperty ("truncate_to", 100000);
    stalled.getDynamicObject()->setProperty ("stall", true);
    server->setRoute ("/installer", stalled);
    // The size has to be in the document, because without it no progress would be reported and the
    // wait below would never end well.
    server->setDocument (documentFor (installerUrl(), "stalled.sh", (juce::int64) installer.getSize()));

    check (*checker, recorder);
    // Called directly instead of through download(), since this transfer will not finish.
    checker->startDownload();
    ASSERT_TRUE (waitUntil ([&]
                            { return recorder.count (Kind::progress) == 1; },
                            20000));

    // The transfer now waits for bytes that never come (its own time-out is 15 s).
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Destruction has to interrupt the blocked read and end the thread; merely waiting for the
    // thread would last until the transfer's time-out.
    checker.reset();
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    // Far below the 15 s time-out, so a pass cannot be due to the transfer expiring by itself.
    EXPECT_LT (elapsed, 4000.0);

    // Delivers what was still queued at destruction, so a late result would be counted on the next
    // line.
    drainMessages();
    EXPECT_EQ (recorder.count (Kind::downloadFinished), 0);
    EXPECT_FALSE (madeExecutable (downloads.getChildFile ("stalled.sh")));
    EXPECT_FALSE (marker.exists());
}
