/*
 * Builds the status-bar speed text: ShowSpeed refreshes the interface counters, turns each one's
 * growth since its stored baseline into kilobytes rounded to one decimal, formats both with
 * FormatGeneral, then stores the new counters as baselines, so each call measures from the one
 * before.
 */
#include "connection/SpeedDisplay.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tarvo {

double RoundToDecimals(std::int8_t digits, double x) {
  const double p = std::pow(10.0, digits);
  // Example: digits 1 and x 12.34 give trunc(123.9)/10 = 12.3; x -0.25 gives trunc(-3.0)/10 =
  // -0.3.
  return x >= 0 ? std::trunc(x * p + 0.5) / p : std::trunc(x * p - 0.5) / p;
}

std::string FormatGeneral(double x) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x > 0 ? "INF" : "-INF";
  if (x == 0) return "0";  // negative zero too

  // 15 significant digits, correctly rounded, as "d.dddddddddddddde±x".
  char buf[48];
  // Fixed layout: buf[0] is the first digit, buf+2 the 14 after the point, buf+17 the signed
  // exponent; 12.3 gives digits "123" and exponent 1.
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(x));
  std::string digits;
  digits += buf[0];
  digits.append(buf + 2, 14);
  const int exponent = std::atoi(buf + 17);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = x < 0 ? "-" : "";
  if (exponent >= 15 || exponent < -5) {
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(exponent);
    return out;
  }
  if (exponent < 0) {
    // Exponent -3 with digits "15" puts two zeros after the point: 0.0015.
    out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    return out;
  }
  const auto intDigits = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= intDigits) {
    out += digits + std::string(intDigits - digits.size(), '0');
  } else {
    out += digits.substr(0, intDigits) + "." + digits.substr(intDigits);
  }
  return out;
}

namespace {

// Growth of a counter since its baseline in kB, to one decimal. Counters are 64
// bits wide, so they do not wrap between two samples.
double KiloBytesSince(std::uint64_t now, std::int64_t baseline) {
  // Subtracting as unsigned and then casting to signed lets a counter below its baseline give
  // negative growth.
  const auto diff = static_cast<std::int64_t>(now - static_cast<std::uint64_t>(baseline));
  return RoundToDecimals(1, static_cast<double>(diff) / 1000.0);
}

}  // namespace

std::string ShowSpeed(TAppState& state, Netproc& net, TMibIfRow& row) {
  net.GetIfEntry(row);
  const double up = KiloBytesSince(row.OutOctets, state.PrevOutOctets);
  const double down = KiloBytesSince(row.InOctets, state.PrevInOctets);
  state.PrevInOctets = static_cast<std::int64_t>(row.InOctets);
  state.PrevOutOctets = static_cast<std::int64_t>(row.OutOctets);
  return std::string(kSpeedPrefix) + FormatGeneral(up) + "kBps/" + FormatGeneral(down) + "kBps";
}

}  // namespace tarvo
