#include "RenderPool.h"

#include <algorithm>

RenderPool::RenderPool(int threads, int waiting) : m_maxWaiting(std::max(0, waiting)) {
    for (int t = 0; t < std::max(1, threads); ++t) {
        m_threads.emplace_back([this] { Serve(); });
    }
}

RenderPool::~RenderPool() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_queued.notify_all();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
}

bool RenderPool::Run(const std::function<void()>& work, std::chrono::milliseconds wait) {
    Task task;
    task.work = &work;
    std::unique_lock<std::mutex> lock(m_mutex);
    const int idle = Threads() - m_drawing;
    if (static_cast<int>(m_queue.size()) - idle >= m_maxWaiting) {
        return false;
    }
    m_queue.push_back(&task);
    m_queued.notify_one();
    // Waiting for a thread is bounded; drawing, once begun, is not (the image's size is).
    if (!task.changed.wait_for(lock, wait, [&] { return task.state != Task::State::Waiting; })) {
        m_queue.erase(std::find(m_queue.begin(), m_queue.end(), &task));
        return false;
    }
    task.changed.wait(lock, [&] { return task.state == Task::State::Done; });
    if (task.failure) {
        std::rethrow_exception(task.failure);
    }
    return true;
}

void RenderPool::Serve() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_queued.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty()) {
            return; // stopping, and nothing left
        }
        Task* task = m_queue.front();
        m_queue.pop_front();
        task->state = Task::State::Running;
        task->changed.notify_one();
        ++m_drawing;
        lock.unlock();
        try {
            (*task->work)();
        } catch (...) {
            task->failure = std::current_exception();
        }
        lock.lock();
        --m_drawing;
        task->state = Task::State::Done;
        // Under the lock: the caller cannot see Done, return and take the task away before
        // it is told.
        task->changed.notify_one();
    }
}

int RenderPool::Drawing() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_drawing;
}

int RenderPool::Waiting() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_queue.size());
}
