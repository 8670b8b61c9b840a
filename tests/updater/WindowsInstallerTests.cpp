#include "UpdaterTestSupport.h"

// The Windows layer: the system's Authenticode verification decides, and a verified
// installer is opened through the shell. The installers come from
// with_signed_installers.sh: one unsigned, one signed, one changed after signing.
#if JUCE_WINDOWS

using namespace updater_test;
using Kind = Recorder::Kind;

namespace
{
const char* const incomplete = "Download cancelado ou incompleto.";

juce::File testInstallers()
{
    const auto* folder = std::getenv ("ORVEL_TEST_INSTALLERS");
    EXPECT_NE (folder, nullptr) << "run under tests/updater/with_signed_installers.sh";
    return juce::File (juce::String (folder != nullptr ? folder : ""));
}

/** What the stand-in installer leaves when it runs: the number of its arguments,
    then each of them. */
juce::File markerOf (const juce::File& installer)
{
    return installer.getSiblingFile (installer.getFileName() + ".ran");
}

juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}
} // namespace

using WindowsInstaller = UpdaterTest;

// One server, checker and listener; serves /installer and downloads it under a name.
class WindowsDownload : public UpdaterTest
{
protected:
    void SetUp() override
    {
        UpdaterTest::SetUp();
        useServer (server.base());
        checker.addListener (&recorder);
    }

    /** Checks, downloads the installer served now as the given name and returns how
        the download ended. */
    Recorder::Event downloadAs (const juce::String& name)
    {
        auto* document = new juce::DynamicObject();
        document->setProperty ("version", "2.0.0");
        document->setProperty ("win_url", server.base() + "/installer");
        document->setProperty ("win_installer", name);
        server.setDocument (juce::JSON::toString (juce::var (document)));

        const auto info = check (checker, recorder);
        EXPECT_TRUE (info.updateAvailable) << info.error;
        download (checker, recorder);

        const auto* finished = recorder.last (Kind::downloadFinished);
        EXPECT_NE (finished, nullptr);
        return finished != nullptr ? *finished : Recorder::Event (Kind::downloadFinished, false);
    }

    void serve (const juce::File& body) { server.setRoute ("/installer", TestServer::makeFileRoute (body)); }

    TestServer server { folder.get() };
    Recorder recorder;
    OrvelUpdateChecker checker;
};

// Wine's trust verification checks that the signature matches the file but not
// that its certificate leads to a trusted root, so the test signer's certificate
// needs no place in the system's stores.
TEST_F (WindowsDownload, OnlyAnInstallerWhoseSignatureVerifiesIsStarted)
{
    const struct
    {
        const char* served;
        const char* savedAs;
        bool started;
    } cases[] = {
        { "unsigned.exe", "Orvel Setup unsigned.exe", false },
        { "tampered.exe", "Orvel Setup tampered.exe", false },
        // Last: refused installers started all the same would have left their
        // markers by the time this one's appears.
        { "signed.exe", "Orvel Setup signed.exe", true },
    };

    for (const auto& c : cases)
    {
        const auto body = testInstallers().getChildFile (c.served);
        ASSERT_TRUE (body.existsAsFile()) << body.getFullPathName();
        serve (body);

        const auto finished = downloadAs (c.savedAs);
        EXPECT_EQ (finished.success, c.started) << c.served;
        EXPECT_EQ (finished.message, c.started ? juce::String() : utf8 (incomplete)) << c.served;

        // Saved whole under its own name directly in the temporary folder, through
        // the Windows temporary-folder setting (TMP), and left there.
        EXPECT_EQ (contentsOf (downloads.getChildFile (c.savedAs)), contentsOf (body)) << c.served;
    }

    // Started with no arguments: the shell got the path as the file to open, not
    // inside a command line.
    const auto started = markerOf (downloads.getChildFile ("Orvel Setup signed.exe"));
    ASSERT_TRUE (waitUntil ([&]
                            { return started.existsAsFile(); },
                            30000))
        << "the signed installer was not started";
    EXPECT_EQ (started.loadFileAsString().trim(), "0");

    for (const auto& c : cases)
    {
        if (! c.started)
        {
            EXPECT_FALSE (markerOf (downloads.getChildFile (c.savedAs)).exists()) << c.served << " was started";
        }
    }
}

TEST_F (WindowsDownload, TheInstallerLandsDirectlyInTheTemporaryFolderWhateverItsName)
{
    const auto body = folder.get().getChildFile ("body");
    ASSERT_TRUE (body.replaceWithText ("not an installer"));
    serve (body);

    const auto defaultName = "OrvelDelay-Windows-Installer.exe";
    const struct
    {
        juce::String name;
        juce::String savedAs;
    } cases[] = {
        { "..\\..\\escaped.exe", "escaped.exe" },
        { "C:\\Windows\\Temp\\system.exe", "system.exe" },
        { "Z:escaped.exe", "Zescaped.exe" }, // not relative to drive Z:'s working folder
        { "Setup.exe::$DATA", "Setup.exe$DATA" }, // not a stream of Setup.exe
        // Names that Windows reads as the folder itself.
        { "...", defaultName },
        { " ", defaultName },
        { "dir/. .", defaultName },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (downloadAs (c.name).message, utf8 (incomplete)) << c.name;

        const auto saved = downloads.getChildFile (c.savedAs);
        EXPECT_EQ (saved.loadFileAsString(), "not an installer") << c.name;
        EXPECT_EQ (downloads.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << c.name;
        saved.deleteFile();
    }

    // Nothing was written anywhere else.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    EXPECT_FALSE (folder.get().getParentDirectory().getChildFile ("escaped.exe").exists());
}

TEST_F (WindowsInstaller, AFileTheShellCannotStartIsAFailedStart)
{
    const auto notAProgram = folder.get().getChildFile ("Setup.exe");
    ASSERT_TRUE (notAProgram.replaceWithText ("not a program"));

    EXPECT_FALSE (InstallerPlatform::launch (notAProgram));
    EXPECT_FALSE (InstallerPlatform::launch (folder.get().getChildFile ("missing.exe")));
}

#endif
