#include "UpdaterTestSupport.h"

// The Windows build checks no installer signature yet (Authenticode is to come):
// its installer layer verifies nothing and starts nothing, whatever it is given.
#if JUCE_WINDOWS

using namespace updater_test;
using Kind = Recorder::Kind;

namespace
{
const char* const incomplete = "Download cancelado ou incompleto.";

/** A batch-file installer that leaves the marker when it runs, followed by a
    signature block of the appended form with a key id of the trusted key. */
juce::MemoryBlock makeSignedLookingInstaller (const juce::File& marker)
{
    const auto script = "@echo started> \"" + marker.getFullPathName() + "\"\r\n";
    juce::MemoryBlock installer (script.toRawUTF8(), script.getNumBytesAsUTF8());
    installer.append ("ORVELSIG", 8);

    const juce::MemoryBlock keyAndSignature ((size_t) (InstallerPlatform::keyIdBytes + InstallerPlatform::signatureBytes), true);
    installer.append (keyAndSignature.getData(), keyAndSignature.getSize());
    return installer;
}

const auto trustedKey = juce::String::repeatedString ("11", 32);
} // namespace

using WindowsInstaller = UpdaterTest;

TEST_F (WindowsInstaller, NeitherVerifiesNorStartsAnInstaller)
{
    const auto marker = folder.get().getChildFile ("installer-ran");
    const auto installer = folder.get().getChildFile ("Orvel Setup.cmd");
    const auto data = makeSignedLookingInstaller (marker);
    ASSERT_TRUE (installer.replaceWithData (data.getData(), data.getSize()));

    for (const auto& keys : { juce::String(), trustedKey })
    {
        InstallerPlatform::setTrustedKeys (keys);
        EXPECT_FALSE (InstallerPlatform::verify (installer)) << keys;
    }

    // launch reports whether it started the installer; the marker would show
    // one that had been started all the same.
    EXPECT_FALSE (InstallerPlatform::launch (installer));
    drainMessages();
    EXPECT_FALSE (marker.exists()) << "the installer ran";
}

TEST_F (WindowsInstaller, ADownloadLandsInTheTemporaryFolderAndIsNeverStarted)
{
    TestServer server (folder.get());
    useServer (server.base());
    InstallerPlatform::setTrustedKeys (trustedKey);

    const auto marker = folder.get().getChildFile ("installer-ran");
    const auto body = folder.get().getChildFile ("body");
    const auto data = makeSignedLookingInstaller (marker);
    ASSERT_TRUE (body.replaceWithData (data.getData(), data.getSize()));
    server.setRoute ("/installer", TestServer::makeFileRoute (body));
    server.setDocument (R"({"version": "2.0.0", "win_url": ")" + server.base() + R"(/installer", "win_installer": "Orvel Setup.cmd"})");

    OrvelUpdateChecker checker;
    Recorder recorder;
    checker.addListener (&recorder);

    const auto info = check (checker, recorder);
    ASSERT_TRUE (info.updateAvailable) << info.error;
    download (checker, recorder);

    const auto* finished = recorder.last (Kind::downloadFinished);
    ASSERT_NE (finished, nullptr);
    EXPECT_FALSE (finished->success);
    EXPECT_EQ (finished->message, utf8 (incomplete));

    // Saved whole under its own name directly in the temporary folder, through
    // the Windows temporary-folder setting (TMP).
    juce::MemoryBlock saved;
    EXPECT_TRUE (downloads.getChildFile ("Orvel Setup.cmd").loadFileAsData (saved));
    EXPECT_EQ (saved, data);
    EXPECT_EQ (server.count ("request"), 2);

    drainMessages();
    EXPECT_FALSE (marker.exists()) << "the installer ran";
}

#endif
