#include "plugin/ProcessorTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>

// Every heap allocation of this test binary goes through these replacements
// (operator new allocates through malloc), and so does every call of a libm
// transcendental function. They count the calls that the watched thread makes
// while a count is running.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
}

namespace
{
std::atomic<bool> counting { false };
std::atomic<pthread_t> watchedThread {};
std::atomic<long> allocations { 0 };
std::atomic<long> mathsCalls { 0 };

void noteCall (std::atomic<long>& counter) noexcept
{
    if (counting.load (std::memory_order_relaxed) && pthread_equal (pthread_self(), watchedThread.load (std::memory_order_relaxed)))
        counter.fetch_add (1, std::memory_order_relaxed);
}

void noteAllocation() noexcept { noteCall (allocations); }

/** Counts the current thread's calls of one kind for its lifetime. */
template <std::atomic<long>& counter>
struct WatchedCount
{
    WatchedCount()
    {
        counter = 0;
        watchedThread = pthread_self();
        counting = true;
    }

    ~WatchedCount() { counting = false; }

    long get() const { return counter.load(); }
};

using AllocationCount = WatchedCount<allocations>;
using MathsCount = WatchedCount<mathsCalls>;

/** libm's own definition of a function that this program replaces. */
template <typename Signature>
Signature* libmFunction (const char* name) noexcept
{
    return reinterpret_cast<Signature*> (dlsym (RTLD_NEXT, name));
}
} // namespace

#define ORVEL_COUNTED_MATHS(type, name, parameters, arguments)           \
    type name parameters noexcept                                        \
    {                                                                    \
        noteCall (mathsCalls);                                           \
        static auto* const real = libmFunction<type parameters> (#name); \
        return real arguments;                                           \
    }

#define ORVEL_COUNTED_MATHS_1(name)                      \
    ORVEL_COUNTED_MATHS (float, name##f, (float x), (x)) \
    ORVEL_COUNTED_MATHS (double, name, (double x), (x))

#define ORVEL_COUNTED_MATHS_2(name)                                  \
    ORVEL_COUNTED_MATHS (float, name##f, (float x, float y), (x, y)) \
    ORVEL_COUNTED_MATHS (double, name, (double x, double y), (x, y))

extern "C"
{
    ORVEL_COUNTED_MATHS_1 (exp)
    ORVEL_COUNTED_MATHS_1 (exp2)
    ORVEL_COUNTED_MATHS_1 (expm1)
    ORVEL_COUNTED_MATHS_1 (log)
    ORVEL_COUNTED_MATHS_1 (log2)
    ORVEL_COUNTED_MATHS_1 (log10)
    ORVEL_COUNTED_MATHS_1 (log1p)
    ORVEL_COUNTED_MATHS_1 (sin)
    ORVEL_COUNTED_MATHS_1 (cos)
    ORVEL_COUNTED_MATHS_1 (tan)
    ORVEL_COUNTED_MATHS_1 (asin)
    ORVEL_COUNTED_MATHS_1 (acos)
    ORVEL_COUNTED_MATHS_1 (atan)
    ORVEL_COUNTED_MATHS_1 (sinh)
    ORVEL_COUNTED_MATHS_1 (cosh)
    ORVEL_COUNTED_MATHS_1 (tanh)
    ORVEL_COUNTED_MATHS_2 (pow)
    ORVEL_COUNTED_MATHS_2 (atan2)
    ORVEL_COUNTED_MATHS (void, sincosf, (float x, float* s, float* c), (x, s, c))
    ORVEL_COUNTED_MATHS (void, sincos, (double x, double* s, double* c), (x, s, c))
}

extern "C"
{
    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, size_t size)
    {
        noteAllocation();
        return __libc_realloc (pointer, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation();

        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        *result = __libc_memalign (alignment, size);
        return *result != nullptr || size == 0 ? 0 : ENOMEM;
    }
}

TEST (AllocationCounter, SeesAllocationsOnTheWatchedThread)
{
    static std::vector<int>* volatile sink = nullptr;
    AllocationCount count;
    sink = new std::vector<int> (100);
    delete sink;
    EXPECT_GE (count.get(), 2);
}

TEST_F (ProcessorTest, ProcessBlockDoesNotAllocateAfterTheFirstBlock)
{
    prepare (juce::AudioChannelSet::stereo());

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer firstMidi;
    buffer.clear();
    processor->processBlock (buffer, firstMidi);

    // Control changes for every mapped controller and a few others, on
    // several channels, spread through each block. Filled before counting,
    // because filling a MidiBuffer allocates.
    juce::MidiBuffer midi;
    int position = 0;

    for (int controller : { 7, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 102, 103, 104, 105, 106, 1, 64, 120 })
        for (int channel : { 1, 3, 16 })
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, controller, (controller * 7 + channel) % 128), (position++ * 13) % blockSize);

    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 5);
    midi.addEvent (juce::MidiMessage::pitchWheel (2, 9000), 6);

    // Parameter changes between and inside blocks walk through every
    // algorithm, both routings, bypass, the octave stages and line switching.
    auto& tree = processor->apvts;
    const auto set = [&tree] (const char* id, float normalised)
    { tree.getParameter (id)->setValueNotifyingHost (normalised); };

    juce::Random random (5);
    AllocationCount count;

    for (int block = 0; block < 90; ++block)
    {
        const auto algorithm = (float) (block / 10) / 8.0f;
        set ("a_algo", algorithm);
        set ("b_algo", 1.0f - algorithm);
        set ("a_time", random.nextFloat());
        set ("b_feedback", random.nextFloat());
        set ("routing", (float) (block % 2));
        set ("master_bypass", block % 7 == 6 ? 1.0f : 0.0f);
        set ("a_oct_enable", block % 3 == 0 ? 1.0f : 0.0f);
        set ("b_oct_enable", block % 4 == 0 ? 1.0f : 0.0f);
        set ("b_enable", block % 5 == 4 ? 0.0f : 1.0f);
        set ("a_reverse", block % 6 < 3 ? 1.0f : 0.0f);

        for (int channel = 0; channel < 2; ++channel)
            for (int k = 0; k < blockSize; ++k)
                buffer.setSample (channel, k, random.nextFloat() - 0.5f);

        processor->processBlock (buffer, midi);
    }

    EXPECT_EQ (count.get(), 0);
}

