#include "editor/EditorFonts.h"

#include <BinaryData.h>

juce::Typeface::Ptr createEmbeddedTypeface (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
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

    if (const auto& face = bold ? faces.bold : faces.regular)
        return juce::Font (face).withHeight (height);

    return juce::Font ("Ubuntu", height, bold ? juce::Font::bold : juce::Font::plain);
}
