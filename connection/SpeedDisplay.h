#pragma once
// The tunnel's transfer speed in the status bar, sampled once a second while the
// tunnel is up: "已连接，流速(上行/下行): 12.3kBps/0kBps", in kilobytes (1000 bytes)
// per second, up being the bytes the tunnel interface sent.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/AppState.h"
#include "routing/Netproc.h"

namespace tarvo {

inline constexpr std::string_view kSpeedPrefix = "已连接，流速(上行/下行): ";

// trunc(x * 10^digits ± 0.5) / 10^digits: halves round away from zero.
double RoundToDecimals(std::int8_t digits, double x);

// The general number format: the shortest form with at most 15 significant
// digits and no trailing zeros (12.3, 5, 0); scientific ("1E15", "1.5E-6") only
// for values of 16 or more integer digits or below 0.00001.
std::string FormatGeneral(double x);

// One sample: refreshes `row` (its Index names the tunnel interface; a failed read
// leaves its counters as they were, so the sample shows 0), turns the growth since
// state.PrevOutOctets / PrevInOctets into the status text and makes the row's
// counters the new baselines.
std::string ShowSpeed(TAppState& state, Netproc& net, TMibIfRow& row);

}  // namespace tarvo
