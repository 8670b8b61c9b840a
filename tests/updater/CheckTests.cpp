/*
 * Runs update checks against a scripted local HTTP server and examines the record that each check
 * produces. A test puts a document or route on its TestServer, directs the checker to an address
 * with useServer(), registers a Recorder as listener and reads the UpdateInfo returned by check().
 * Failure cases go through expectFailedRecord(), which wants the exact message and no usable
 * download fields. The server's own counts of connections and requests then show what really went
 * over the network, which the record alone cannot tell.
 */
#include "UpdaterTestSupport.h"

#include <string>

using namespace updater_test;

namespace
{
// Holds UTF-8 bytes beyond ASCII, so comparisons pass it through utf8(); a juce::String made
// straight from a const char* expects plain ASCII.
const char* const connectionFailed = "Não foi possível conectar ao servidor de atualizações.";
const char* const invalidDocument = "Resposta de atualização inválida.";

// Only the first part has accented letters and needs utf8(). For 404 the text ends in "(HTTP
// 404).".
juce::String httpError (int status) { return utf8 ("Erro ao verificar atualizações (HTTP ") + juce::String (status) + ")."; }

// A failed check keeps nothing a download could use.
void expectFailedRecord (const UpdateInfo& info, const juce::String& error, const juce::String& what)
{
    // EXPECT rather than ASSERT, so one broken field does not hide the others; the label tells
    // which table row failed.
    EXPECT_EQ (info.error, error) << what;
    // The running version is known without a server, so it stays filled in even when the check
    // fails.
    EXPECT_EQ (info.currentVersion, "1.0.0") << what;
    EXPECT_TRUE (info.latestVersion.isEmpty()) << what;
    EXPECT_TRUE (info.downloadUrl.isEmpty()) << what;
    EXPECT_TRUE (info.fileName.isEmpty()) << what;
    EXPECT_FALSE (info.updateAvailable) << what;
}
} // namespace

using UpdateCheck = UpdaterTest;

TEST_F (UpdateCheck, NewerVersionIsReportedWithEveryFieldAndTheRequestHeaders)
{
    TestServer server (folder.get());
    // "win_installer" is a bare file name here, so the download address must be joined from the
    // server base and that name. "other" matches no expected field and must not disturb the
    // parsing.
    server.setDocument (R"({"version": "1.2.0", "title": "Orvel 1.2", "notes": "Faster.", "url": "https://example.invalid/1.2",
                            "win_installer": "Orvel-1.2.exe", "size": 123456, "other": [1, 2]})");
    useServer (server.base());

    OrvelUpdateChecker checker;
    Recorder recorder;
    checker.addListener (&recorder);
    const auto info = check (checker, recorder);

    EXPECT_EQ (info.currentVersion, "1.0.0");
    EXPECT_EQ (info.latestVersion, "1.2.0");
    EXPECT_EQ (info.title, "Orvel 1.2");
    EXPECT_EQ (info.notes, "Faster.");
    EXPECT_EQ (info.pageUrl, "https://example.invalid/1.2");
    EXPECT_EQ (info.downloadUrl, server.base() + "/Orvel-1.2.exe");
    EXPECT_EQ (info.fileName, "Orvel-1.2.exe");
    EXPECT_EQ (info.size, 123456);
    EXPECT_TRUE (info.updateAvailable);
    EXPECT_TRUE (info.error.isEmpty());

    const auto log = server.getLog();
    // ASSERT, because the lines below read the last log entry as if it were this single request.
    ASSERT_EQ (server.count ("request"), 1);
    const auto request = log.getLast();
    EXPECT_EQ (request["path"].toString(), "/orvel-version.json");
    EXPECT_EQ (request["headers"]["User-Agent"].toString(), "OrvelDelay-Plugin");
    EXPECT_EQ (request["headers"]["Accept"].toString(), "application/json");
}

