#pragma once
// A limit on the time one thread spends drawing a seal.
//
// While a RenderDeadline is alive on a thread and its time has passed, the device contexts of
// that thread stop drawing (every fill and every text returns at once, unpainted) and the
// layout's searches stop at their next step, so a pass that costs too much ends soon after its
// time instead of running on. What it drew is then incomplete: whoever set the deadline asks
// Passed() after the pass and throws the result away.
//
// - Without a RenderDeadline nothing is limited; a limit of zero or less adds none (an outer
//   deadline still counts).
// - Deadlines nest: the inner one counts while it lives, and the outer one is back after it.
// - Passed() is cheap (one clock read until the time is up, none after) and may be asked from
//   anywhere on the drawing thread.

#include <chrono>

class RenderDeadline {
  public:
    explicit RenderDeadline(std::chrono::milliseconds limit);
    ~RenderDeadline();
    RenderDeadline(const RenderDeadline&) = delete;
    RenderDeadline& operator=(const RenderDeadline&) = delete;

    // Whether this thread's current deadline has passed.
    static bool Passed();
    // This thread's current limit, as it was given; zero when there is none.
    static std::chrono::milliseconds Limit();

  private:
    struct State {
        bool set = false;
        bool passed = false;
        std::chrono::steady_clock::time_point at;
        std::chrono::milliseconds limit{0};
    };
    State m_outer;
    static thread_local State t_current;
};
