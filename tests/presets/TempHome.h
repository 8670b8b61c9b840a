#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#if JUCE_WINDOWS
/** Windows keeps the presets under the roaming application data, which no
    variable moves: each test gets that real folder empty, and whatever was in
    it is set aside for the test and put back afterwards.
*/
class TempHomeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                   .getChildFile ("Kesta Effects")
                   .getChildFile ("Orvel Delay");
        setAside = home.getSiblingFile ("Orvel Delay (set aside by a test)");

        if (home.exists())
            ASSERT_TRUE (! setAside.exists() && home.moveFileTo (setAside));
    }

    void TearDown() override
    {
        home.deleteRecursively();

        if (setAside.exists())
            setAside.moveFileTo (home);
    }

    /** Where the presets belong: the roaming application data that Windows
        names in APPDATA. */
    juce::File presetsFolder() const
    {
        const auto* appData = std::getenv ("APPDATA");
        return juce::File (juce::String (appData != nullptr ? appData : "")).getChildFile ("Kesta Effects/Orvel Delay/Presets");
    }

    juce::File home;

private:
    juce::File setAside;
};
#else
/** Points HOME and XDG_CONFIG_HOME at a fresh folder for one test, so the
    presets folder is a real folder that no other test and no user shares.
*/
class TempHomeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oldHome = getVariable ("HOME");
        oldConfig = getVariable ("XDG_CONFIG_HOME");

        std::string pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("orvel-presets-XXXXXX")
                                  .getFullPathName()
                                  .toStdString();
        ASSERT_NE (::mkdtemp (pattern.data()), nullptr);
        home = juce::File (pattern);

        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        restore ("HOME", oldHome);
        restore ("XDG_CONFIG_HOME", oldConfig);
        home.deleteRecursively();
    }

    juce::File presetsFolder() const
    {
        return home.getChildFile (".config/Kesta Effects/Orvel Delay/Presets");
    }

    juce::File home;

private:
    struct Saved
    {
        bool present = false;
        std::string value;
    };

    static Saved getVariable (const char* name)
    {
        const char* value = std::getenv (name);
        return value != nullptr ? Saved { true, value } : Saved {};
    }

    static void restore (const char* name, const Saved& saved)
    {
        if (saved.present)
            ::setenv (name, saved.value.c_str(), 1);
        else
            ::unsetenv (name);
    }

    Saved oldHome, oldConfig;
};
#endif
