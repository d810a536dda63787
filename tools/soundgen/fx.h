// Time-based effects: a small comb/allpass reverb and a damped echo.
#pragma once

#include <cstddef>
#include <vector>

namespace sg {

// Schroeder-style reverb: parallel damped combs into series allpasses.
// Returns the wet signal only; callers choose the send level.
class Reverb {
public:
    Reverb(int rate, double roomSize, double damping);
    double tick(double x);

private:
    struct Comb {
        std::vector<double> buf;
        std::size_t pos = 0;
        double store = 0.0;
    };
    struct Allpass {
        std::vector<double> buf;
        std::size_t pos = 0;
    };
    std::vector<Comb> combs_;
    std::vector<Allpass> allpasses_;
    double feedback_;
    double damp_;
};

// Echo whose repeats get darker, like tape; returns wet only.
class Echo {
public:
    Echo(int rate, double seconds, double feedback, double toneHz);
    double tick(double x);

private:
    std::vector<double> buf_;
    std::size_t pos_ = 0;
    double feedback_;
    double lpCoef_;
    double lpState_ = 0.0;
};

}  // namespace sg
