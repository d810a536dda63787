// Where keyed labels take their texts from: the text service gives each key's text and raises
// Changed() once it holds other texts (another language).
#pragma once

#include <string>
#include <string_view>

#include "platform/engine/Signal.h"

namespace engine {

class TextSource {
public:
    // The text for `key`; empty when there is none.
    virtual std::string Lookup(std::string_view key) const = 0;
    // Raised after the texts changed, once per change.
    virtual Signal<>& Changed() = 0;

protected:
    ~TextSource() = default;
};

}  // namespace engine
