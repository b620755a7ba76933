// The ad image, as the server sends its bytes: PNG, JPEG, GIF or WebP.

#include "FuzzSupport.h"

#include "ads/AdImageDecoding.h"
#include "ads/AsyncImageFetcher.h"

#include <cstring>
#include <vector>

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

        // Every byte of every pixel must be there to be read: the sanitizer
        // looks at each byte a copy reads.
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        std::vector<std::uint8_t> row (std::size_t (pixels.width * pixels.pixelStride));
        unsigned int sum = 0;

        for (int y = 0; y < pixels.height; ++y)
        {
            std::memcpy (row.data(), pixels.getLinePointer (y), row.size());
            sum += row.front() + row.back();
        }

        lastPixelSum = sum;
    }

    return 0;
}
