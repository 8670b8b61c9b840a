/*
 * Exercises the listener side of OrvelUpdateChecker against a local test server: who is called, in
 * which order and on which thread, and which requests are refused. A test points the checker at
 * its server through useServer, adds recorders as listeners, starts a request and runs the message
 * loop until the awaited notification is recorded. The start notification comes from inside
 * checkForUpdates, while results are posted by the worker and need the loop to run. Tests that
 * expect silence first join the worker and drain the queue, so that a late call would still be
 * recorded.
 */
#include "UpdaterTestSupport.h"

using namespace updater_test;
using Kind = Recorder::Kind;

namespace
{
// Records which listener was called, in order.
struct OrderRecorder : public Recorder
{
    OrderRecorder (int idToUse, std::vector<int>& logToUse) : id (idToUse), log (logToUse) {}

    void updateCheckStarted() override
    {
        // Logged before the base class runs its hook, so this id stands ahead of anything the hook
        // sets off.
        log.push_back (id);
        Recorder::updateCheckStarted();
    }

    void updateCheckFinished (const UpdateInfo& info) override
    {
        log.push_back (id);
        Recorder::updateCheckFinished (info);
    }

    int id;
    // Shared by the recorders of one test, which is what shows the order between them. The vector
    // must outlive them, so tests declare it first.
    std::vector<int>& log;
};

juce::var slowRoute (const juce::String& body, double seconds)
{
    auto route = TestServer::makeRoute (200, body);
    // The var refers to the object made by makeRoute rather than to a copy, so the property set
    // here is part of the returned route.
    route.getDynamicObject()->setProperty ("delay", seconds);
    return route;
}
} // namespace

using UpdateListeners = UpdaterTest;

TEST_F (UpdateListeners, StartIsSynchronousAndEverythingElseArrivesOnTheMessageThreadInOrderOfAdding)
{
    TestServer server (folder.get());
    server.setDocument (R"({"version": "1.0.0"})");
    useServer (server.base());

    OrvelUpdateChecker checker;
    std::vector<int> order;
    OrderRecorder first (1, order), second (2, order), third (3, order);

    checker.addListener (&first);
    checker.addListener (&second);
    checker.addListener (&first); // once only
    checker.addListener (nullptr);
    checker.addListener (&third);

    // Starts as true so that the expectation below also fails if the hook never runs.
    bool workerRanBeforeStart = true;
    first.onStarted = [&]
    { workerRanBeforeStart = checker.isThreadRunning(); };

    checker.checkForUpdates();

    // Delivered before the call returned, before the worker started.
    EXPECT_EQ (order, (std::vector<int> { 1, 2, 3 }));
    EXPECT_FALSE (workerRanBeforeStart);
    ASSERT_EQ (first.events.size(), (size_t) 1);
    EXPECT_TRUE (first.events[0].onMessageThread);

    // Results go out in order of adding, so once the third listener has its result the other two
    // have theirs.
    ASSERT_TRUE (waitUntil ([&]
                            { return third.count (Kind::finished) == 1; },
                            20000));
    EXPECT_EQ (order, (std::vector<int> { 1, 2, 3, 1, 2, 3 }));

    for (const auto* r : { &first, &second, &third })
    {
        ASSERT_EQ (r->events.size(), (size_t) 2);
        EXPECT_TRUE (r->events[1].onMessageThread);
        EXPECT_EQ (r->events[1].info.latestVersion, "1.0.0");
    }
}

TEST_F (UpdateListeners, ListenerRemovedDuringACallbackOrBeforeDeliveryIsNotCalled)
{
    TestServer server (folder.get());
    server.setDocument (R"({"version": "1.0.0"})");
    useServer (server.base());

    OrvelUpdateChecker checker;
    std::vector<int> order;
    OrderRecorder first (1, order), second (2, order), third (3, order), closed (4, order);

    for (auto* r : { &first, &second, &third, &closed })
        checker.addListener (r);

    // One removes itself, and removes another one after it.
    second.onFinished = [&] (const UpdateInfo&)
    {
        // This runs in the middle of a notification round: 2 is already logged and 3 has not been
        // reached, so 3 must drop out of the round in progress.
        checker.removeListener (&second);
        checker.removeListener (&third);
    };

    // An editor that closes while the check runs.
    closed.onStarted = [&]
    { checker.removeListener (&closed); };

    checker.checkForUpdates();
    ASSERT_TRUE (waitUntil ([&]
                            { return first.count (Kind::finished) == 1; },
                            20000));
    // The wait above ends with the first listener's result. Joining and draining give a wrong late
    // call to the others time to reach the log.
    checker.waitForThreadToExit (5000);
    drainMessages();

    // The start reaches 1, 2, 3 and 4, and the fourth removes itself there. The result reaches 1
    // and 2; the second then removes itself and the third, so neither 3 nor 4 appears again.
    EXPECT_EQ (order, (std::vector<int> { 1, 2, 3, 4, 1, 2 }));
    EXPECT_EQ (closed.count (Kind::finished), 0);

    // The next check reaches only the first.
    order.clear();
    check (checker, first);
    // One id for the start and one for the result of this second check.
    EXPECT_EQ (order, (std::vector<int> { 1, 1 }));
}

