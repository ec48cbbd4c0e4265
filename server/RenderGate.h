#pragma once
// Bounds the images drawn at once: a request draws only while it holds one of `slots` passes,
// and at most `waiting` requests wait for one, each no longer than its deadline. A request
// turned away is answered 503 by the caller; none is ever queued without bound.

#include <chrono>
#include <condition_variable>
#include <mutex>

class RenderGate {
  public:
    RenderGate(int slots, int waiting);

    // Held while drawing; given back when it goes.
    class Pass {
      public:
        explicit Pass(RenderGate* gate = nullptr) : m_gate(gate) {}
        Pass(Pass&& other) noexcept : m_gate(other.m_gate) { other.m_gate = nullptr; }
        Pass& operator=(Pass&&) = delete;
        ~Pass();
        explicit operator bool() const { return m_gate != nullptr; }

      private:
        RenderGate* m_gate;
    };

    // A pass, or an empty one when too many wait already or none frees up within wait.
    Pass Enter(std::chrono::milliseconds wait);

    int Drawing() const;
    int Waiting() const;
    int Slots() const { return m_slots; }

  private:
    void Leave();

    const int m_slots;
    const int m_maxWaiting;
    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
    int m_drawing = 0;
    int m_waiting = 0;
};
