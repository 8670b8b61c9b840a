/*
 * Checks how redirects between https and http are handled, for the version document and for the
 * installer alike. The one test has two roles, chosen by an environment variable: without it, it
 * prepares certificates and starts the child run; with it, it starts both servers and goes through
 * a table of redirect targets. The outer run passes if the child exits with 0. The verdict rests
 * on the checker's reported errors, on the bytes saved and on the plain server's log, which must
 * show no connection.
 */
#include "UpdaterTestSupport.h"

using namespace updater_test;

namespace
{
// Compared in full with the checker's error, after conversion by utf8() because of the accents.
const char* const connectionFailed = "Não foi possível conectar ao servidor de atualizações.";
// Its presence tells the child run from the outer one; its value is the path of the server's
// certificate.
const char* const certificateVariable = "ORVEL_TEST_TLS_CERT";
const char* const keyVariable = "ORVEL_TEST_TLS_KEY";
// Must exist, as it is both the source of the merged bundle and the mount point.
const char* const systemBundle = "/etc/ssl/certs/ca-certificates.crt";

juce::String documentNaming (const juce::String& winUrl)
{
    auto* document = new juce::DynamicObject();
    document->setProperty ("version", "2.0.0");
    document->setProperty ("win_url", winUrl);
    // The download is saved under this name, which is where the test looks for it.
    document->setProperty ("win_installer", "secure.sh");
    return juce::JSON::toString (juce::var (document));
}
} // namespace

using SecureRedirect = UpdaterTest;

