/*
 * Checks how the processor handles several program changes in one MIDI block: which preset wins,
 * and how little of the presets folder is opened to find out. Two processors start each case from
 * the same parameter values; the reference gets the events in separate blocks, the other gets them
 * together, and both must end up equal. Meanwhile inotify reports what the single block opened.
 * The preset files are written before the watch starts, and pending events are drained before the
 * measured block, so that neither counts against it.
 */
#include "ProcessorFixture.h"

#include "processor/presets/PresetFiles.h"

#include <utility>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

namespace
{
/** What the kernel saw done in one folder: how often the folder itself was
    opened (each listing opens it once) and which files in it were opened.
*/
class FolderWatch
{
public:
    // IN_NONBLOCK is what lets take() finish: on an empty queue, read returns -1 instead of
    // waiting for the next event.
    explicit FolderWatch (const juce::File& folder)
        : fd (::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd >= 0)
            ::inotify_add_watch (fd, folder.getFullPathName().toRawUTF8(), IN_OPEN);
    }

    ~FolderWatch()
    {
        if (fd >= 0)
            ::close (fd);
    }

    bool isWatching() const { return fd >= 0; }

    struct Seen
    {
        int listings = 0;
        juce::StringArray openedFiles;
    };

    /** Everything since the last call; the kernel queues events within the call that caused them. */
    Seen take()
    {
        Seen seen;
        // Events are read in place through a cast pointer, so the buffer needs their alignment.
        alignas (inotify_event) char buffer[16384];

        for (;;)
        {
            const auto n = ::read (fd, buffer, sizeof buffer);

            if (n <= 0)
                return seen;

            for (ssize_t at = 0; at < n;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (buffer + at);

                // An event about the watched folder itself carries no name, so its len is 0.
                if (event->len == 0)
                    ++seen.listings;
                else
                    seen.openedFiles.add (event->name);

                // Records vary in size, and len covers the name with its null and padding. "2
                // beta.orvel" has 12 characters but a len of at least 13, so stepping by the
                // string length would land inside the record.
                at += (ssize_t) (sizeof (inotify_event) + event->len);
            }
        }
    }

private:
    // Owned by this object and negative if inotify could not start; closing it also ends the
    // watch.
    int fd;
};
} // namespace

class ProgramChangeBlockTest : public ProcessorTest
{
protected:
    static juce::MidiMessage pc (int program, int channel = 1) { return juce::MidiMessage::programChange (channel, program); }
    static juce::MidiMessage cc (int controller, int value) { return juce::MidiMessage::controllerEvent (1, controller, value); }

    // The delay time marks the file: a_time afterwards tells which preset was applied.
    static Preset userPreset (const juce::String& name, float aTime)
    {
        Preset preset;
        preset.name = name;
        preset.engineA.time = aTime;
        return preset;
    }
};

