#include "RenderPool.h"

#include <algorithm>

RenderPool::RenderPool(int threads, int waiting, double costlyFrom)
    : m_maxWaiting(std::max(0, waiting)), m_costlyFrom(costlyFrom) {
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

bool RenderPool::Run(const std::function<void()>& work, std::chrono::milliseconds wait, double cost,
                     const std::string& client) {
    Task task;
    task.work = &work;
    task.cost = cost;
    task.costly = cost >= m_costlyFrom;
    std::unique_lock<std::mutex> lock(m_mutex);
    const int idle = Threads() - m_drawing;
    const int waiting = static_cast<int>(m_queue.size()) - idle;
    const bool cheap = cost > 0 && !task.costly;
    if (waiting >= kMostWaiting ||
        (waiting >= m_maxWaiting && !(cheap && TakenInTime(cost, wait)))) {
        return false;
    }
    // A client new here starts level with the least served of those here, not below them all:
    // it takes its turn beside them rather than every turn until it has caught up.
    const auto [entry, added] = m_clients.try_emplace(client);
    if (added) {
        int least = -1;
        for (const auto& [name, other] : m_clients) {
            if (&other != &entry->second && (least < 0 || other.served < least)) {
                least = other.served;
            }
        }
        entry->second.served = std::max(0, least);
    }
    task.client = entry;
    ++task.client->second.present;
    m_queue.push_back(&task);
    m_cheapWaitingCost += task.costly ? 0 : cost;
    m_queued.notify_all(); // the thread that may take it is not known
    // Waiting for a thread is bounded; drawing, once begun, is not (the image's size is).
    if (!task.changed.wait_for(lock, wait, [&] { return task.state != Task::State::Waiting; })) {
        m_queue.erase(std::find(m_queue.begin(), m_queue.end(), &task));
        m_cheapWaitingCost -= task.costly ? 0 : cost;
        Leave(task);
        return false;
    }
    task.changed.wait(lock, [&] { return task.state == Task::State::Done; });
    Leave(task);
    if (task.failure) {
        std::rethrow_exception(task.failure);
    }
    return true;
}

void RenderPool::Leave(const Task& task) {
    if (--task.client->second.present == 0) {
        m_clients.erase(task.client);
    }
}

std::deque<RenderPool::Task*>::iterator RenderPool::Next() {
    const auto fairest = [this](bool costly) {
        auto best = m_queue.end();
        for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
            if ((*it)->costly == costly &&
                (best == m_queue.end() ||
                 (*it)->client->second.served < (*best)->client->second.served)) {
                best = it;
            }
        }
        return best;
    };
    if (const auto cheap = fairest(false); cheap != m_queue.end()) {
        return cheap;
    }
    const int costlyThreads = std::max(1, Threads() - 1);
    return m_costlyDrawing < costlyThreads ? fairest(true) : m_queue.end();
}

void RenderPool::Serve() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_queued.wait(
            lock, [this] { return (m_stopping && m_queue.empty()) || Next() != m_queue.end(); });
        if (m_queue.empty()) {
            return; // stopping, and nothing left
        }
        const auto next = Next();
        Task* task = *next;
        m_queue.erase(next);
        m_cheapWaitingCost =
            m_queue.empty() ? 0 : m_cheapWaitingCost - (task->costly ? 0 : task->cost);
        ++task->client->second.served;
        const auto started = std::chrono::steady_clock::now();
        task->state = Task::State::Running;
        task->changed.notify_one();
        ++m_drawing;
        m_costlyDrawing += task->costly ? 1 : 0;
        lock.unlock();
        try {
            (*task->work)();
        } catch (...) {
            task->failure = std::current_exception();
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        lock.lock();
        if (task->cost > 0 && !task->failure) {
            // A moving average: the pool's speed follows the machine and the designs asked.
            m_secondsPerCost = 0.9 * m_secondsPerCost + 0.1 * took.count() / task->cost;
        }
        --m_drawing;
        if (task->costly) {
            --m_costlyDrawing;
            m_queued.notify_all(); // costly work waiting may now be taken
        }
        task->state = Task::State::Done;
        // Under the lock: the caller cannot see Done, return and take the task away before
        // it is told.
        task->changed.notify_one();
    }
}

bool RenderPool::TakenInTime(double cost, std::chrono::milliseconds wait) const {
    // The cheap work ahead is shared by the threads; half the wait is kept as a margin.
    const double seconds = (m_cheapWaitingCost + cost) * m_secondsPerCost / Threads();
    return seconds * 2 <= std::chrono::duration<double>(wait).count();
}

int RenderPool::Drawing() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_drawing;
}

int RenderPool::Waiting() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_queue.size());
}
