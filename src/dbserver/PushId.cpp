#include "dbserver/PushId.h"

namespace dbserver {

namespace {
// In ASCII order, so that ids compare as their times do.
constexpr char ALPHABET[] = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
}  // namespace

PushIds::PushIds() : random_(std::random_device{}()) {}

std::string PushIds::Next(int64_t millis) {
    if (millis <= lastMillis_) {
        millis = lastMillis_;
        int i = 11;  // same time: count the random tail up by one
        while (i >= 0 && tail_[i] == 63) tail_[i--] = 0;
        if (i >= 0)
            ++tail_[i];
        else
            ++millis;  // tail exhausted: borrow the next millisecond
    } else {
        for (auto& c : tail_) c = static_cast<int>(random_() % 64);
    }
    lastMillis_ = millis;
    std::string id(20, '-');
    int64_t t = millis < 0 ? 0 : millis;
    for (int i = 7; i >= 0; --i) {
        id[i] = ALPHABET[t % 64];
        t /= 64;
    }
    for (int i = 0; i < 12; ++i) id[8 + i] = ALPHABET[tail_[i]];
    return id;
}

}  // namespace dbserver