TEST_F (UpdateCheck, DocumentFieldsFollowTheirFallbacksAndDownloadRules)
{
    TestServer server (folder.get());
    useServer (server.base());
    const auto base = server.base();
    const juce::String defaultName ("OrvelDelay-Windows-Installer.exe");

    // Size rows probe the conversion to int64, whose maximum is about 9.223e18: 9.2e18 is kept,
    // while 9.3e18, 1e30 and a text of twenty nines become 0. A text is read from its leading
    // number, so " 42 bytes" gives 42.
    const struct
    {
        // Doubles as the failure label, since the document alone identifies its row.
        const char* document;
        juce::String latest, title, notes, downloadUrl, fileName;
        // 64 bits wide because 5000000000 does not fit in 32.
        juce::int64 size;
        bool available;
    } cases[] = {
        { R"({"version": "1.0.0"})", "1.0.0", "", "", base + "/" + defaultName, defaultName, 0, false },
        { R"({})", "", "", "", base + "/" + defaultName, defaultName, 0, false },
        { R"({"version": 2})", "2", "", "", base + "/" + defaultName, defaultName, 0, true },
        { R"({"tag_name": "v1.1.0", "name": "N", "body": "B"})", "v1.1.0", "N", "B", base + "/" + defaultName, defaultName, 0, true },
        { R"({"version": null, "tag_name": "1.3"})", "1.3", "", "", base + "/" + defaultName, defaultName, 0, true },
        { R"({"version": "", "tag_name": "1.4", "title": "", "name": "N"})", "1.4", "N", "", base + "/" + defaultName, defaultName, 0, true },
        { R"({"version": "0.9", "tag_name": "9.0", "title": "T", "name": "N", "notes": "X", "body": "B"})", "0.9", "T", "X", base + "/" + defaultName, defaultName, 0, false },
        { R"({"win_installer": "Plain Name.exe"})", "", "", "", base + "/Plain Name.exe", "Plain Name.exe", 0, false },
        { R"({"win_installer": "HTTPS://dl.example.invalid/a/Setup.exe"})", "", "", "", "HTTPS://dl.example.invalid/a/Setup.exe", "HTTPS://dl.example.invalid/a/Setup.exe", 0, false },
        { R"({"win_url": "https://dl.example.invalid/x.exe"})", "", "", "", "https://dl.example.invalid/x.exe", defaultName, 0, false },
        { R"({"win_url": "https://dl.example.invalid/x.exe", "win_installer": "y.exe"})", "", "", "", "https://dl.example.invalid/x.exe", "y.exe", 0, false },
        { R"({"win_url": "", "win_installer": " spaced.exe "})", "", "", "", base + "/ spaced.exe ", " spaced.exe ", 0, false },
        { R"({"size": 5000000000})", "", "", "", base + "/" + defaultName, defaultName, 5000000000, false },
        { R"({"size": "77"})", "", "", "", base + "/" + defaultName, defaultName, 77, false },
        { R"({"size": 1.5e3})", "", "", "", base + "/" + defaultName, defaultName, 1500, false },
        { R"({"size": 9.2e18})", "", "", "", base + "/" + defaultName, defaultName, 9200000000000000000, false },
        { R"({"size": 1e30})", "", "", "", base + "/" + defaultName, defaultName, 0, false },
        { R"({"size": -1e30})", "", "", "", base + "/" + defaultName, defaultName, 0, false },
        { R"({"size": 9.3e18})", "", "", "", base + "/" + defaultName, defaultName, 0, false },
        { R"({"size": " 42 bytes"})", "", "", "", base + "/" + defaultName, defaultName, 42, false },
        { R"({"size": "99999999999999999999"})", "", "", "", base + "/" + defaultName, defaultName, 0, false },
    };

    // One checker serves all rows, so a field left over from an earlier document shows up in the
    // next. The row with tag_name 1.3 expects an empty title right after a row whose title was
    // "N".
    OrvelUpdateChecker checker;
    Recorder recorder;
    checker.addListener (&recorder);

    for (const auto& c : cases)
    {
        server.setDocument (c.document);
        const auto info = check (checker, recorder);

        EXPECT_TRUE (info.error.isEmpty()) << c.document;
        EXPECT_EQ (info.latestVersion, c.latest) << c.document;
        EXPECT_EQ (info.title, c.title) << c.document;
        EXPECT_EQ (info.notes, c.notes) << c.document;
        EXPECT_EQ (info.downloadUrl, c.downloadUrl) << c.document;
        EXPECT_EQ (info.fileName, c.fileName) << c.document;
        EXPECT_EQ (info.size, c.size) << c.document;
        EXPECT_EQ (info.updateAvailable, c.available) << c.document;
    }
}

// Failing statuses other than 204 carry a valid 2.0.0 document, so a checker that ignored the
// status would report an update and break the expectation. Bodies that cannot be accepted share
// one message, whatever the cause.
TEST_F (UpdateCheck, StatusOtherThan200AndUnreadableBodiesFail)
{
    TestServer server (folder.get());
    useServer (server.base());

    // The JSON text is 20 bytes long, so padding with the cap minus 20 spaces lands exactly on the
    // cap. Trailing blanks are legal JSON, which leaves size as the only thing under test.
    const auto atCap = "{\"version\": \"2.0.0\"}" + juce::String::repeatedString (" ", (int) OrvelUpdateChecker::maxDocumentBytes - 20);
    // If someone edits the short document without adjusting the 20, the cap cases would test the
    // wrong size; this stops the test first.
    ASSERT_EQ (atCap.getNumBytesAsUTF8(), (size_t) OrvelUpdateChecker::maxDocumentBytes);

    // One byte over the cap again, but without a declared length, so the limit has to hold while
    // the body is being read.
    auto withoutLength = TestServer::makeRoute (200, atCap + " ");
    withoutLength.getDynamicObject()->setProperty ("content_length", juce::var());

    // Bytes that no String may carry: C1 9B is an overlong '['.
    const auto bytesRoute = [this] (const char* name, const std::string& bytes)
    {
        // Goes through a file because these bytes are not valid UTF-8 and have to reach the client
        // unchanged.
        const auto file = folder.get().getChildFile (name);
        file.replaceWithData (bytes.data(), bytes.size());
        return TestServer::makeFileRoute (file);
    };

    // C1 contributes 1 and 9B contributes 27, so a lenient decoder gets 1 * 64 + 27 = 91, the code
    // of '['. A nesting guard that looks only for the plain byte would miss these. Each pass adds
    // two bytes until the cap is reached.
    std::string overlongBrackets;
    while (overlongBrackets.size() < (size_t) OrvelUpdateChecker::maxDocumentBytes)
        overlongBrackets += "\xc1\x9b";

    // The object itself counts as one level, so 64 brackets inside it make 65 levels and fail,
    // while the 63 used further down make 64 and pass. The rejected integer has 20 digits, more
    // than int64 can hold, and the ten-digit exponent exceeds the int maximum of 2147483647. That
    // exponent is refused even inside a text value.
    const struct
    {
        const char* what;
        juce::var route;
        juce::String error;
    } cases[] = {
        { "404", TestServer::makeRoute (404, R"({"version": "2.0.0"})"), httpError (404) },
        { "500", TestServer::makeRoute (500, R"({"version": "2.0.0"})"), httpError (500) },
        { "204", TestServer::makeRoute (204), httpError (204) },
        { "not JSON", TestServer::makeRoute (200, "<html>hello</html>"), utf8 (invalidDocument) },
        { "array", TestServer::makeRoute (200, R"([{"version": "2.0.0"}])"), utf8 (invalidDocument) },
        { "plain value", TestServer::makeRoute (200, "42"), utf8 (invalidDocument) },
        { "empty body", TestServer::makeRoute (200, ""), utf8 (invalidDocument) },
        { "one byte over the cap", TestServer::makeRoute (200, atCap + " "), utf8 (invalidDocument) },
        { "over the cap, no length", withoutLength, utf8 (invalidDocument) },
        { "nested to the cap", TestServer::makeRoute (200, juce::String::repeatedString ("[", (int) OrvelUpdateChecker::maxDocumentBytes)), utf8 (invalidDocument) },
        { "nested in an object past the limit", TestServer::makeRoute (200, "{\"version\": \"2.0.0\", \"x\": " + juce::String::repeatedString ("[", 64) + juce::String::repeatedString ("]", 64) + "}"), utf8 (invalidDocument) },
        { "overlong brackets to the cap", bytesRoute ("overlong.json", overlongBrackets), utf8 (invalidDocument) },
        { "not UTF-8", bytesRoute ("latin1.json", "{\"version\": \"2.0.0\", \"title\": \"caf\xe9\"}"), utf8 (invalidDocument) },
        { "integer past int64", TestServer::makeRoute (200, R"({"version": "2.0.0", "size": 12345678901234567890})"), utf8 (invalidDocument) },
        { "exponent past an int", TestServer::makeRoute (200, R"({"version": "2.0.0", "size": 1e9999999999})"), utf8 (invalidDocument) },
        { "exponent past an int in a text", TestServer::makeRoute (200, R"({"version": "2.0.0", "notes": "1e9999999999"})"), utf8 (invalidDocument) },
    };

    OrvelUpdateChecker checker;
    Recorder recorder;
    checker.addListener (&recorder);

    for (const auto& c : cases)
    {
        // Replaces the route for the same path, so the checker's address stays the same through
        // the table.
        server.setRoute ("/orvel-version.json", c.route);
        expectFailedRecord (check (checker, recorder), c.error, c.what);
    }

    // Exactly at the cap is still read.
    server.setDocument (atCap);
    const auto info = check (checker, recorder);
    EXPECT_TRUE (info.error.isEmpty());
    EXPECT_TRUE (info.updateAvailable);

    // Nesting at the limit, 18 digits and a nine-digit exponent are read.
    server.setDocument ("{\"version\": \"2.0.0\", \"size\": 123456789012345678, \"x\": 1e-999999999, \"y\": "
                        + juce::String::repeatedString ("[", 63) + juce::String::repeatedString ("]", 63) + "}");
    const auto deep = check (checker, recorder);
    EXPECT_TRUE (deep.error.isEmpty());
    // All 18 digits must survive; a detour through a double, exact only up to 2^53, would change
    // the last ones.
    EXPECT_EQ (deep.size, 123456789012345678);

    // A failed check leaves nothing to download.
    server.setDocument ("nope");
    // The check before this one succeeded and had a download address, so startDownload() would
    // find something to fetch if a failed check kept the old record.
    check (checker, recorder);
    checker.startDownload();
    EXPECT_FALSE (checker.isThreadRunning());
    // Gives a wrongly started thread time to finish, and draining the messages then delivers its
    // result, so the zero below is meaningful.
    checker.waitForThreadToExit (20000);
    drainMessages();
    EXPECT_EQ (recorder.count (Recorder::Kind::downloadFinished), 0);
}

// Follows a chain that uses the whole redirect allowance, then makes it one longer, then points it
// at other schemes. The request count is cumulative over the test.
TEST_F (UpdateCheck, RedirectsAreFollowedUpToFiveTimesAndOnlyToHttp)
{
    TestServer server (folder.get());
    useServer (server.base());

    const auto redirect = [] (const juce::String& location)
    { return TestServer::makeRedirect (location); };

    server.setRoute ("/doc.json", TestServer::makeRoute (200, R"({"version": "3.0.0"})"));

    // Relative, absolute-path and absolute addresses, five hops in all.
    server.setRoute ("/a/one", redirect ("two"));
    // The previous hop said just "two", which relative to /a/one resolves to /a/two; this one
    // starts from the root.
    server.setRoute ("/a/two", redirect ("/b/three"));
    server.setRoute ("/b/three", redirect (server.base() + "/b/four"));
    // Starts with "//", so the host and port are given but the scheme comes from the current
    // address.
    server.setRoute ("/b/four", redirect ("//127.0.0.1:" + juce::String (server.getPort()) + "/doc.json"));

    OrvelUpdateChecker checker;
    Recorder recorder;
    checker.addListener (&recorder);

    server.setRoute ("/orvel-version.json", redirect ("/a/one"));
    auto info = check (checker, recorder);
    EXPECT_TRUE (info.error.isEmpty()) << info.error;
    EXPECT_EQ (info.latestVersion, "3.0.0");
    // Five redirects plus the final document: /orvel-version.json, /a/one, /a/two, /b/three,
    // /b/four and /doc.json.
    EXPECT_EQ (server.count ("request"), 6);

    // A sixth redirect is not followed.
    server.setRoute ("/doc.json", redirect ("/doc2.json"));
    // A valid document waits behind the sixth redirect, so following it would show up as a success
    // instead of HTTP 302.
    server.setRoute ("/doc2.json", TestServer::makeRoute (200, R"({"version": "3.0.0"})"));
    expectFailedRecord (check (checker, recorder), httpError (302), "six redirects");
    // Six more requests: /doc.json is still asked for, but its redirect is where the client stops.
    EXPECT_EQ (server.count ("request"), 12);

    // A redirect to another scheme counts as no connection and is not requested.
    const TestServer other (folder.get());
    // The ftp target names a live listener, so an attempt to follow it would be counted as a
    // connection there.
    for (const auto& target : { "ftp://127.0.0.1:" + juce::String (other.getPort()) + "/orvel-version.json",
                                "file://" + folder.get().getFullPathName() + "/orvel-version.json" })
    {
        server.setRoute ("/orvel-version.json", redirect (target));
        expectFailedRecord (check (checker, recorder), utf8 (connectionFailed), target);
    }

    EXPECT_EQ (other.count ("connect"), 0);
}

// Feeds the checker base addresses that are empty, blank, of another scheme, without a scheme or
// without a host. The last one carries a line break that could otherwise add a header line to the
// request.
TEST_F (UpdateCheck, AnythingButAnHttpServerMakesNoRequest)
{
    const TestServer server (folder.get());

    // A readable document where a file: address would point.
    folder.get().getChildFile ("orvel-version.json").replaceWithText (R"({"version": "9.0.0"})");
    const auto port = juce::String (server.getPort());

    OrvelUpdateChecker checker;
    Recorder recorder;
    checker.addListener (&recorder);

    for (const auto& base : { juce::String(),
                              juce::String ("   "),
                              "file://" + folder.get().getFullPathName(),
                              "ftp://127.0.0.1:" + port,
                              "gopher://127.0.0.1:" + port,
                              juce::String ("127.0.0.1:") + port,
                              juce::String ("http://"),
                              juce::String ("http:///127.0.0.1:") + port,
                              juce::String ("not an address at all"),
                              server.base() + "\r\nX-Injected: 1" })
    {
        // Set anew for each address while the checker stays the same, so the base must be picked
        // up at check time.
        useServer (base);
        expectFailedRecord (check (checker, recorder), utf8 (connectionFailed), base);
    }

    // Several of the addresses contain this server's port, so a lenient parser that repaired one
    // of them would have left a connection here.
    EXPECT_EQ (server.count ("connect"), 0);
}

TEST_F (UpdateCheck, RefusedConnectionFails)
{
    // Unlike the malformed addresses above, this one is well formed, so the failure comes from the
    // connection itself.
    useServer ("http://127.0.0.1:" + juce::String (closedPort()));

    OrvelUpdateChecker checker;
    Recorder recorder;
    checker.addListener (&recorder);
    expectFailedRecord (check (checker, recorder), utf8 (connectionFailed), "refused");
}

// Linux only: Wine's WinINet does not apply the receive time-out that JUCE sets
// on the session, so under Wine this check waits past any bound.
#if ! JUCE_WINDOWS
TEST_F (UpdateCheck, ServerThatNeverAnswersFailsWithinTheTimeOut)
{
    TestServer server (folder.get());
    auto hang = TestServer::makeRoute (200);
    // The route is otherwise a plain 200; this property keeps the server from answering.
    hang.getDynamicObject()->setProperty ("hang", true);
    server.setRoute ("/orvel-version.json", hang);
    useServer (server.base());

    OrvelUpdateChecker checker;
    Recorder recorder;
    checker.addListener (&recorder);

    // The 8 s time-out ends it; the wait allows for slow machines.
    expectFailedRecord (check (checker, recorder, 30000), utf8 (connectionFailed), "no answer");
    // The request did arrive, so the failure came from waiting for the response and not from
    // connecting.
    EXPECT_EQ (server.count ("request"), 1);
}

// Linux only as well: under Wine the test servers start before the test, so
// none can take the certificate this test makes.
TEST_F (UpdateCheck, HttpsServerWithAnUntrustedCertificateIsRefused)
{
    const auto key = folder.get().getChildFile ("tls.key").getFullPathName();
    const auto cert = folder.get().getChildFile ("tls.crt").getFullPathName();
    ASSERT_TRUE (runProgram ({ "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1" }));

    // A bare pointer only until juce::var takes it below; DynamicObject is reference counted and
    // freed with its last var.
    auto* tls = new juce::DynamicObject();
    tls->setProperty ("cert", cert);
    tls->setProperty ("key", key);
    TestServer server (folder.get(), juce::var (tls));
    // A valid newer version, so accepting the certificate would turn the expected failure into an
    // offered update.
    server.setDocument (R"({"version": "2.0.0"})");
    useServer (server.base ("https"));

    OrvelUpdateChecker checker;
    Recorder recorder;
    checker.addListener (&recorder);
    expectFailedRecord (check (checker, recorder), utf8 (connectionFailed), "self-signed");

    // The client reached the server and gave up in the handshake.
    EXPECT_GE (server.count ("connect"), 1);
    // Nothing of the HTTP request, headers included, may be sent before the certificate is
    // accepted.
    EXPECT_EQ (server.count ("request"), 0);
}
#endif
