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

// Wine's trust verification checks that the signature matches the file but not
// that its certificate leads to a trusted root, so the test signer's certificate
// needs no place in the system's stores.
TEST_F (WindowsInstaller, OnlyADownloadWhoseSignatureVerifiesIsStarted)
{
    TestServer server (folder.get());
    useServer (server.base());

    OrvelUpdateChecker checker;
    Recorder recorder;
    checker.addListener (&recorder);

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
        server.setRoute ("/installer", TestServer::makeFileRoute (body));
        server.setDocument (R"({"version": "2.0.0", "win_url": ")" + server.base() + R"(/installer", "win_installer": ")" + c.savedAs + R"("})");

        const auto info = check (checker, recorder);
        ASSERT_TRUE (info.updateAvailable) << info.error;
        download (checker, recorder);

        const auto* finished = recorder.last (Kind::downloadFinished);
        ASSERT_NE (finished, nullptr);
        EXPECT_EQ (finished->success, c.started) << c.served;
        EXPECT_EQ (finished->message, c.started ? juce::String() : utf8 (incomplete)) << c.served;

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

TEST_F (WindowsInstaller, AFileTheShellCannotStartIsAFailedStart)
{
    const auto notAProgram = folder.get().getChildFile ("Setup.exe");
    ASSERT_TRUE (notAProgram.replaceWithText ("not a program"));

    EXPECT_FALSE (InstallerPlatform::launch (notAProgram));
    EXPECT_FALSE (InstallerPlatform::launch (folder.get().getChildFile ("missing.exe")));
}

#endif