TEST_F (UpdateListeners, RequestsWhileAnotherRunsAreRefusedSilently)
{
    TestServer server (folder.get());
    server.setDocument (R"({"version": "2.0.0"})");
    useServer (server.base());

    OrvelUpdateChecker checker;
    Recorder recorder;
    checker.addListener (&recorder);

    // Downloading is refused before any check.
    checker.startDownload();
    // Read straight after the call: a refused request must not even start the worker.
    EXPECT_FALSE (checker.isThreadRunning());
    checker.waitForThreadToExit (20000);
    drainMessages();
    EXPECT_TRUE (recorder.events.empty());

    check (checker, recorder); // finds 2.0.0
    // The checker still knows of the update it found; clearing only resets the counts for the next
    // step.
    recorder.events.clear();

    // A slow check: a second check and a download are both refused while it runs.
    server.setRoute ("/orvel-version.json", slowRoute (R"({"version": "2.0.0"})", 1.0));
    checker.checkForUpdates();
    checker.checkForUpdates();
    checker.startDownload();
    ASSERT_TRUE (waitUntil ([&]
                            { return recorder.count (Kind::finished) == 1; },
                            20000));
    checker.waitForThreadToExit (5000);
    drainMessages();
    EXPECT_EQ (recorder.count (Kind::started), 1);
    EXPECT_EQ (recorder.count (Kind::downloadFinished), 0);
    // One request from the check that found 2.0.0 and one from the slow check; the refused calls
    // never reached the server.
    EXPECT_EQ (server.count ("request"), 2);

    // A slow download: a check and a second download are refused while it runs.
    recorder.events.clear();
    server.setRoute ("/OrvelDelay-Windows-Installer.exe", slowRoute ("not signed", 1.0));
    checker.startDownload();
    checker.checkForUpdates();
    checker.startDownload();
    ASSERT_TRUE (waitUntil ([&]
                            { return recorder.count (Kind::downloadFinished) == 1; },
                            20000));
    checker.waitForThreadToExit (5000);
    drainMessages();
    EXPECT_EQ (recorder.count (Kind::started), 0);
    EXPECT_EQ (recorder.count (Kind::downloadFinished), 1);
    // The two earlier requests plus one for the installer.
    EXPECT_EQ (server.count ("request"), 3);

    // After a check without a newer version, downloading is refused.
    server.setDocument (R"({"version": "1.0.0"})");
    // This check must also undo the offer of 2.0.0 found earlier, or the download below would be
    // accepted.
    check (checker, recorder);
    recorder.events.clear();
    checker.startDownload();
    EXPECT_FALSE (checker.isThreadRunning());
    checker.waitForThreadToExit (20000);
    drainMessages();
    EXPECT_TRUE (recorder.events.empty());
}

TEST_F (UpdateListeners, RequestsFromCallbacksNeitherRecurseNorGetLost)
{
    TestServer server (folder.get());
    server.setDocument (R"({"version": "2.0.0"})");
    server.setRoute ("/OrvelDelay-Windows-Installer.exe", TestServer::makeRoute (200, "not signed"));
    useServer (server.base());

    OrvelUpdateChecker checker;
    Recorder recorder;
    checker.addListener (&recorder);

    // From the synchronous start: refused, not recursive.
    int nested = 0;
    recorder.onStarted = [&]
    {
        // The limit of 5 ends a recursion that should not happen, so that a broken checker fails
        // the test instead of exhausting the stack. When the calls are refused the hook runs once
        // and nested stays at 1.
        if (++nested < 5)
        {
            checker.checkForUpdates();
            checker.startDownload();
        }
    };

    // From the result: the request is over, so a download may follow at once.
    recorder.onFinished = [&] (const UpdateInfo& info)
    {
        // Called from within the checker's own result notification. Had the checker still counted
        // the check as running, the download would be refused and the wait below would time out.
        if (info.updateAvailable)
            checker.startDownload();
    };

    checker.checkForUpdates();
    EXPECT_EQ (nested, 1);
    ASSERT_TRUE (waitUntil ([&]
                            { return recorder.count (Kind::downloadFinished) == 1; },
                            20000));
    checker.waitForThreadToExit (5000);
    drainMessages();

    EXPECT_EQ (recorder.count (Kind::started), 1);
    EXPECT_EQ (recorder.count (Kind::finished), 1);
    // One request for the version document and one for the installer.
    EXPECT_EQ (server.count ("request"), 2);
}

TEST_F (UpdateListeners, NotificationsQueuedForADestroyedCheckerAreDropped)
{
    TestServer server (folder.get());
    server.setDocument (R"({"version": "2.0.0"})");
    useServer (server.base());

    // Declared outside the block so that it outlives the checker and can show a call made after
    // the checker's end.
    Recorder recorder;

    {
        OrvelUpdateChecker checker;
        checker.addListener (&recorder);
        checker.checkForUpdates();

        // Wait for the worker without running the message loop: the result is queued.
        ASSERT_TRUE (checker.waitForThreadToExit (20000));
    }

    drainMessages();
    // The start was delivered directly from checkForUpdates, so it is recorded; the result was
    // still queued when the checker was destroyed.
    EXPECT_EQ (recorder.count (Kind::started), 1);
    EXPECT_EQ (recorder.count (Kind::finished), 0);
}

TEST_F (UpdateListeners, TheProgramSharesOneChecker)
{
    auto& checker = OrvelUpdateChecker::getInstance();
    EXPECT_EQ (&checker, &OrvelUpdateChecker::getInstance());
    EXPECT_EQ (checker.getThreadName(), "OrvelUpdateCheckerThread");
    EXPECT_FALSE (checker.isThreadRunning());
    // The other tests depend on this number: a document with 1.0.0 offers no update and one with
    // 2.0.0 does.
    EXPECT_EQ (tervane::updater::getAppVersion(), "1.0.0");
}
