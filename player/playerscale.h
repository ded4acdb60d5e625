#pragma once

// The arithmetic and texts of the Shares page's volume and balance bars: the volume bar runs
// 0..100 (50 at start), the balance bar 0..200 (100, the middle, at start).

#include <QString>

namespace PlayerScale {

inline constexpr int VolumeMaximum = 100;
inline constexpr int VolumeStart = 50;
inline constexpr int VolumeLargeStep = 10;
inline constexpr int BalanceMaximum = 200;
inline constexpr int BalanceStart = 100;
inline constexpr int BalanceLargeStep = 13;

// numerator / denominator (denominator > 0) rounded to the nearest integer, halves to the even
// neighbour.
int RoundHalfEven(long long numerator, long long denominator);
// 0..100 to the player's 0..255: 0 gives 0, 1 gives 3, 50 gives 128, 100 gives 255.
int VolumeFromPosition(int position);
// 0..200 to the player's -127..127: 0 gives -127, 100 gives 0, 200 gives 127.
int PanningFromPosition(int position);
// "Volume = 50"
QString VolumeText(int position);
// "Balance = -100" .. "Balance = 100"
QString BalanceText(int position);

} // namespace PlayerScale
