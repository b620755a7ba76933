// The ad image, as the server sends its bytes: PNG, JPEG, GIF or WebP.

#include "FuzzSupport.h"

#include "ads/AdImageDecoding.h"
#include "ads/AsyncImageFetcher.h"

// Keeps the reads of every pixel from being optimised away.
volatile unsigned int lastPixelSum = 0;

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::startEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    constexpr int maxSide = AsyncImageFetcher::maxImageSide;
    const auto image = decodeAdImage (data, size, maxSide);

    if (image.isValid())
    {
        fuzzing::check (image.getWidth() > 0 && image.getWidth() <= maxSide
                            && image.getHeight() > 0 && image.getHeight() <= maxSide,
                        "a decoded image is outside the allowed size");

        // Every pixel must be there to be read.
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        unsigned int sum = 0;

        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
                sum += pixels.getPixelColour (x, y).getARGB();

        lastPixelSum = sum;
    }

    return 0;
}