/** A block of no samples: only the MIDI pass and the push into the engine run. */
void pushOnly (juce::AudioProcessor& processor)
{
    juce::AudioBuffer<float> none (2, 0);
    juce::MidiBuffer midi;
    processor.processBlock (none, midi);
}

TEST_F (ProcessorTest, MathsCounterSeesThePushOfANewDelayTime)
{
    prepare (juce::AudioChannelSet::stereo());
    pushOnly (*processor);
    setNormalised ("a_time", 0.8f);

    MathsCount count;
    pushOnly (*processor);
    EXPECT_GE (count.get(), 1) << "the delay time is a power of its setting";
}

// Every block pushes every setting; one that did not change must not cost its
// mapping again (a power, an exponential, a sine) in the line or the globals.
TEST_F (ProcessorTest, PushingUnchangedSettingsDoesNoTranscendentalMaths)
{
    prepare (juce::AudioChannelSet::stereo());
    pushOnly (*processor);

    const auto expectNoMathsOnTheNextPush = [this] (const juce::String& after)
    {
        MathsCount count;
        pushOnly (*processor);
        EXPECT_EQ (count.get(), 0) << "after " << after;
    };

    expectNoMathsOnTheNextPush ("the first push");

    // Each parameter in turn moves, then stays; the others keep what they had.
    for (auto* parameter : processor->getParameters())
    {
        const auto old = parameter->getValue();
        parameter->setValueNotifyingHost (old < 0.5f ? old + 0.37f : old - 0.37f);
        pushOnly (*processor);
        expectNoMathsOnTheNextPush (parameter->getName (100));
    }

    processor->prepareToPlay (96000.0, blockSize);
    pushOnly (*processor);
    expectNoMathsOnTheNextPush ("a new sample rate");
}
