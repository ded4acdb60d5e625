/*
 * Converts the player page's bar positions into the player's volume and panning values, and
 * formats the bar labels. Positions are clamped before scaling, and results use round-half-even
 * integer division.
 */
#include "player/playerscale.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace PlayerScale {

// Works on the magnitude so that the remainder test is the same for either sign. For 12750/100,
// the quotient is 127 and twice the remainder is 100, equal to the denominator; 127 is odd, so the
// result is 128.
int RoundHalfEven(long long numerator, long long denominator)
{
    const bool negative = numerator < 0;
    const long long magnitude = negative ? -numerator : numerator;
    long long quotient = magnitude / denominator;
    const long long twiceRemainder = 2 * (magnitude % denominator);
    if (twiceRemainder > denominator || (twiceRemainder == denominator && quotient % 2 != 0))
        ++quotient;
    return int(negative ? -quotient : quotient);
}

int VolumeFromPosition(int position)
{
    position = std::clamp(position, 0, VolumeMaximum);
    return RoundHalfEven(position * 255LL, 100);
}

int PanningFromPosition(int position)
{
    position = std::clamp(position, 0, BalanceMaximum);
    // For position 1: 127 - 12700 = -12573, which divides to -125.73 and rounds to -126. Position
    // 0 gives -12700/100 = -127.
    return RoundHalfEven(position * 127LL - 12700, 100);
}

QString VolumeText(int position)
{
    return u"Volume = "_s + QString::number(position);
}

QString BalanceText(int position)
{
    return u"Balance = "_s + QString::number(position - BalanceStart);
}

} // namespace PlayerScale
