#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace tervane::updater
{
/** The version text of the running program. */
juce::String getAppVersion();

/** The update server's base address: the ORVEL_UPDATE_URL environment variable when
    it is set (even to an empty value), else the address built in. Surrounding spaces
    and trailing slashes are dropped; an empty result means no server is configured.
*/
juce::String getUpdateBaseUrl();

/** The result of one update check. */
struct UpdateInfo
{
    juce::String currentVersion;
    juce::String latestVersion;
    juce::String title;
    juce::String notes;
    juce::String pageUrl;
    juce::String downloadUrl;
    juce::String fileName;
    juce::int64 size = 0;
    bool updateAvailable = false;
    juce::String error;
};

/**
    The process-wide update checker: fetches the version document, tells listeners
    whether a newer version exists and, on request, downloads, verifies and starts
    the installer.

    One worker thread runs one request at a time and then ends; requests made while
    it runs are ignored. Apart from updateCheckStarted, which is delivered on the
    requesting thread, every notification is posted to the message thread.

    The program uses getInstance(); separate instances exist only for tests. Destroy
    an instance on the message thread.
*/
class OrvelUpdateChecker : public juce::Thread
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void updateCheckStarted() {}
        virtual void updateCheckFinished (const UpdateInfo&) {}
        virtual void updateDownloadProgress (float /*fraction*/) {}
        virtual void updateDownloadFinished (bool /*success*/, const juce::String& /*message*/) {}
    };

    OrvelUpdateChecker();
    ~OrvelUpdateChecker() override;

    static OrvelUpdateChecker& getInstance();

    void addListener (Listener*);
    void removeListener (Listener*);

    /** Starts a check unless a request is running. */
    void checkForUpdates();

    /** Starts the installer download if the last check found a newer version and no
        request is running. */
    void startDownload();

    /** True when the candidate version is newer than the current one. */
    static bool isNewerVersion (const juce::String& candidate, const juce::String& current);

    /** The numeric parts of a version text, at least three of them. */
    static juce::Array<int> parseVersion (const juce::String& version);

    /** Bodies above these sizes fail the check or the download. */
    static constexpr juce::int64 maxDocumentBytes = 64 * 1024;
    static constexpr juce::int64 maxInstallerBytes = juce::int64 (512) * 1024 * 1024;

private:
    class ActiveStream;

    void run() override;
    void performCheck();
    void performDownload();

    bool claimWorker();
    void startWorker();
    void finishDownload (bool success, const juce::String& message);
    void post (std::function<void (Listener&)> callback);
    void callListeners (const std::function<void (Listener&)>& callback);

    std::atomic<int> state { 0 };
    UpdateInfo info;
    juce::ListenerList<Listener> listeners;
    juce::CriticalSection lock;

    // Set while a request is being accepted, so a callback cannot start a second one.
    std::atomic<bool> requesting { false };

    // The worker's open HTTP stream, so that the destructor can cancel a stalled transfer.
    juce::CriticalSection streamLock;
    juce::WebInputStream* activeStream = nullptr;

    juce::WeakReference<OrvelUpdateChecker> selfReference;

    JUCE_DECLARE_WEAK_REFERENCEABLE (OrvelUpdateChecker)
    JUCE_DECLARE_NON_COPYABLE (OrvelUpdateChecker)
};

} // namespace tervane::updater
