/*
 * Turns the font files built into the binary into JUCE fonts. createEmbeddedTypeface() vets the
 * data and builds a face, displayFace() and sansFaces() cache the results, and displayFont() and
 * sansFont() size them or fall back to a system font by name. A failed load is cached as a null
 * face too, so it is not tried again.
 */
#include "editor/EditorFonts.h"

#include <BinaryData.h>

#if JUCE_LINUX || JUCE_BSD
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

namespace
{
// JUCE's FreeType wrapper dereferences a face that FreeType refused, so data that
// FreeType can't open must never reach it.
bool isReadableFontData (const void* data, size_t numBytes)
{
#if JUCE_LINUX || JUCE_BSD
    // A private library instance lives just for this probe.
    FT_Library library = nullptr;

    if (FT_Init_FreeType (&library) != 0)
        return false;

    FT_Face face = nullptr;
    const auto readable = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), static_cast<FT_Long> (numBytes), 0, &face) == 0;

    // The face belongs to the library, so it is released first.
    if (readable)
        FT_Done_Face (face);

    FT_Done_FreeType (library);
    return readable;
#else
    juce::ignoreUnused (data, numBytes);
    return true;
#endif
}
} // namespace

juce::Typeface::Ptr createEmbeddedTypeface (const void* data, size_t numBytes)
{
    // The order matters: the null and size tests run before FreeType sees the data.
    if (data == nullptr || numBytes == 0 || ! isReadableFontData (data, numBytes))
        return nullptr;

    auto face = juce::Typeface::createSystemTypefaceFor (data, numBytes);

    if (face == nullptr || face->getName().isEmpty())
        return nullptr;

    return face;
}

namespace
{
struct SansFaces
{
    juce::Typeface::Ptr regular, bold;
};

const juce::Typeface::Ptr& displayFace()
{
    // A function-local static loads on the first call, not at program start.
    static const auto face = createEmbeddedTypeface (BinaryData::Rokkitt_900Black_ttf,
                                                     (size_t) BinaryData::Rokkitt_900Black_ttfSize);
    return face;
}

// Both weights load together: a panel that asks for one nearly always draws the other.
const SansFaces& sansFaces()
{
    static const SansFaces faces {
        createEmbeddedTypeface (BinaryData::Ubuntu_400Regular_ttf, (size_t) BinaryData::Ubuntu_400Regular_ttfSize),
        createEmbeddedTypeface (BinaryData::Ubuntu_700Bold_ttf, (size_t) BinaryData::Ubuntu_700Bold_ttfSize)
    };
    return faces;
}
} // namespace

juce::Font displayFont (float height)
{
    if (const auto& face = displayFace())
        return juce::Font (face).withHeight (height);

    return juce::Font ("Rokkitt", height, juce::Font::bold);
}

juce::Font sansFont (float height, bool bold)
{
    const auto& faces = sansFaces();

    // A null face makes the condition false and leads to the named system font below.
    if (const auto& face = bold ? faces.bold : faces.regular)
        return juce::Font (face).withHeight (height);

    return juce::Font ("Ubuntu", height, bold ? juce::Font::bold : juce::Font::plain);
}