TEST_F (ProgramChangeBlockTest, ABlockOfProgramChangesListsTheFolderOnceAndReadsOnlyWhatDecidesTheResult)
{
    // Programs 5 to 7 are these files in name order; 8 and beyond have none.
    ASSERT_TRUE (userPreset ("1 alpha", 0.111f).saveToFile (getPresetFileForName ("1 alpha")));
    ASSERT_TRUE (userPreset ("2 beta", 0.222f).saveToFile (getPresetFileForName ("2 beta")));
    // Cut-off JSON: the file takes its place in the list as program 7 but fails to load.
    ASSERT_TRUE (getPresetsFolder().getChildFile ("3 broken.orvel").replaceWithText ("{\"name\": "));

    FolderWatch watch (getPresetsFolder());
    ASSERT_TRUE (watch.isWatching());

    struct Case
    {
        const char* what;
        std::vector<juce::MidiMessage> events;
        int listings;
        // In order of opening, which runs back from the last program change: for 5 then 7, the
        // broken file comes before "1 alpha".
        juce::StringArray filesRead;
        std::vector<std::pair<const char*, float>> expected; // plain values the block must leave
    };

    std::vector<juce::MidiMessage> many;

    // The last n is 62, which is even, so this run ends on 6. With the 7 added below there are 64
    // events, and only the final two need their files read.
    for (int n = 0; n < 63; ++n)
        many.push_back (pc (6 - n % 2)); // 6, 5, ..., 6

    many.push_back (pc (7)); // the last one fails, so the one before it decides

    // Program 0 is the first factory preset, hence 0.35. Controller 14 moves a_time and 104 moves
    // master_bypass, which presets do not set. An empty expected list leaves the result to the
    // comparison with the reference.
    const std::vector<Case> cases {
        { "a later user preset overwrites an earlier one, which is not read", { pc (5), pc (6) }, 1, { "2 beta.orvel" }, { { "a_time", 0.222f } } },
        { "a later file that fails to load overwrites nothing, so the earlier one applies", { pc (5), pc (7) }, 1, { "3 broken.orvel", "1 alpha.orvel" }, { { "a_time", 0.111f } } },
        { "a later program without a file changes nothing", { pc (5), pc (8), pc (127) }, 1, { "1 alpha.orvel" }, { { "a_time", 0.111f } } },
        { "a later factory preset overwrites a user one: nothing listed or read", { pc (6), pc (0) }, 0, {}, { { "a_time", 0.35f } } },
        { "control changes after a program change keep their values", { pc (6), cc (14, 0), cc (104, 127) }, 1, { "2 beta.orvel" }, { { "a_time", 0.0f }, { "master_bypass", 1.0f } } },
        { "a program change overwrites earlier control changes, but not master bypass", { cc (104, 127), cc (14, 0), pc (6) }, 1, { "2 beta.orvel" }, { { "a_time", 0.222f }, { "master_bypass", 1.0f } } },
        { "a control change between two program changes is overwritten by the second", { pc (5), cc (14, 0), cc (104, 0), pc (6) }, 1, { "2 beta.orvel" }, { { "a_time", 0.222f }, { "master_bypass", 0.0f } } },
        { "program changes on another channel are dropped, not counted", { pc (6), pc (5, 2) }, 1, { "2 beta.orvel" }, { { "a_time", 0.222f } } },
        { "the same failing program twice is read once and changes nothing", { pc (7), pc (7) }, 1, { "3 broken.orvel" }, {} },
        { "64 program changes: one listing, and only the files that decide are read", many, 1, { "3 broken.orvel", "2 beta.orvel" }, { { "a_time", 0.222f } } },
    };

    auto reference = std::make_unique<OrvelAudioProcessor>();
    juce::AudioBuffer<float> buffer (2, 16);

    const auto scramble = [] (OrvelAudioProcessor& target)
    {
        // The fixed seed gives both processors the same start, and leaves nothing over from the
        // case before.
        juce::Random random (1234);

        for (auto* parameter : target.getParameters())
            parameter->setValueNotifyingHost (random.nextFloat());

        // Listening to channel 1 alone is what drops the event on channel 2. Bypass starts off so
        // that 127 on controller 104 makes a visible change.
        target.setParameterValue ("midi_channel", 1.0f);
        target.setParameterValue ("master_bypass", 0.0f);
    };

    for (const auto& c : cases)
    {
        scramble (*processor);
        scramble (*reference);

        // The reference applies each event in its own block: all of them, in order.
        for (const auto& message : c.events)
        {
            juce::MidiBuffer single;
            single.addEvent (message, 0);
            reference->processBlock (buffer, single);
        }

        juce::MidiBuffer block;

        // Events at the same sample stay in the order they were added, so the case's order
        // survives.
        for (const auto& message : c.events)
            block.addEvent (message, 0);

        // Discards the opens that the reference's blocks have just caused in the same folder.
        watch.take();
        processor->processBlock (buffer, block);
        const auto seen = watch.take();

        EXPECT_EQ (seen.listings, c.listings) << c.what;
        EXPECT_EQ (seen.openedFiles.joinIntoString (", "), c.filesRead.joinIntoString (", ")) << c.what;

        for (auto* parameter : processor->getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            EXPECT_EQ (value (ranged->paramID), reference->getParameterValue (ranged->paramID)) << c.what << ": " << ranged->paramID;
        }

        // Fixed numbers catch both processors being wrong in the same way, which the comparison
        // above cannot.
        for (const auto& [id, expected] : c.expected)
            EXPECT_NEAR (value (id), expected, 1.0e-6f) << c.what << ": " << id;
    }
}
