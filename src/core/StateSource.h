// A screen manager that can report its game state to the automation console.
#pragma once

#include <nlohmann/json.hpp>

class StateSource {
public:
    virtual ~StateSource() = default;
    virtual nlohmann::ordered_json AutomationState() const = 0;
};
