// Names for POSTed children: 20 characters that sort in the order they were made.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>

namespace dbserver {

class PushIds {
  public:
    PushIds();
    // The next id for a write at the given wall-clock milliseconds; later calls sort after earlier
    // ones even within one millisecond or when the clock steps back. Not thread safe.
    std::string Next(int64_t millis);

  private:
    std::mt19937_64 random_;
    int64_t lastMillis_ = -1;
    std::array<int, 12> tail_{};
};

}  // namespace dbserver
