#include "ads/WebAddress.h"

#include "core/NameCharacters.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace
{
bool isTooLong (const juce::String& text)
{
    return text.getNumBytesAsUTF8() > (size_t) WebAddress::maxBytes;
}

bool holdsControlOrWhiteSpace (const juce::String& text)
{
    for (const auto character : text)
        if (name_characters::isControlCharacter (character) || name_characters::isWhiteSpace (character))
            return true;

    return false;
}

bool isIpLiteral (const juce::String& text, int family)
{
    in6_addr address {};
    return ::inet_pton (family, text.toRawUTF8(), &address) == 1;
}

bool isAsciiLetterOrDigit (juce::juce_wchar character)
{
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')
        || (character >= '0' && character <= '9');
}

// Labels of 1 to 63 characters joined by dots (a last dot is allowed):
// letters, digits and hyphens, never a hyphen at either end of a label.
// Characters beyond ASCII are taken as an internationalised name's.
bool isHostName (const juce::String& host)
{
    const auto name = host.endsWithChar ('.') ? host.dropLastCharacters (1) : host;

    if (name.isEmpty() || name.length() > 253)
        return false;

    // Digits and dots alone are read as an IPv4 address, so must be a whole one.
    if (name.containsOnly ("0123456789."))
        return isIpLiteral (name, AF_INET);

    int labelLength = 0;
    juce::juce_wchar previous = '.';

    for (const auto character : name)
    {
        if (character == '.')
        {
            if (labelLength == 0 || previous == '-')
                return false;

            labelLength = 0;
        }
        else
        {
            const auto allowed = isAsciiLetterOrDigit (character) || character > 0x7f
                              || (character == '-' && labelLength > 0);

            if (! allowed || ++labelLength > 63)
                return false;
        }

        previous = character;
    }

    return labelLength > 0 && previous != '-';
}

bool isPort (const juce::String& digits)
{
    return digits.length() >= 1 && digits.length() <= 5 && digits.containsOnly ("0123456789")
        && digits.getIntValue() >= 1 && digits.getIntValue() <= 65535;
}

// What stands between "scheme://" and the path: a host and perhaps a port,
// nothing else (no user name, no password).
bool isHostAndPort (const juce::String& authority)
{
    if (authority.startsWithChar ('['))
    {
        const auto close = authority.indexOfChar (']');

        if (close < 0 || ! isIpLiteral (authority.substring (1, close), AF_INET6))
            return false;

        const auto rest = authority.substring (close + 1);
        return rest.isEmpty() || (rest.startsWithChar (':') && isPort (rest.substring (1)));
    }

    const auto colon = authority.indexOfChar (':');

    if (colon < 0)
        return isHostName (authority);

    return isHostName (authority.substring (0, colon)) && isPort (authority.substring (colon + 1));
}

bool hasWebSchemeAndHost (const juce::String& text)
{
    for (const juce::String scheme : { "http://", "https://" })
    {
        if (text.startsWithIgnoreCase (scheme))
        {
            const auto rest = text.substring (scheme.length());
            const auto end = rest.indexOfAnyOf ("/?#");
            return isHostAndPort (end < 0 ? rest : rest.substring (0, end));
        }
    }

    return false;
}
} // namespace

bool WebAddress::isWebAddress (const juce::String& text)
{
    // The length first: the other tests then look at a bounded text.
    return ! isTooLong (text) && ! holdsControlOrWhiteSpace (text) && hasWebSchemeAndHost (text);
}

juce::String WebAddress::textOf (const juce::URL& url)
{
    const auto text = url.toString (true);
    return isWebAddress (text) ? text : juce::String();
}

bool WebAddress::isReceivedWebAddress (const juce::String& text)
{
    return isWebAddress (text) && textOf (juce::URL (text)).isNotEmpty();
}
