/*
 * Computes one band's coefficients: a low-pass normalised by a0, with its delayed terms turned by
 * the centre frequency's angle per sample, then restarts the band from silence.
 */
#include "OctaveResonator.h"

void OctaveResonator::design (float centreHz, float bandwidthHz, float decimatedRate) noexcept
{
    constexpr double pi = 3.14159265358979323846;

    // Cookbook low-pass, Q = 1/sqrt(2), cut-off at half the band's width.
    const double w = (double) bandwidthHz * pi / (double) decimatedRate;
    const double cw = std::cos (w);
    const double alpha = std::sin (w) * std::sqrt (2.0) / 2.0;
    const double a0 = 1.0 + alpha;

    const double omega = 2.0 * pi * (double) centreHz / (double) decimatedRate;
    const double ur = std::cos (omega), ui = std::sin (omega);
    // Two samples of delay turn by twice the angle; b0 has no delay and stays real.
    const double vr = std::cos (2.0 * omega), vi = std::sin (2.0 * omega);

    const double lowB0 = (1.0 - cw) / (2.0 * a0);
    const double lowA1 = -2.0 * cw / a0;
    const double lowA2 = (1.0 - alpha) / a0;

    b0 = (float) lowB0;
    b1 = { (float) (2.0 * lowB0 * ur), (float) (2.0 * lowB0 * ui) };
    b2 = { (float) (lowB0 * vr), (float) (lowB0 * vi) };
    a1 = { (float) (lowA1 * ur), (float) (lowA1 * ui) };
    a2 = { (float) (lowA2 * vr), (float) (lowA2 * vi) };

    // step() only ever flips downSign by comparing with lastOutput, so both must restart together.
    state1 = state2 = lastOutput = downOutput = {};
    upOutput = 0.0f;
    downSign = 1.0f;
}
