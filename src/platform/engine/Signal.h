// A signal with any number of listeners. Each listener is held by the Connection that Connect
// returns and leaves when that connection is destroyed or disconnected, so a listener never
// outlives its owner; either side may go first.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

// Keeps one listener connected; moving it moves the listener's lifetime with it.
class Connection {
public:
    Connection() = default;
    Connection(Connection&&) noexcept = default;
    Connection& operator=(Connection&& other) noexcept {
        if (this != &other) {
            Disconnect();
            alive_ = std::move(other.alive_);
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { Disconnect(); }

    // Stops the listener; safe to call twice, from inside the listener, or after the signal is gone.
    void Disconnect() {
        if (auto alive = alive_.lock()) *alive = false;
        alive_.reset();
    }
    bool Connected() const {
        auto alive = alive_.lock();
        return alive && *alive;
    }

private:
    template <class...>
    friend class Signal;
    explicit Connection(std::weak_ptr<bool> alive) : alive_(std::move(alive)) {}
    std::weak_ptr<bool> alive_;
};

// Connections an owner keeps together, all disconnected when it goes.
class Connections {
public:
    Connections& operator+=(Connection c) {
        list_.push_back(std::move(c));
        return *this;
    }
    void Clear() { list_.clear(); }

private:
    std::vector<Connection> list_;
};

template <class... Args>
class Signal {
public:
    using Listener = std::function<void(Args...)>;

    Signal() = default;
    // A copied owner starts with no listeners: they connected to the original.
    Signal(const Signal&) {}
    Signal& operator=(const Signal&) { return *this; }

    // Adds a listener, called after those connected before it.
    [[nodiscard]] Connection Connect(Listener listener) {
        auto slot = std::make_shared<Slot>(Slot{true, std::move(listener)});
        slots_.push_back(slot);
        return Connection(std::shared_ptr<bool>(slot, &slot->alive));
    }

    // Calls every connected listener in order. A listener connected during the call is first
    // heard from the next one; one disconnected during it is not called again.
    void operator()(Args... args) const {
        if (depth_ == 0) Prune();
        ++depth_;
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{depth_};
        const std::size_t count = slots_.size();
        for (std::size_t i = 0; i < count; ++i) {
            // Held: the listener may disconnect itself or connect another, moving the vector.
            std::shared_ptr<Slot> slot = slots_[i];
            if (slot->alive) slot->listener(args...);
        }
    }

    bool Empty() const {
        if (depth_ == 0) Prune();
        return std::none_of(slots_.begin(), slots_.end(), [](const auto& s) { return s->alive; });
    }

private:
    struct Slot {
        bool alive;
        Listener listener;
    };
    void Prune() const {
        std::erase_if(slots_, [](const auto& s) { return !s->alive; });
    }
    mutable std::vector<std::shared_ptr<Slot>> slots_;
    mutable int depth_ = 0;
};

}  // namespace engine