/*  The network library trusts only the system's certificate bundle. So the test makes
    its own certificate authority and runs itself once more in a private mount
    namespace, where the bundle is bind-mounted over with one that also holds the test
    authority; nothing outside that process sees the change. That second run serves
    https from a certificate the authority signed, beside a plain http server.
*/
TEST_F (SecureRedirect, ARequestThatStartsOnHttpsNeverFollowsARedirectToHttp)
{
    if (std::getenv (certificateVariable) == nullptr)
    {
        const auto path = [this] (const char* name)
        { return folder.get().getChildFile (name).getFullPathName(); };

        // The authority has to come first, since its key signs the server certificate made next.
        // Keys are left unencrypted so that openssl never asks for a passphrase.
        ASSERT_TRUE (runProgram ({ "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path ("ca.key"), "-out", path ("ca.crt"), "-days", "2", "-subj", "/CN=Orvel Test Authority" }));
        // The client connects by number, so the address must be in the certificate as an IP entry
        // for the name check to pass.
        ASSERT_TRUE (runProgram ({ "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path ("tls.key"), "-out", path ("tls.crt"), "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-addext", "basicConstraints=critical,CA:FALSE", "-CA", path ("ca.crt"), "-CAkey", path ("ca.key") }));

        const auto bundle = folder.get().getChildFile ("bundle.crt");
        // The system's own certificates stay in the bundle; the newline keeps the two PEM texts
        // apart if the first does not end with one.
        ASSERT_TRUE (bundle.replaceWithText (juce::File (systemBundle).loadFileAsString() + "\n" + juce::File (path ("ca.crt")).loadFileAsString()));

        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // Limits the child to this single test.
        const auto filter = juce::String (test->test_suite_name()) + "." + test->name();
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

        ::setenv (certificateVariable, path ("tls.crt").toRawUTF8(), 1);
        ::setenv (keyVariable, path ("tls.key").toRawUTF8(), 1);
        // The words after the script become $0 to $3, so paths are passed as arguments and not
        // parsed as shell text. Mapping to root gives the right to mount inside the new namespace,
        // and exec makes the test's exit code that of the whole command. The child inherits the
        // variables set above.
        const bool passed = runProgram ({ "unshare", "--user", "--map-root-user", "--mount", "sh", "-c", "mount --bind \"$0\" \"$1\" && exec \"$2\" --gtest_filter=\"$3\"", bundle.getFullPathName(), systemBundle, self, filter });
        ::unsetenv (certificateVariable);
        ::unsetenv (keyVariable);
        EXPECT_TRUE (passed) << "the run with the test authority trusted failed";
        return;
    }

    auto* tls = new juce::DynamicObject();
    tls->setProperty ("cert", juce::String (std::getenv (certificateVariable)));
    tls->setProperty ("key", juce::String (std::getenv (keyVariable)));
    TestServer secure (folder.get(), juce::var (tls));
    TestServer plain (folder.get());
    useServer (secure.base ("https"));

    const auto body = makeInstaller (folder.get().getChildFile ("never-run"));
    const auto bodyFile = folder.get().getChildFile ("body");
    bodyFile.replaceWithData (body.getData(), body.getSize());

    secure.setRoute ("/doc.json", TestServer::makeRoute (200, documentNaming (secure.base ("https") + "/installer")));
    secure.setRoute ("/body", TestServer::makeFileRoute (bodyFile));
    // The plain server offers a usable document and body too, so a failure below comes from the
    // refused redirect and not from a missing route.
    plain.setRoute ("/orvel-version.json", TestServer::makeRoute (200, documentNaming (secure.base ("https") + "/installer")));
    plain.setRoute ("/body", TestServer::makeFileRoute (bodyFile));

    OrvelUpdateChecker checker;
    Recorder recorder;
    checker.addListener (&recorder);

    // An absolute https target and a relative one, which stays on the https server, must be
    // followed. The http target must not be, and neither must the same one in capitals, as URL
    // schemes ignore case.
    const struct
    {
        juce::String documentLocation, installerLocation;
        bool followed;
    } cases[] = {
        { secure.base ("https") + "/doc.json", secure.base ("https") + "/body", true },
        { "/doc.json", "/body", true },
        { plain.base() + "/orvel-version.json", plain.base() + "/body", false },
        { "HTTP://127.0.0.1:" + juce::String (plain.getPort()) + "/orvel-version.json", "HTTP://127.0.0.1:" + juce::String (plain.getPort()) + "/body", false },
    };

    for (const auto& c : cases)
    {
        secure.setRoute ("/orvel-version.json", TestServer::makeRedirect (c.documentLocation));
        secure.setRoute ("/installer", TestServer::makeRedirect (c.installerLocation));
        const auto target = downloads.getChildFile ("secure.sh");
        // A file left by the previous case must not pass for this one's download.
        target.deleteFile();

        const auto info = check (checker, recorder);

        if (! c.followed)
        {
            EXPECT_EQ (info.error, utf8 (connectionFailed)) << c.documentLocation;
            EXPECT_FALSE (info.updateAvailable) << c.documentLocation;
        }
        else
        {
            ASSERT_TRUE (info.error.isEmpty()) << c.documentLocation << ": " << info.error;
            EXPECT_EQ (info.latestVersion, "2.0.0");
        }

        // The installer's own redirect, from a check that did find the document.
        secure.setRoute ("/orvel-version.json", TestServer::makeRoute (200, documentNaming (secure.base ("https") + "/installer")));
        // A download is accepted only after a check that found an update, so this check must
        // succeed even in the cases where the first was refused.
        ASSERT_TRUE (check (checker, recorder).updateAvailable);
        download (checker, recorder);

        const auto* finished = recorder.last (Recorder::Kind::downloadFinished);
        ASSERT_NE (finished, nullptr);
        EXPECT_FALSE (finished->success); // not signed

        if (c.followed)
        {
            // The unsigned file stays on disk after it is rejected, so its bytes show that the
            // redirect was followed to the end.
            juce::MemoryBlock saved;
            target.loadFileAsData (saved);
            EXPECT_EQ (saved, body) << c.installerLocation;
        }
        else
        {
            // A refused redirect is reported as status 0, not as the 302 that the server sent.
            EXPECT_EQ (finished->message, utf8 ("Falha ao baixar instalador (HTTP 0).")) << c.installerLocation;
        }
    }

    // Covers the whole table, as the log is never reset between cases.
    EXPECT_EQ (plain.count ("connect"), 0) << "a redirect led from https to http";
    EXPECT_GT (secure.count ("request"), 0);
}
